// Incremental conversion: a growing input converted exactly once across
// runs and crashes, its progress kept in a state file.
#ifndef FERROW_CONVERTER_INCREMENTAL_H
#define FERROW_CONVERTER_INCREMENTAL_H

#include <cstdio>
#include <map>
#include <string>

#include "converter/options.h"
#include "converter/platform.h"
#include "converter/profile.h"
#include "converter/run_report.h"
#include "converter/state_file.h"

// One incremental run: what it was asked, the state it goes on from, and
// the state file's lock, held for the whole run.
struct IncrementalRun {
  const Options* options;
  const char* input;  // the one FILE
  const ConverterProfile* profile;
  RunReport* report;
  std::string state_path;  // as given, for messages
  std::string state_file;  // where the state is written: through a link
  StateRecord state;
  std::map<std::string, size_t> pending_at;  // where a path is in the list
  FileHandle lock;
  Progress* progress;
};

// The lock file beside a state file, which runs sharing it take turns on;
// beside the file a link leads to, so that every name of one state file
// shares one lock.
std::string state_lock_path(const char* state_path);

// Takes the state file's lock, waiting while another run holds it, then
// reads the state; an absent file means the start of the input. False,
// recorded in the report, when the state cannot be read or belongs to
// another program.
bool start_incremental(IncrementalRun* run, const Options& options,
                       const ConverterProfile& profile, RunReport* report);

// Converts the finished lines of input after the saved position, first
// undoing a run that was cut short, then saves the new position. Refuses
// when the input is not the one the state was made from.
bool convert_incrementally(IncrementalRun* run, std::FILE* input);

#endif
