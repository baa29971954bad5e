// Run report: what a run did, counted as it goes, and its first failure.
#include "converter/run_report.h"

#include <cinttypes>
#include <cstring>

#include "converter/platform.h"
#include "converter/wording.h"

// Builds "Unable to <action> <name>: <reason>." and passes it on. It returns false so a caller can
// return its result directly.
bool record_failure(Failure* failure, const char* action,
                    const std::string& name, int error) {
  return record_refusal(failure, std::string("Unable to ") + action + " " +
                                     name + ": " + error_text(error) + ".");
}

// Only the first failure is kept; later ones are dropped. The message gains "Error: " and its own
// newline, and the result is always false.
bool record_refusal(Failure* failure, const std::string& message) {
  if (failure->message.empty()) failure->message = "Error: " + message + "\n";
  return false;
}

// With cut_error 0 the message is the plain one. Otherwise it gives both reasons and says the file
// ends in part of a line.
bool record_write_failure(Failure* failure, const char* action,
                          const std::string& name, int error, int cut_error) {
  if (cut_error == 0) return record_failure(failure, action, name, error);
  return record_refusal(
      failure, std::string("Unable to ") + action + " " + name + ": " +
                   error_text(error) + ", nor to cut it back: " +
                   error_text(cut_error) + "; it ends in part of a line.");
}

void print_failure(const Failure& failure) {
  // The message carries its own newline, so an empty Failure prints nothing.
  std::fputs(failure.message.c_str(), stdout);
}

uint64_t lines_skipped(const RunReport& report) {
  // Sums the counts over every reject reason, including unfinished lines.
  uint64_t skipped = 0;
  for (uint64_t count : report.rejected) skipped += count;
  return skipped;
}

void print_short_rows(const ConverterProfile& profile, const char* input_name,
                      std::FILE* out) {
  const bool from_stdin = std::strcmp(input_name, "-") == 0;
  std::fprintf(
      out,
      "%s: %s: every row has fewer than %d values; is it a record of %s?\n",
      profile.program_name, from_stdin ? "standard input" : input_name,
      static_cast<int>(profile.value_count), profile.fewer_values_program);
}

void print_summary(const RunReport& report, const char* program,
                   std::FILE* out) {
  // Per-input lines are printed only when there is more than one input.
  if (report.inputs.size() > 1) {
    for (const InputCounts& input : report.inputs) {
      if (!input.opened) {
        std::fprintf(out, "%s: %s: not opened\n", program, input.name.c_str());
        continue;
      }
      std::fprintf(out, "%s: %s: %s read, %" PRIu64 " skipped\n", program,
                   input.name.c_str(),
                   counted(input.lines_read, "line", "lines").c_str(),
                   input.skipped);
    }
  }
  const uint64_t* why = report.rejected;
  std::fprintf(out, "%s: %s read, %s written, ", program,
               counted(report.lines_read, "line", "lines").c_str(),
               counted(report.rows_written, "row", "rows").c_str());
  // Every line should be accounted for here. For example, 10 lines read with 6 written, 2 skipped
  // and 1 duplicate leave 1 printed as not kept.
  const uint64_t kept = report.rows_written + lines_skipped(report) +
                        report.duplicates + report.conflicts +
                        report.parts_given;
  if (report.lines_read > kept) {
    std::fprintf(out, "%" PRIu64 " not kept, ", report.lines_read - kept);
  }
  std::fprintf(out,
               "%" PRIu64 " skipped: %" PRIu64 " short, %" PRIu64
               " overflow, %" PRIu64 " year, %" PRIu64 " day, %" PRIu64
               " too long",
               lines_skipped(report), why[REJECT_FIELDS], why[REJECT_RANGE],
               why[REJECT_YEAR], why[REJECT_DAY], why[REJECT_LENGTH]);
  // Only a merge leaves a line unfinished, so the line of every other run
  // stays as it always was.
  if (why[REJECT_UNFINISHED] > 0) {
    std::fprintf(out, ", %" PRIu64 " unfinished", why[REJECT_UNFINISHED]);
  }
  std::fputc('\n', out);
  std::fprintf(out,
               "%s: daily files: %" PRIu64 " created, %" PRIu64 " appended to",
               program, report.files_created, report.files_appended);
  // Printed only when some daily file had a cut-off row that was ended before appending.
  if (report.rows_ended > 0) {
    std::fprintf(out, ", %" PRIu64 " with a cut-off row ended first",
                 report.rows_ended);
  }
  // Only an incremental run reports where it started and how many bytes it consumed.
  if (report.incremental) {
    std::fprintf(out, "; from byte %" PRIu64 ", %s consumed",
                 report.start_offset,
                 counted(report.consumed, "byte", "bytes").c_str());
  }
  std::fputc('\n', out);
  if (report.merging) {
    std::fprintf(out, "%s: merge: %s there already, %s, ", program,
                 counted(report.duplicates, "row", "rows").c_str(),
                 counted(report.conflicts, "conflict", "conflicts").c_str());
    // Parts given and parts settled are reported as one count.
    const uint64_t parts = report.parts_given + report.parts_settled;
    if (parts > 0) {
      std::fprintf(out, "%s settled, ",
                   counted(parts, "part of a row", "parts of rows").c_str());
    }
    std::fprintf(
        out, "%s rewritten in order\n",
        counted(report.files_rewritten, "daily file", "daily files").c_str());
  }
}
