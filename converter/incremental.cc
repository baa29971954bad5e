// Incremental conversion: a growing input converted exactly once across
// runs and crashes, its progress kept in a state file.
#include "converter/incremental.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <string>

#include "converter/conversion.h"
#include "converter/held_file.h"
#include "converter/recovery.h"

#ifndef FERROW_VERSION
#error "the build sets FERROW_VERSION"
#endif

namespace {

using Run = IncrementalRun;

std::string now_text() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

// Saves the record as this run writes it: its program, version and time.
bool write_state(Run* run, int* error) {
  run->state.program = run->profile->program_name;
  run->state.version = FERROW_VERSION;
  run->state.saved = now_text();
  return replace_file(run->state_file.c_str(), format_state(run->state), error);
}

bool save(Run* run) {
  int error = 0;
  return write_state(run, &error) ||
         record_failure(&run->report->failure, "write state file",
                        run->state_path, error);
}

// Reads the state file; an absent one means the start of the input.
bool load(Run* run) {
  FileHandle file = open_for_reading(run->state_path.c_str());
  if (!file) {
    if (is_absent_error(last_error())) return true;
    return record_failure(&run->report->failure, "read state file",
                          run->state_path, last_error());
  }
  std::string text;
  if (!read_to_end(file.get(), &text)) {
    return record_failure(&run->report->failure, "read state file",
                          run->state_path, last_error());
  }
  std::string where;
  if (!parse_state(text, &run->state, &where)) {
    return record_refusal(&run->report->failure,
                          "The state file " + run->state_path +
                              " cannot be read: " + where +
                              " is not as this program writes it.");
  }
  if (run->state.program != run->profile->program_name) {
    return record_refusal(&run->report->failure,
                          "The state file " + run->state_path + " belongs to " +
                              run->state.program + ", not " +
                              run->profile->program_name + ".");
  }
  return true;
}

bool hash_range(std::FILE* input, uint64_t offset, uint64_t size,
                uint64_t* hash) {
  char block[FINGERPRINT_SPAN];
  if (size > sizeof block || !seek_to(input, static_cast<int64_t>(offset)) ||
      std::fread(block, 1, static_cast<size_t>(size), input) != size) {
    return false;
  }
  *hash = hash_bytes(HASH_START, block, static_cast<size_t>(size));
  return true;
}

// The input's first bytes and the bytes just before position.
bool take_fingerprint(std::FILE* input, uint64_t position,
                      Fingerprint* fingerprint) {
  fingerprint->head_size = std::min(position, FINGERPRINT_SPAN);
  fingerprint->window_size = std::min(position, FINGERPRINT_SPAN);
  return hash_range(input, 0, fingerprint->head_size,
                    &fingerprint->head_hash) &&
         hash_range(input, position - fingerprint->window_size,
                    fingerprint->window_size, &fingerprint->window_hash);
}

// Refuses to go on from a position that is not in this input any more.
bool check_input(Run* run, std::FILE* input) {
  const StateRecord& state = run->state;
  int64_t size = 0;
  if (!file_size(input, &size)) {
    return record_failure(&run->report->failure, "read input file", run->input,
                          last_error());
  }
  const char* what = nullptr;
  Fingerprint now = {};
  if (static_cast<uint64_t>(size) < state.position) {
    what = "is shorter than";
  } else if (state.position == 0) {
    return true;
  } else if (!take_fingerprint(input, state.position, &now)) {
    return record_failure(&run->report->failure, "read input file", run->input,
                          last_error());
  } else if (now.head_hash != state.fingerprint.head_hash ||
             now.window_hash != state.fingerprint.window_hash ||
             now.head_size != state.fingerprint.head_size) {
    what = "has changed before";
  }
  if (what == nullptr) return true;
  return record_refusal(
      &run->report->failure,
      std::string("The input file ") + run->input + " " + what +
          " the position " + std::to_string(state.position) +
          " saved in the state file " + run->state_path +
          ": it is not the file that was converted. Nothing was written; "
          "delete " +
          run->state_path + " to convert the input from its start.");
}

// Adds what the note says of a file already listed: its size once locked
// (a file noted before it was created), another run's bytes since the run
// let go of it, or the file it was before a merge wrote it anew.
void note_again(PendingFile* listed, const NotedFile& file) {
  if (file.has_gap) {
    listed->gaps.push_back(file.gap);
  } else if (file.size >= 0) {
    listed->size = file.size;
    listed->identified = file.identified;
    listed->identity = file.identity;
  } else if (file.identified && !listed->identified) {
    listed->identified = true;
    listed->identity = file.identity;
  }
}

// Told of each file before the run first writes to it: its size goes into
// the state file, durably, so that a run cut short can be undone. A file
// noted again keeps one entry.
bool note_pending(void* context, const std::vector<NotedFile>& files,
                  int* error) {
  auto* run = static_cast<Run*>(context);
  std::vector<PendingFile>& pending = run->state.pending;
  for (const NotedFile& file : files) {
    const std::string absolute = resolved_path(file.path.c_str());
    const auto at = run->pending_at.emplace(absolute, pending.size());
    if (!at.second) {
      note_again(&pending[at.first->second], file);
      continue;
    }
    const bool is_rejects =
        run->options->rejects != nullptr && file.path == run->options->rejects;
    PendingFile listed;
    listed.path = absolute;
    listed.size = file.size;
    listed.is_rejects = is_rejects;
    listed.identified = file.identified;
    listed.identity = file.identity;
    pending.push_back(listed);
  }
  // The state file is named here: the writer that asked reports its own
  // file, and only the first failure is kept.
  return write_state(run, error) ||
         record_failure(&run->report->failure, "write state file",
                        run->state_path, *error);
}

bool save_for_recovery(void* context, int* error) {
  return write_state(static_cast<Run*>(context), error);
}

// Undoes what the pending files got after the position, then saves the
// state without them.
bool roll_back(Run* run, std::FILE* input) {
  if (!seek_to(input, static_cast<int64_t>(run->state.position)) ||
      !undo_pending(&run->state, input, run->state_path.c_str(), *run->profile,
                    run->options->merge, StateSaver{save_for_recovery, run},
                    &run->report->failure)) {
    return false;
  }
  // A day that a merge wrote anew stays listed until a run commits: the
  // run merges its rows into it, and so does the next, should it be cut
  // short too.
  std::vector<PendingFile>& pending = run->state.pending;
  pending.erase(
      std::remove_if(pending.begin(), pending.end(),
                     [](const PendingFile& file) { return !file.merge_into; }),
      pending.end());
  run->pending_at.clear();
  for (size_t i = 0; i < pending.size(); ++i) {
    pending[i].gaps.clear();
    pending[i].replacing = false;
    run->pending_at.emplace(pending[i].path, i);
  }
  return save(run);
}

// A run whose position is not saved keeps none of its rows or rejected
// lines: its files are cut back now or by the next run. The report then
// says so. Returns false.
bool undone(RunReport* report) {
  // A merge's daily files keep what it wrote: the next run finds those rows
  // there already.
  if (!report->merging) {
    report->rows_written = 0;
    report->files_created = 0;
    report->files_appended = 0;
    report->rows_ended = 0;
  }
  for (uint64_t& count : report->rejected) count = 0;
  report->consumed = 0;
  return false;
}

// The names of the files the run created must be on disk before the
// position that counts on their rows: each folder is synced once.
bool sync_new_names(Run* run) {
  std::set<std::string> folders;
  for (const PendingFile& file : run->state.pending) {
    if (file.size == 0) folders.insert(directory_part(file.path.c_str()));
  }
  std::string folder;
  int error = 0;
  return sync_folders(folders, &folder, &error) ||
         record_failure(&run->report->failure, "sync directory", folder, error);
}

// A run that failed leaves the files as it found them, and the position;
// what it cannot undo now, the next run undoes. Returns false.
bool give_up(Run* run, std::FILE* input) {
  if (!run->state.pending.empty()) roll_back(run, input);
  return undone(run->report);
}

bool convert_new_lines(Run* run, std::FILE* input) {
  StateRecord& state = run->state;
  if (!seek_to(input, static_cast<int64_t>(state.position))) {
    return record_failure(&run->report->failure, "read input file", run->input,
                          last_error());
  }
  std::set<std::string> merge_names;
  for (const PendingFile& file : state.pending) {
    if (file.merge_into) merge_names.insert(file_name_of(file.path.c_str()));
  }
  Writers writers{};
  start_writers(&writers, *run->options, *run->profile,
                WritePolicy{note_pending, run, true}, merge_names, run->report);
  Failure read_failure;
  uint64_t size = UNKNOWN_SIZE;
  regular_size(input, &size);
  begin_progress(run->progress, run->input, state.position, size);
  const Pass pass = {input,           run->input,    state.position,
                     HOLD_UNFINISHED, &read_failure, run->progress};
  uint64_t consumed = 0;
  const bool converted =
      convert_lines(pass, *run->profile, &writers, run->report, &consumed);
  clear_progress(run->progress);
  // A failure to read the input is the run's, and the first if it came
  // first.
  if (run->report->failure.message.empty()) run->report->failure = read_failure;
  const bool ok = close_writers(&writers) && converted;
  run->report->consumed = consumed - state.position;
  if (!ok) return give_up(run, input);
  if (consumed == state.position && state.pending.empty()) return true;
  StateRecord committed = state;
  if (!take_fingerprint(input, consumed, &committed.fingerprint)) {
    record_failure(&run->report->failure, "read input file", run->input,
                   last_error());
    return give_up(run, input);
  }
  if (!sync_new_names(run)) return give_up(run, input);
  committed.position = consumed;
  committed.pending.clear();
  std::swap(state, committed);
  if (!save(run)) {
    std::swap(state, committed);
    return give_up(run, input);
  }
  run->pending_at.clear();
  return true;
}

}  // namespace

std::string state_lock_path(const char* state_path) {
  return resolved_path(state_path) + ".lock";
}

bool start_incremental(IncrementalRun* run, const Options& options,
                       const ConverterProfile& profile, RunReport* report) {
  run->options = &options;
  run->input = options.inputs[0];
  run->profile = &profile;
  run->report = report;
  run->state_path = options.state;
  // A state file reached through a link is written where the link leads:
  // replacing the link by a file would leave its target behind, stale.
  run->state_file = resolved_path(options.state);
  report->incremental = true;
  // Runs that share a state file take turns: the second waits.
  const std::string lock_path = state_lock_path(options.state);
  run->lock = open_lock_file(lock_path.c_str());
  if (!run->lock || !lock_file(run->lock.get())) {
    return record_failure(&report->failure, "lock state file", lock_path,
                          last_error());
  }
  if (!load(run)) return false;
  report->start_offset = run->state.position;
  return true;
}

bool convert_incrementally(IncrementalRun* run, std::FILE* input) {
  if (!check_input(run, input)) return false;
  if (!absolute_path(run->input, &run->state.input)) {
    return record_failure(&run->report->failure, "read input file", run->input,
                          last_error());
  }
  if (!run->state.pending.empty() && !roll_back(run, input)) return false;
  return convert_new_lines(run, input);
}
