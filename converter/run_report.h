// Run report: what a run did, counted as it goes, and its first failure.
#ifndef FERROW_CONVERTER_RUN_REPORT_H
#define FERROW_CONVERTER_RUN_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/profile.h"
#include "converter/raw_record.h"

// The first failure of a run, as the message that reports it.
struct Failure {
  std::string message;  // empty while nothing has failed
};

// What one of several inputs gave.
struct InputCounts {
  std::string name;
  bool opened;
  uint64_t lines_read;
  uint64_t skipped;
};

struct RunReport {
  uint64_t lines_read = 0;  // lines up to the end of the input or a 0x1A
  uint64_t rows_written = 0;
  uint64_t rejected[REJECT_REASONS] = {};
  uint64_t files_created = 0;   // daily files empty when first opened
  uint64_t files_appended = 0;  // daily files that held data already
  uint64_t rows_ended = 0;      // daily files that ended in part of a row
  bool merging = false;
  uint64_t duplicates = 0;       // rows a merge found in their file already
  uint64_t conflicts = 0;        // rows whose timestamp their file held
  uint64_t parts_given = 0;      // rows given that were parts of rows held
  uint64_t parts_settled = 0;    // lines of files that went as parts of rows
  uint64_t files_rewritten = 0;  // daily files a merge wrote anew
  bool incremental = false;
  uint64_t start_offset = 0;        // where an incremental run began
  uint64_t consumed = 0;            // bytes it took from there
  std::vector<InputCounts> inputs;  // a plain run's inputs, in turn
  Failure failure;
};

// Keeps the first failure of a run only, as "Error: Unable to <action>
// <name>: <reason>.": what follows it (closing files after a failed write)
// may fail too, but the first is the one to hear of. Returns false, so that
// a caller can return its result.
bool record_failure(Failure* failure, const char* action,
                    const std::string& name, int error);

// The same for a failure that the system did not report: message is the
// whole sentence after "Error: ".
bool record_refusal(Failure* failure, const std::string& message);

// The same for a write that failed, then was cut back: when the cut failed
// too (cut_error not 0), the message says so, since the file then ends in
// part of a line.
bool record_write_failure(Failure* failure, const char* action,
                          const std::string& name, int error, int cut_error);

// The failure, if any, on standard output.
void print_failure(const Failure& failure);

uint64_t lines_skipped(const RunReport& report);

// Says that every row an input gave had fewer values than the profile
// copies, and that its records may be for the profile's
// fewer_values_program, which must be set.
void print_short_rows(const ConverterProfile& profile, const char* input_name,
                      std::FILE* out);

// The counts, in two lines for a terminal or a cron mail, after a line per
// input when there were several. After a failure
// they say what stands: the lines read that became neither a row nor a
// skipped line are counted as not kept.
void print_summary(const RunReport& report, const char* program,
                   std::FILE* out);

#endif
