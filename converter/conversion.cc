// Conversion: one pass over the input's lines into daily files and the
// reject file.
#include "converter/conversion.h"

#include "converter/line_reader.h"
#include "converter/raw_record.h"

namespace {

// The input's share of the run's fixed memory: the block being read and a
// line with its CRs squeezed out.
char input_block[READ_BUFFER_SIZE];
char squeezed_line[READ_BUFFER_SIZE];

bool release_all(void* files) {
  return release_days(static_cast<DailyFiles*>(files));
}

bool reject(RejectFile* rejects, RunReport* report, RejectReason reason,
            FieldText raw) {
  ++report->rejected[reason];
  return !keeps_rejects(rejects) || keep_line(rejects, raw);
}

}  // namespace

void start_writers(Writers* writers, const Options& options,
                   const ConverterProfile& profile, const WritePolicy& policy,
                   RunReport* report) {
  // A merge leaves nothing to undo in a daily file: a row given again is
  // not written twice, and a torn row is sorted out by the next merge. So
  // its days are neither noted nor marked, only synced when durable.
  const WritePolicy day_policy =
      options.merge ? WritePolicy{nullptr, nullptr, policy.durable, 0} : policy;
  start_daily_files(&writers->days, profile,
                    options.directory == nullptr ? "" : options.directory,
                    options.merge, day_policy, report);
  start_rejects(&writers->rejects,
                options.rejects == nullptr ? "" : options.rejects, policy,
                LockRelease{release_all, &writers->days}, &report->failure);
}

bool close_writers(Writers* writers) {
  // Every failure is recorded where it happens, and only the first is kept:
  // after one, closing only releases the files.
  const bool rejects_closed = close_rejects(&writers->rejects);
  const bool files_closed = close_daily_files(&writers->days);
  return rejects_closed && files_closed;
}

// The per-line functions are shared with the undo's replay, so the
// compiler no longer inlines them by itself; here, where every line of a
// conversion goes through them, it must.
[[gnu::flatten]] bool convert_lines(const Pass& pass,
                                    const ConverterProfile& profile,
                                    Writers* writers, RunReport* report,
                                    uint64_t* consumed) {
  LineReader reader;
  start_lines(&reader, pass.input, input_block, squeezed_line, pass.start,
              pass.hold_unfinished);
  DailyFiles& files = writers->days;
  RejectFile& rejects = writers->rejects;
  bool read = true;

  // Counted here, not through the report, so that the count stays in a
  // register on the path every line takes.
  uint64_t lines_read = 0;
  bool in_pieces = false;
  Line line;
  for (;;) {
    const LineKind kind = next_line(&reader, &line);
    if (kind == LINE_WHOLE) {
      ++lines_read;
      RawRecord record;
      RejectReason reason;
      if (!parse_record(line.text.begin, line.text.end, profile.value_count,
                        &record, &reason)) {
        if (!reject(&rejects, report, reason, line.raw)) break;
        continue;
      }
      // A record of the current day was accepted with that day's first.
      if (!is_current_day(&files, record.year, record.day_of_year)) {
        if (!check_date(record, &reason)) {
          if (!reject(&rejects, report, reason, line.raw)) break;
          continue;
        }
        if (!switch_day(&files, record.year, record.day_of_year)) break;
      }
      if (!files.merge) {
        if (!write_row(&files, record)) break;
        continue;
      }
      MergeOutcome outcome = ROW_ADDED;
      if (!merge_row(&files, record, &outcome)) break;
      if (outcome == ROW_CONFLICT && keeps_rejects(&rejects) &&
          !keep_line(&rejects, line.raw)) {
        break;
      }
    } else if (kind == LINE_PIECE) {
      const bool first = !in_pieces;
      in_pieces = !line.last;
      if (keeps_rejects(&rejects) &&
          !keep_piece(&rejects, line.raw, first, line.last)) {
        break;
      }
      if (line.last) {
        ++lines_read;
        ++report->rejected[REJECT_LENGTH];
      }
    } else {
      if (reader.abandoned && keeps_rejects(&rejects) &&
          !drop_pieces(&rejects)) {
        break;
      }
      if (reader.failed) {
        read = record_failure(pass.read_failure, "read input file",
                              pass.input_name, reader.error);
      }
      break;
    }
  }
  report->lines_read += lines_read;
  *consumed = consumed_offset(&reader);
  return read && report->failure.message.empty();
}
