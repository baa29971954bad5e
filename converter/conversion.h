// Conversion: one pass over the input's lines into daily files and the
// reject file.
#ifndef FERROW_CONVERTER_CONVERSION_H
#define FERROW_CONVERTER_CONVERSION_H

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "converter/daily_file.h"
#include "converter/options.h"
#include "converter/profile.h"
#include "converter/reject_file.h"
#include "converter/run_report.h"
#include "converter/write_policy.h"

// The files a run writes. They stay open from one input to the next, so
// that a day split over several inputs costs no reopening.
struct Writers {
  Journal journal;  // what the writers noted of their files
  DailyFiles days;
  RejectFile rejects;
};

// Starts the writers for the options' directory and reject file; the days
// named in merge_names are merged into whether the options merge or not.
void start_writers(Writers* writers, const Options& options,
                   const ConverterProfile& profile, const WritePolicy& policy,
                   const std::set<std::string>& merge_names, RunReport* report);

// Writes what is collected and closes every file. False on failure,
// recorded in the report.
[[nodiscard]] bool close_writers(Writers* writers);

// How one pass reads.
struct Pass {
  std::FILE* input;           // positioned at start
  const char* input_name;     // for messages
  uint64_t start;             // the input offset the pass begins at
  UnfinishedLine unfinished;  // what a last line without a line end is
  Failure* read_failure;      // where a failure to read the input is recorded
  Progress* progress;         // shows how far the pass has read
};

// Converts the lines from pass.start on into the writers; consumed is where
// the next pass would begin. False when reading or writing failed: a read
// failure is recorded in pass.read_failure, the rows before it written; any
// other in the report.
bool convert_lines(const Pass& pass, const ConverterProfile& profile,
                   Writers* writers, RunReport* report, uint64_t* consumed);

#endif
