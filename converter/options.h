// Options: the command line read into one record, the GNU way.
#ifndef FERROW_CONVERTER_OPTIONS_H
#define FERROW_CONVERTER_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "converter/progress.h"

enum Action { ACTION_CONVERT, ACTION_REPORT, ACTION_HELP, ACTION_VERSION };

enum ReportFormat { REPORT_TEXT, REPORT_CSV, REPORT_HTML };

// --report's choices: the days it covers and the interval they are due at.
struct ReportRange {
  ReportFormat format = REPORT_TEXT;
  bool has_from = false;
  int64_t from = 0;  // --from, in days from 1970-01-01
  bool has_to = false;
  int64_t to = 0;                // --to, likewise
  int64_t interval = 0;          // --interval in seconds; 0: each day's own
  bool values = false;           // --values: what the values say, too
  const char* limits = nullptr;  // --limits: the file they are checked by
};

struct Options {
  Action action = ACTION_CONVERT;
  std::vector<const char*> inputs;    // the FILE operands; "-" is stdin
  const char* directory = nullptr;    // -C: where daily files go; null: here
  const char* rejects = nullptr;      // --rejects: where skipped lines go
  const char* state = nullptr;        // --state: resume from this file
  bool merge = false;                 // --merge: days in order, no row twice
  bool verbose = false;               // -v: a summary on standard error
  bool quiet = false;                 // -q: no "Processing" lines
  ReportRange report;                 // --report and what goes with it
  bool report_options_given = false;  // --from, --to or --interval
  ProgressMode progress = PROGRESS_AUTO;  // --progress, --no-progress
};

enum ParseOutcome {
  PARSE_OK,
  PARSE_OPERAND_COUNT,  // no FILE to convert
  PARSE_BAD_OPTION,     // message says which and why
};

// Reads the arguments after the program's name. Options may stand before or
// after the FILEs, "--" ends them, a later option overrides an earlier one.
ParseOutcome parse_options(int count, const char* const* arguments,
                           Options* options, std::string* message);

// Whether the FILEs suit the options: --state follows one FILE, not standard
// input. parse_options checks them; a caller that expands wildcards in them
// checks the names again.
ParseOutcome check_inputs(const Options& options, std::string* message);

#endif
