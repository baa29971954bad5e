// Run: one conversion as the options ask for it, plain or incremental, from
// the checks made before anything is read to the last file closed.
#include "converter/run.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "converter/held_file.h"
#include "converter/incremental.h"
#include "converter/platform.h"
#include "converter/row_format.h"

namespace {

// True when the file name is a daily file's, in any folder.
bool is_daily_name(const char* path, const ConverterProfile& profile) {
  int64_t number = 0;
  return parse_daily_name(file_name_of(path), profile.serial_text, &number);
}

// True when the file name is the one a merge writes a daily file's new
// contents under, in any folder: a run removes such a file as one left by
// a merge that was cut short.
bool is_rewrite_name(const char* path, const ConverterProfile& profile) {
  const std::string name = file_name_of(path);
  const size_t suffix = sizeof REWRITE_SUFFIX - 1;
  if (name.size() <= suffix + 1) return false;
  const std::string inner = name.substr(1, name.size() - suffix - 1);
  return is_daily_name(inner.c_str(), profile) &&
         same_name(rewrite_temporary(inner.c_str()).c_str(), name.c_str());
}

// The daily file in the run's folder that path is another name of (a hard
// link), or empty. Only a file with several names is looked for.
std::string daily_file_named(const char* path, const Options& options,
                             const ConverterProfile& profile) {
  if (!has_other_names(path)) return "";
  const std::string folder =
      folder_prefix(options.directory == nullptr ? "" : options.directory);
  std::vector<std::string> names;
  list_directory(folder.empty() ? "." : folder.c_str(), &names);
  for (const std::string& name : names) {
    std::string daily = folder + name;
    if (is_daily_name(name.c_str(), profile) &&
        same_file(path, daily.c_str())) {
      return daily;
    }
  }
  return "";
}

// The reject and state files must be files of their own: written into the
// input, a daily file or a lock, they would destroy it or wait for good.
bool check_own_file(const char* option, const char* path,
                    const Options& options, const ConverterProfile& profile,
                    RunReport* report) {
  if (path == nullptr) return true;
  const std::string own = std::string("The ") + option + " file " + path;
  for (const char* input : options.inputs) {
    if (std::strcmp(input, "-") != 0 && same_file(path, input)) {
      return record_refusal(&report->failure, own + " is the input file.");
    }
  }
  if (is_daily_name(path, profile)) {
    return record_refusal(&report->failure,
                          own + " has the name of a daily file.");
  }
  const std::string resolved = resolved_path(path);
  if (is_rewrite_name(path, profile) ||
      is_rewrite_name(resolved.c_str(), profile)) {
    return record_refusal(
        &report->failure,
        own + " has the name of a daily file's temporary, which runs delete.");
  }
  std::string daily = resolved;
  if (!is_daily_name(daily.c_str(), profile)) {
    daily = daily_file_named(path, options, profile);
  }
  if (!daily.empty()) {
    return record_refusal(&report->failure,
                          own + " is the daily file " + daily + ".");
  }
  return true;
}

// The input, open for reading: standard input for "-", not closed here.
struct Input {
  FileHandle owned;
  std::FILE* stream;
};

// Opens the input and prints the "Processing" line, unless quiet, then, if
// the open failed, its message: the long-standing line on standard output,
// which scripts read, and the file and the system's reason on standard
// error. False when it failed.
bool open_input(const char* name, const Options& options, const char* program,
                Input* input) {
  const bool from_stdin = std::strcmp(name, "-") == 0;
  if (!from_stdin) input->owned = open_for_reading(name);
  const int error = last_error();
  input->stream = from_stdin ? stdin : input->owned.get();
  if (!options.quiet) std::printf("Processing %s . . .\n", name);
  if (input->stream == nullptr) {
    std::fputs("Error: Unable to open input file.\n", stdout);
  }
  // Seen at once, where standard output is a file or a pipe too, and
  // before the reason that follows on standard error.
  std::fflush(stdout);
  if (input->stream == nullptr) {
    std::fprintf(stderr, "%s: %s: %s\n", program, name,
                 error_text(error).c_str());
    return false;
  }
  // The block reads go straight into the converter's own buffer.
  std::setvbuf(input->stream, nullptr, _IONBF, 0);
  return true;
}

// Converts each FILE in turn, into writers that stay open from one to the
// next. A FILE that cannot be opened or read gets its message and the next
// is converted; a file that cannot be written ends the run.
bool convert_plainly(const Options& options, const ConverterProfile& profile,
                     RunReport* report, Progress* progress) {
  Writers writers{};
  start_writers(&writers, options, profile, PLAIN_WRITES, {}, report);
  bool ok = true;
  for (const char* name : options.inputs) {
    const uint64_t lines_before = report->lines_read;
    const uint64_t skipped_before = lines_skipped(*report);
    Input input;
    if (!open_input(name, options, profile.program_name, &input)) {
      report->inputs.push_back(InputCounts{name, false, 0, 0});
      ok = false;
      continue;
    }
    Failure read_failure;
    uint64_t size = UNKNOWN_SIZE;
    regular_size(input.stream, &size);
    begin_progress(progress,
                   input.owned ? std::string(name) : "(standard input)", 0,
                   size);
    // A merge is given downloads, and one whose transfer was cut off ends
    // in part of a line: taken, its row would be kept for good in place of
    // the whole one that another download holds.
    const Pass pass = {input.stream,
                       name,
                       0,
                       options.merge ? MARK_UNFINISHED : TAKE_UNFINISHED,
                       &read_failure,
                       progress};
    uint64_t consumed = 0;
    const bool converted =
        convert_lines(pass, profile, &writers, report, &consumed);
    clear_progress(progress);
    report->inputs.push_back(
        InputCounts{name, true, report->lines_read - lines_before,
                    lines_skipped(*report) - skipped_before});
    print_failure(read_failure);
    ok = ok && read_failure.message.empty();
    if (!converted && read_failure.message.empty()) break;
  }
  return close_writers(&writers) && ok && report->failure.message.empty();
}

}  // namespace

bool check_paths(const Options& options, const ConverterProfile& profile,
                 RunReport* report) {
  int error = 0;
  if (options.directory != nullptr &&
      !is_directory(options.directory, &error)) {
    return record_failure(&report->failure, "use directory", options.directory,
                          error);
  }
  // Before anything opens them: opening a pipe or some devices waits for
  // good, and one found only at the first rejected line would leave the
  // rows before it written, for the obvious rerun to write twice. Rejected
  // lines may go to the null device, as a shell's output may.
  for (const char* path : {options.rejects, options.state}) {
    if (path == nullptr) continue;
    const bool rejects = path == options.rejects;
    const std::string own =
        std::string("The ") + (rejects ? "reject" : "state") + " file " + path;
    if (is_device(path)) {
      return record_refusal(&report->failure,
                            own + " is a device, not a file.");
    }
    if (is_special_file(path) && !(rejects && is_null_device(path))) {
      return record_refusal(&report->failure, own + " is not a regular file.");
    }
  }
  // A reject file that cannot be made would fail at the first line
  // rejected, after the rows before it were written: the obvious rerun
  // would then write them twice.
  if (options.rejects != nullptr && !can_make_file(options.rejects, &error)) {
    return record_failure(&report->failure, "open reject file", options.rejects,
                          error);
  }
  if (options.rejects != nullptr && options.state != nullptr) {
    const std::string own = std::string("The reject file ") + options.rejects;
    if (same_file(options.rejects, options.state)) {
      return record_refusal(&report->failure, own + " is the state file.");
    }
    const std::string lock = state_lock_path(options.state);
    if (same_file(options.rejects, lock.c_str())) {
      return record_refusal(&report->failure,
                            own + " is the state file's lock.");
    }
  }
  return check_own_file("reject", options.rejects, options, profile, report) &&
         check_own_file("state", options.state, options, profile, report);
}

bool convert(const Options& options, const ConverterProfile& profile,
             RunReport* report, Progress* progress) {
  if (!check_paths(options, profile, report)) return false;
  if (options.state == nullptr) {
    return convert_plainly(options, profile, report, progress);
  }
  // A state file that cannot be used is refused before the "Processing"
  // line.
  IncrementalRun run{};
  run.progress = progress;
  if (!start_incremental(&run, options, profile, report)) return false;
  Input input;
  return open_input(run.input, options, profile.program_name, &input) &&
         convert_incrementally(&run, input.stream);
}
