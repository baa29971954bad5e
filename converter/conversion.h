// Conversion: one pass over the input's lines into daily files and the
// reject file.
#ifndef FERROW_CONVERTER_CONVERSION_H
#define FERROW_CONVERTER_CONVERSION_H

#include <cstdint>
#include <cstdio>

#include "converter/options.h"
#include "converter/profile.h"
#include "converter/run_report.h"
#include "converter/write_policy.h"

// How one pass reads and writes.
struct Pass {
  std::FILE* input;        // positioned at start
  const char* input_name;  // for messages
  uint64_t start;          // the input offset the pass begins at
  bool hold_unfinished;    // a last line without LF is left for later
  WritePolicy policy;      // how the daily and reject files are written
};

// Converts the lines from pass.start on; consumed is where the next pass
// would begin. False on failure, recorded in the report.
bool convert_lines(const Pass& pass, const Options& options,
                   const ConverterProfile& profile, RunReport* report,
                   uint64_t* consumed);

#endif
