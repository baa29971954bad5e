// Converter driver: the command line in, the exit status out.
#include "converter/driver.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "converter/archive_report.h"
#include "converter/limits_file.h"
#include "converter/options.h"
#include "converter/platform.h"
#include "converter/report_page.h"
#include "converter/run.h"
#include "converter/run_report.h"
#include "converter/usage.h"
#include "converter/value_charts.h"
#include "converter/values_report.h"

namespace {

// Messages that never reached standard output are a failure too, whether
// they failed in the buffer's last flush or, unbuffered, as they were
// printed.
int finish(int status) {
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (lost && status == EXIT_OK) return EXIT_IO_FAILURE;
  return status;
}

// Wildcards the shell left are expanded before anything is checked, so
// that every check sees the names the run will open; names holds them for
// options.inputs.
ParseOutcome expand_inputs(Options* options, std::vector<std::string>* names,
                           std::string* message) {
  for (const char* operand : options->inputs) {
    for (std::string& name : expand_operand(operand)) {
      names->push_back(std::move(name));
    }
  }
  options->inputs.clear();
  for (const std::string& name : *names) {
    options->inputs.push_back(name.c_str());
  }
  return check_inputs(*options, message);
}

// --report: the daily files of the folder read back and reported in the
// format asked for, or the folder's failure.
// The limits the values are checked by, from the file --limits names; none
// without it. False, with the message, when the file cannot be read or
// holds a fault.
bool read_limits(const char* path, const std::vector<std::string>& columns,
                 std::vector<ColumnLimits>* limits, std::string* message) {
  limits->assign(columns.size(), ColumnLimits{});
  if (path == nullptr) return true;
  std::string text;
  FileHandle file = open_for_reading(path);
  if (file == nullptr || !read_to_end(file.get(), &text)) {
    *message = std::string(path) + ": " + error_text(last_error());
    return false;
  }
  std::string fault;
  if (!parse_limits(text, columns, limits, &fault)) {
    *message = std::string(path) + ":" + fault;
    return false;
  }
  return true;
}

int report_archive(const Options& options, const ConverterProfile& profile,
                   Progress* progress) {
  const bool values = options.report.values;
  const bool page = options.report.format == REPORT_HTML;
  const std::vector<std::string> columns = value_columns(profile.header_line);
  ValueReading reading{{}, page ? CHART_WIDTH : 0};
  std::string message;
  if (values &&
      !read_limits(options.report.limits, columns, &reading.limits, &message)) {
    std::fprintf(stderr, "%s: %s\n", profile.program_name, message.c_str());
    return finish(EXIT_USAGE);
  }
  std::vector<ReportDay> days;
  Failure failure;
  const bool read = read_archive(options.directory, profile, options.report,
                                 values ? &reading : nullptr, &days, stderr,
                                 progress, &failure);
  if (!failure.message.empty()) {
    print_failure(failure);
  } else if (options.report.format == REPORT_CSV && values) {
    write_values_csv(days, columns, reading.limits, stdout);
  } else if (options.report.format == REPORT_CSV) {
    write_report_csv(days, stdout);
  } else if (page) {
    write_report_html(days, profile,
                      options.directory == nullptr ? "." : options.directory,
                      values ? &reading.limits : nullptr, stdout);
  } else {
    write_report_text(days, profile, stdout);
    if (values) write_values_text(days, columns, reading.limits, stdout);
  }
  return finish(read ? EXIT_OK : EXIT_IO_FAILURE);
}

int run_command_line(int argument_count, const char* const* arguments,
                     const ConverterProfile& profile) {
  Options options;
  std::string message;
  ParseOutcome parsed =
      parse_options(argument_count, arguments, &options, &message);
  std::vector<std::string> names;
  if (parsed == PARSE_OK && options.action == ACTION_CONVERT) {
    parsed = expand_inputs(&options, &names, &message);
  }
  switch (parsed) {
    case PARSE_OPERAND_COUNT:
      std::fputs("Error: Invalid parameter count specified at command line.\n",
                 stdout);
      std::fflush(stdout);
      std::fprintf(stderr, "Try '%s --help' for more information.\n",
                   profile.program_name);
      return finish(EXIT_USAGE);
    case PARSE_BAD_OPTION:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
                   profile.program_name, message.c_str(), profile.program_name);
      return finish(EXIT_USAGE);
    case PARSE_OK:
      break;
  }
  if (options.action == ACTION_HELP) {
    print_help(profile);
    return finish(EXIT_OK);
  }
  if (options.action == ACTION_VERSION) {
    print_version(profile);
    return finish(EXIT_OK);
  }
  Progress progress;
  start_progress(&progress, options.progress, stderr);
  if (options.action == ACTION_REPORT) {
    return report_archive(options, profile, &progress);
  }
  RunReport report;
  const bool converted = convert(options, profile, &report, &progress);
  print_failure(report.failure);
  if (options.verbose) {
    std::fflush(stdout);
    print_summary(report, profile.program_name, stderr);
  }
  return finish(converted ? EXIT_OK : EXIT_IO_FAILURE);
}

}  // namespace

int run_conversion(int argument_count, const char* const* arguments,
                   const ConverterProfile& profile) {
  // A merge holds each open day's file in memory, and a daily file can be
  // larger than the machine allows. Every file the run writes is whole rows
  // at any moment and a file written anew replaces the old only once it is
  // complete, so the run can end here as a kill would end it, with a
  // message instead of an abort.
  try {
    return run_command_line(argument_count, arguments, profile);
  } catch (const std::bad_alloc&) {
    std::fputs("Error: Out of memory.\n", stdout);
    return finish(EXIT_IO_FAILURE);
  }
}

int run_program(int count, char** arguments, const ConverterProfile& profile) {
  prepare_process();
  const std::vector<std::string> texts = program_arguments(count, arguments);
  std::vector<const char*> pointers;
  pointers.reserve(texts.size());
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  return run_conversion(static_cast<int>(pointers.size()), pointers.data(),
                        profile);
}
