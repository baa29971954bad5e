// Conversion: one pass over the input's lines into daily files and the
// reject file.
#include "converter/conversion.h"

#include <string>

#include "converter/line_pass.h"

namespace {

// The input's share of the run's fixed memory: the block being read.
char input_block[READ_BUFFER_SIZE];

// The command that unpacks a compressed input to standard output.
std::string decompressor(const std::string& compression) {
  if (compression == "gzip") return "zcat";
  if (compression == "bzip2") return "bzcat";
  return compression + "cat";
}

// Why a compressed input is not read, and how to feed it in.
std::string refusal(const LineReader& reader, const std::string& name,
                    const std::string& program) {
  const bool from_stdin = name == "-";
  const std::string input =
      from_stdin ? "Standard input" : "The input file " + name;
  const std::string file = from_stdin ? "FILE" : name;
  return input + " is compressed (" + reader.compression +
         "): decompress it first, as in '" + decompressor(reader.compression) +
         " " + file + " | " + program + " -'.";
}

bool release_all(void* files) {
  return release_days(static_cast<DailyFiles*>(files));
}

// What the pass's lines become in a conversion: rows written to the daily
// files, lines kept in the reject file, counted in the report.
struct WritingSink {
  DailyFiles* files;
  RejectFile* rejects;
  RunReport* report;
  const Pass* pass;
  bool read;            // no read failure
  uint64_t short_rows;  // rows of fewer values than the profile copies

  bool is_current_day(int32_t year, int32_t day_of_year) const {
    return ::is_current_day(files, year, day_of_year);
  }

  bool switch_day(int32_t year, int32_t day_of_year) {
    return ::switch_day(files, year, day_of_year);
  }

  bool add_row(const RawRecord& record, FieldText raw) {
    short_rows += record.value_fields < files->profile->value_count;
    if (!files->current->merging) return write_row(files, record);
    MergeOutcome outcome = ROW_ADDED;
    if (!merge_row(files, record, &outcome)) return false;
    return outcome != ROW_CONFLICT || !keeps_rejects(rejects) ||
           keep_line(rejects, raw);
  }

  bool reject(RejectReason reason, FieldText raw) {
    ++report->rejected[reason];
    return !keeps_rejects(rejects) || keep_line(rejects, raw);
  }

  bool keep_piece(FieldText raw, bool first, bool last) {
    if (keeps_rejects(rejects) && !::keep_piece(rejects, raw, first, last)) {
      return false;
    }
    if (last) ++report->rejected[REJECT_LENGTH];
    return true;
  }

  bool end(const LineReader& reader) {
    if (reader.abandoned && keeps_rejects(rejects) && !drop_pieces(rejects)) {
      return false;
    }
    if (reader.failed) {
      read = record_failure(pass->read_failure, "read input file",
                            pass->input_name, reader.error);
    }
    if (reader.compression != nullptr) {
      read = record_refusal(
          pass->read_failure,
          refusal(reader, pass->input_name, files->profile->program_name));
    }
    return read;
  }
};

}  // namespace

void start_writers(Writers* writers, const Options& options,
                   const ConverterProfile& profile, const WritePolicy& policy,
                   const std::set<std::string>& merge_names,
                   RunReport* report) {
  // A merge leaves nothing to undo in a daily file: a row given again is
  // not written twice, and a torn row is sorted out by the next merge. So
  // its days are neither noted nor marked, only synced when durable.
  start_journal(&writers->journal, policy);
  start_daily_files(
      &writers->days,
      DailySetup{
          &profile, options.directory == nullptr ? "" : options.directory,
          options.merge, merge_names,
          options.merge ? nullptr : &writers->journal, policy.durable, report});
  start_rejects(&writers->rejects,
                options.rejects == nullptr ? "" : options.rejects,
                &writers->journal, LockRelease{release_all, &writers->days},
                &report->failure);
}

bool close_writers(Writers* writers) {
  // Every failure is recorded where it happens, and only the first is kept:
  // after one, closing only releases the files.
  const bool rejects_closed = close_rejects(&writers->rejects);
  const bool files_closed = close_daily_files(&writers->days);
  return rejects_closed && files_closed;
}

// The per-line step is shared with the recovery's replay, so the compiler
// no longer inlines it by itself; here, where every line of a conversion
// goes through it, it must.
[[gnu::flatten]] bool convert_lines(const Pass& pass,
                                    const ConverterProfile& profile,
                                    Writers* writers, RunReport* report,
                                    uint64_t* consumed) {
  LineReader reader;
  start_lines(&reader, pass.input, input_block, pass.start, pass.unfinished);
  reader.progress = pass.progress;
  WritingSink sink{&writers->days, &writers->rejects, report, &pass, true, 0};
  const uint64_t skipped_before = lines_skipped(*report);
  uint64_t lines_read = 0;
  pass_lines(&reader, profile, &sink, &lines_read);
  report->lines_read += lines_read;
  // Every row short of values is the mark of the other instrument's
  // records, whose values land in the wrong columns: worth a word even when
  // quiet. Where no instrument writes fewer values, short rows are only
  // what the logger wrote.
  const uint64_t rows = lines_read - (lines_skipped(*report) - skipped_before);
  if (profile.fewer_values_program != nullptr && rows > 0 &&
      sink.short_rows == rows) {
    print_short_rows(profile, pass.input_name, stderr);
  }
  *consumed = consumed_offset(&reader);
  return sink.read && report->failure.message.empty();
}
