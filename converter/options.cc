// Options: the command line read into one record, the GNU way.
#include "converter/options.h"

#include <cstdlib>
#include <cstring>

#include "converter/calendar.h"
#include "converter/row_format.h"

namespace {

// Each value names one row of OPTIONS; apply and apply_report switch on it to decide which field
// of Options the option sets.
enum OptionId {
  OPT_DIRECTORY,
  OPT_FROM,
  OPT_INTERVAL,
  OPT_LIMITS,
  OPT_MERGE,
  OPT_NO_PROGRESS,
  OPT_PROGRESS,
  OPT_QUIET,
  OPT_REJECTS,
  OPT_REPORT,
  OPT_STATE,
  OPT_TO,
  OPT_VALUES,
  OPT_VERBOSE,
  OPT_HELP,
  OPT_VERSION
};

// How an option takes its value; parse_long reads all three kinds, while parse_short handles only
// VALUE and treats every other kind as taking none.
enum ValueKind {
  NO_VALUE,
  VALUE,          // "=VALUE" or the next argument
  OPTIONAL_VALUE  // "=VALUE" only
};

// One row of OPTIONS, the table that find_long searches by long_name and parse_short searches by
// short_name.
struct OptionSpec {
  const char* long_name;
  char short_name;  // 0: long form only
  ValueKind value;
  OptionId id;
};

// clang-format off
const OptionSpec OPTIONS[] = {
    {"directory", 'C', VALUE, OPT_DIRECTORY},
    {"from", 0, VALUE, OPT_FROM},
    {"interval", 0, VALUE, OPT_INTERVAL},
    {"limits", 0, VALUE, OPT_LIMITS},
    {"merge", 0, NO_VALUE, OPT_MERGE},
    {"no-progress", 0, NO_VALUE, OPT_NO_PROGRESS},
    {"progress", 0, NO_VALUE, OPT_PROGRESS},
    {"quiet", 'q', NO_VALUE, OPT_QUIET},
    {"rejects", 0, VALUE, OPT_REJECTS},
    {"report", 0, OPTIONAL_VALUE, OPT_REPORT},
    {"state", 0, VALUE, OPT_STATE},
    {"to", 0, VALUE, OPT_TO},
    {"values", 0, NO_VALUE, OPT_VALUES},
    {"verbose", 'v', NO_VALUE, OPT_VERBOSE},
    {"help", 0, NO_VALUE, OPT_HELP},
    {"version", 0, NO_VALUE, OPT_VERSION},
};
// clang-format on

bool bad(std::string* message, const std::string& text) {
  *message = text;
  // Always false, so a caller can record the message and fail in one statement: return
  // bad(message, ...).
  return false;
}

// "YYYY-MM-DD", a date that exists, and nothing after it.
bool read_date(const char* text, int64_t* number) {
  // The && makes sure text is indexed only after read_date_text has accepted the date, and the
  // check for '\0' refuses trailing text such as "YYYY-MM-DDx".
  return read_date_text(text, number) && text[DATE_TEXT_SIZE] == '\0';
}

// Reached from apply only for OPT_REPORT, OPT_FROM, OPT_TO and OPT_INTERVAL; the default branch
// therefore stands for --interval.
bool apply_report(OptionId id, const char* value, ReportRange* report,
                  std::string* message) {
  // Only --report goes without a value.
  const char* text = value == nullptr ? "" : value;
  switch (id) {
    case OPT_REPORT:
      // A null value is a bare --report. Because OPTIONAL_VALUE takes only "=VALUE", "--report
      // csv" leaves "csv" as a FILE operand, which check_report then refuses; "--report=" passes
      // an empty text that matches no format.
      if (value == nullptr || std::strcmp(value, "text") == 0) {
        report->format = REPORT_TEXT;
      } else if (std::strcmp(text, "csv") == 0) {
        report->format = REPORT_CSV;
      } else if (std::strcmp(text, "html") == 0) {
        report->format = REPORT_HTML;
      } else {
        return bad(message, std::string("invalid format '") + text +
                                "' for '--report': use text, csv or html");
      }
      return true;
    case OPT_FROM:
    case OPT_TO: {
      // The branch is shared by both options; the flag picks whether from/has_from or to/has_to is
      // written.
      const bool from = id == OPT_FROM;
      if (!read_date(text, from ? &report->from : &report->to)) {
        return bad(message, std::string("invalid date '") + text + "' for '--" +
                                (from ? "from" : "to") + "': use YYYY-MM-DD");
      }
      (from ? report->has_from : report->has_to) = true;
      return true;
    }
    default: {
      char* end = nullptr;
      const long long seconds = std::strtoll(text, &end, 10);
      // The first-character test refuses leading spaces and signs that strtoll would skip or
      // accept, and *end refuses trailing text. An overflow clamps to LLONG_MAX and fails the
      // upper bound: "90s" stops at 's', "+5" fails the digit test, "0" is below 1.
      if (*text < '0' || *text > '9' || *end != '\0' || seconds < 1 ||
          seconds > 86400) {
        return bad(message, std::string("invalid interval '") + text +
                                "' for '--interval': use whole seconds from "
                                "1 to 86400");
      }
      report->interval = seconds;
      return true;
    }
  }
}

// Records one option into options; a later option overwrites an earlier one. Only the report
// options can fail here, through apply_report.
bool apply(OptionId id, const char* value, Options* options,
           std::string* message) {
  switch (id) {
    case OPT_REPORT:
      // Whichever of --report, --help and --version comes last sets the action.
      options->action = ACTION_REPORT;
      return apply_report(id, value, &options->report, message);
    case OPT_FROM:
    case OPT_TO:
    case OPT_INTERVAL:
      // Remembered so that parse_options can refuse these options when --report is not given.
      options->report_options_given = true;
      return apply_report(id, value, &options->report, message);
    case OPT_VALUES:
      options->report.values = true;
      break;
    case OPT_LIMITS:
      // Like directory, rejects and state, this stores a pointer into the argument array rather
      // than a copy, so the arguments must outlive options.
      options->report.limits = value;
      break;
    case OPT_DIRECTORY:
      options->directory = value;
      break;
    case OPT_MERGE:
      options->merge = true;
      break;
    case OPT_NO_PROGRESS:
      // --progress and --no-progress overwrite each other, so the later one decides.
      options->progress = PROGRESS_NEVER;
      break;
    case OPT_PROGRESS:
      options->progress = PROGRESS_ALWAYS;
      break;
    case OPT_REJECTS:
      options->rejects = value;
      break;
    case OPT_STATE:
      options->state = value;
      break;
    case OPT_QUIET:
      options->quiet = true;
      break;
    case OPT_VERBOSE:
      options->verbose = true;
      break;
    case OPT_HELP:
      options->action = ACTION_HELP;
      break;
    case OPT_VERSION:
      options->action = ACTION_VERSION;
      break;
  }
  return true;
}

// A long option, exact or an unambiguous prefix, as getopt_long takes it;
// an ambiguous prefix is refused with the options it could mean.
const OptionSpec* find_long(const std::string& name, std::string* message) {
  const OptionSpec* found = nullptr;
  int matches = 0;
  std::string candidates;
  for (const OptionSpec& spec : OPTIONS) {
    // An exact name is taken before any prefix match is counted. An empty name, as in "--=x", is a
    // prefix of every row and is reported as ambiguous; "--re" could be '--rejects' or '--report',
    // while "--rep" finds '--report'.
    if (name == spec.long_name) return &spec;
    if (std::strncmp(spec.long_name, name.c_str(), name.size()) == 0) {
      found = &spec;
      ++matches;
      candidates += std::string(" '--") + spec.long_name + "'";
    }
  }
  if (matches == 0) {
    *message = "unrecognized option '--" + name + "'";
  } else if (matches > 1) {
    *message =
        "option '--" + name + "' is ambiguous; possibilities:" + candidates;
  } else {
    return found;
  }
  return nullptr;
}

// The value of an option, from "=value", the rest of a short cluster, or
// the next argument; an empty one is refused, as it names no file.
bool take_value(const std::string& shown, const char* attached, int* index,
                int count, const char* const* arguments, const char** value,
                std::string* message) {
  if (attached == nullptr) {
    // The option is the last argument, so no value follows it.
    if (*index + 1 >= count) {
      return bad(message, "option '" + shown + "' requires an argument");
    }
    // Advancing the caller's index makes parse_options skip the argument consumed as the value.
    attached = arguments[++*index];
  }
  // Refuses "--directory=" and "-C ''" alike, whether the empty text was attached or came as the
  // next argument.
  if (*attached == '\0') {
    return bad(message, "option '" + shown + "' requires a non-empty argument");
  }
  *value = attached;
  return true;
}

bool parse_long(const char* argument, int* index, int count,
                const char* const* arguments, Options* options,
                std::string* message) {
  // Only the first '=' splits the argument, so "directory=a=b" yields the name "directory" and the
  // value "a=b".
  const char* equals = std::strchr(argument, '=');
  const std::string name =
      equals == nullptr
          ? std::string(argument)
          : std::string(argument, static_cast<size_t>(equals - argument));
  const OptionSpec* spec = find_long(name, message);
  if (spec == nullptr) return false;
  // The message uses the full name, so a prefix such as "--dir" is reported as "--directory".
  const std::string shown = std::string("--") + spec->long_name;
  const char* value = nullptr;
  if (spec->value == NO_VALUE) {
    if (equals != nullptr) {
      return bad(message, "option '" + shown + "' doesn't allow an argument");
    }
  } else if (spec->value == OPTIONAL_VALUE) {
    if (equals != nullptr) value = equals + 1;
  } else if (!take_value(shown, equals == nullptr ? nullptr : equals + 1, index,
                         count, arguments, &value, message)) {
    return false;
  }
  return apply(spec->id, value, options, message);
}

// A cluster of short options: "-v", "-C DIR", "-CDIR", "-vC DIR".
bool parse_short(const char* argument, int* index, int count,
                 const char* const* arguments, Options* options,
                 std::string* message) {
  // Every character after the single '-' is a separate option until one that takes a value.
  for (const char* p = argument + 1; *p != '\0'; ++p) {
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& candidate : OPTIONS) {
      // The short letters in OPTIONS are distinct, so at most one row matches.
      if (candidate.short_name != 0 && candidate.short_name == *p) {
        spec = &candidate;
      }
    }
    if (spec == nullptr) {
      return bad(message, std::string("invalid option -- '") + *p + "'");
    }
    const char* value = nullptr;
    if (spec->value == VALUE) {
      // A value option ends the cluster, because the rest of the argument is its value: "-vCout"
      // sets verbose and then directory "out", while "-Cv" sets directory "v".
      return take_value(std::string("-") + *p, p[1] == '\0' ? nullptr : p + 1,
                        index, count, arguments, &value, message) &&
             apply(spec->id, value, options, message);
    }
    if (!apply(spec->id, value, options, message)) return false;
  }
  return true;
}

// --report reads the daily files a conversion wrote: no FILE, nothing that
// only a conversion does, and a range that runs forward.
ParseOutcome check_report(const Options& options, std::string* message) {
  // The checks run in order, and only the first one that fails sets the message.
  if (!options.inputs.empty()) {
    *message = "option '--report' reads the daily files; give it no FILE";
  } else if (options.merge || options.rejects != nullptr ||
             options.state != nullptr) {
    *message =
        "option '--report' cannot go with '--merge', '--rejects' or '--state'";
  } else if (options.report.has_from && options.report.has_to &&
             options.report.from > options.report.to) {
    *message = "'--from' comes after '--to'";
  } else if (options.report.limits != nullptr && !options.report.values) {
    *message = "option '--limits' goes with '--values'";
  } else {
    return PARSE_OK;
  }
  return PARSE_BAD_OPTION;
}

}  // namespace

ParseOutcome parse_options(int count, const char* const* arguments,
                           Options* options, std::string* message) {
  // Set by "--"; from then on even arguments that start with '-' are FILEs.
  bool only_operands = false;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    const bool is_option =
        !only_operands && argument[0] == '-' && argument[1] != '\0';
    if (!is_option) {
      options->inputs.push_back(argument);
    } else if (std::strcmp(argument, "--") == 0) {
      only_operands = true;
    } else if (argument[1] == '-') {
      // argument + 2 skips the "--"; parse_long and parse_short may advance i past a value they
      // consume.
      if (!parse_long(argument + 2, &i, count, arguments, options, message)) {
        return PARSE_BAD_OPTION;
      }
    } else if (!parse_short(argument, &i, count, arguments, options, message)) {
      return PARSE_BAD_OPTION;
    }
  }
  // --help and --version answer whatever else is given, as GNU programs do.
  if (options->action == ACTION_HELP || options->action == ACTION_VERSION) {
    return PARSE_OK;
  }
  // A report reads existing daily files, so it skips the FILE count and check_inputs.
  if (options->action == ACTION_REPORT) return check_report(*options, message);
  if (options->report_options_given) {
    *message = "options '--from', '--to' and '--interval' go with '--report'";
    return PARSE_BAD_OPTION;
  }
  if (options->report.values || options->report.limits != nullptr) {
    *message = "options '--values' and '--limits' go with '--report'";
    return PARSE_BAD_OPTION;
  }
  // Returned without a message; the caller decides what to say.
  if (options->inputs.empty()) return PARSE_OPERAND_COUNT;
  return check_inputs(*options, message);
}

ParseOutcome check_inputs(const Options& options, std::string* message) {
  // Expects at least one input when state is set, as parse_options ensures before calling;
  // otherwise inputs[0] below would not exist.
  if (options.state != nullptr && options.inputs.size() > 1) {
    *message = "option '--state' follows one input; give it one FILE";
    return PARSE_BAD_OPTION;
  }
  if (options.state != nullptr && std::strcmp(options.inputs[0], "-") == 0) {
    *message = "option '--state' cannot resume standard input";
    return PARSE_BAD_OPTION;
  }
  return PARSE_OK;
}
