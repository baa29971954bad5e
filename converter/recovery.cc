// Recovery: undoes what an incremental run that was cut short appended.
// The evidence for each pending file is gathered here, under the files'
// locks; what becomes of the file is decide_recovery's alone.
#include "converter/recovery.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "converter/day_rows.h"
#include "converter/held_file.h"
#include "converter/line_pass.h"
#include "converter/platform.h"
#include "converter/recovery_decision.h"
#include "converter/row_format.h"

namespace {

char input_block[READ_BUFFER_SIZE];
char row_text[ROW_SIZE_LIMIT];

// What a replay does with the lines the run writes into a file.
enum Gathering {
  GATHER_NOTHING,  // the evidence is whole, or needs no line
  GATHER_COMPARE,  // compare them with the file's bytes as it reads them
  GATHER_LINES     // keep them, beside the file's bytes read whole
};

struct Target {
  PendingFile* file = nullptr;
  FileHandle stream;  // empty when the file is gone: nothing to undo
  bool locked = false;
  FileIdentity identity;  // of the file now
  RecoveryEvidence evidence;
  ReplayNeed need;
  Gathering gathering = GATHER_NOTHING;
  bool whole = false;     // its bytes and the run's lines are gathered
  std::string lead;       // what the run wrote first, when comparing
  bool has_line = false;  // the replay came to a line of the run for it
  int64_t compared = 0;   // the bytes up to here are the run's
  bool differs = false;   // the bytes after them are not
  size_t collected = 0;   // bytes of the run's lines collected
  bool named = false;     // a day the run has rows for: its names
  DayNames names = {};
  RecoveryVerdict verdict = {KEEP_FILE, 0, "", ""};
};

// Called when the file will not open. Only a file that the run itself
// created, and that is absent from a folder that is still there, is known
// to hold nothing of the run: a power cut may take such a name away.
// Anything else stops the recovery, so that the pending list is kept and
// nothing is converted twice.
bool is_surely_untouched(const PendingFile& file, const char* state_path,
                         Failure* failure) {
  const int error = last_error();
  const std::string folder = directory_part(file.path.c_str());
  int folder_error = 0;
  if (!is_absent_error(error)) {
    return record_failure(failure, "undo the run cut short in", file.path,
                          error);
  }
  if (!is_directory(folder.c_str(), &folder_error)) {
    return record_refusal(
        failure, "Unable to undo the run cut short in " + file.path +
                     ": its folder " + folder +
                     " is gone. Put the folder back where it was, or delete " +
                     state_path + " to convert the input from its start.");
  }
  if (file.size > 0) {
    return record_refusal(
        failure, "Unable to undo the run cut short in " + file.path +
                     ": the file is gone, though it held " +
                     std::to_string(file.size) +
                     " bytes before that run. Put it back, or delete " +
                     state_path + " to convert the input from its start.");
  }
  return true;
}

// Opens the file; a file that will not open is looked into.
bool open_target(Target* target, const char* state_path, Failure* failure) {
  const PendingFile& file = *target->file;
  target->stream = open_for_update(file.path.c_str());
  target->locked = false;
  return target->stream != nullptr ||
         is_surely_untouched(file, state_path, failure);
}

bool release_locks(void* context) {
  for (Target& target : *static_cast<std::vector<Target>*>(context)) {
    if (target.locked) unlock_file(target.stream.get());
    target.locked = false;
  }
  return true;
}

// Adds what a later entry says of the file an earlier one names: a file
// listed under two names (a folder given by a link, a second hard link) is
// one file to undo. The first size noted under the file's lock holds, over
// a note made ahead, before the file existed; later gaps follow earlier
// ones, as in the file.
void fold_entry(PendingFile* first, const PendingFile& later) {
  if (!first->identified && later.identified) {
    first->size = later.size;
    first->identified = true;
    first->identity = later.identity;
  }
  first->gaps.insert(first->gaps.end(), later.gaps.begin(), later.gaps.end());
  first->merge_into = first->merge_into || later.merge_into;
  if (later.replacing && !first->replacing) {
    first->replacing = true;
    first->replaced = later.replaced;
    first->replaced_size = later.replaced_size;
    first->replaced_hash = later.replaced_hash;
  }
}

// Folds the entries whose open files are one file into the first of them,
// so that each file is locked and decided once: two handles of one file
// would wait on each other's lock for ever.
bool fold_duplicates(StateRecord* state, std::vector<Target>* targets,
                     Failure* failure) {
  std::vector<PendingFile>& pending = state->pending;
  for (Target& target : *targets) {
    if (target.stream != nullptr &&
        !file_identity(target.stream.get(), &target.identity)) {
      return record_failure(failure, "recover", target.file->path,
                            last_error());
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < targets->size(); ++i) {
    Target& target = (*targets)[i];
    size_t first = 0;
    while (first < kept &&
           (target.stream == nullptr || (*targets)[first].stream == nullptr ||
            (*targets)[first].identity != target.identity)) {
      ++first;
    }
    if (first < kept) {
      fold_entry(&pending[first], pending[i]);
      continue;
    }
    if (kept != i) {
      pending[kept] = std::move(pending[i]);
      (*targets)[kept] = std::move(target);
    }
    ++kept;
  }
  pending.resize(kept);
  targets->resize(kept);
  for (size_t i = 0; i < kept; ++i) (*targets)[i].file = &pending[i];
  return true;
}

// Takes every open file's lock under the rule that every lock of the
// program follows: the recovery lets go of the others before it waits, and
// takes them again after. A file removed while the recovery waited is
// opened again by name.
bool lock_targets(std::vector<Target>* targets, const char* state_path,
                  Failure* failure) {
  const LockRelease others{release_locks, targets};
  size_t i = 0;
  while (i < targets->size()) {
    Target& target = (*targets)[i];
    if (target.stream == nullptr || target.locked) {
      ++i;
      continue;
    }
    const char* path = target.file->path.c_str();
    switch (lock_held_file(path, &target.stream, others)) {
      case LOCK_FAILED:
        return record_failure(failure, "undo the run cut short in", path,
                              last_error());
      case LOCK_RENAMED:
        // The others may have been let go of before the wait.
        if (!open_target(&target, state_path, failure)) return false;
        i = 0;
        break;
      case LOCK_WAITED:
        target.locked = true;
        i = 0;
        break;
      case LOCK_TAKEN:
        target.locked = true;
        ++i;
        break;
    }
  }
  return true;
}

// Reads the file's first size bytes into bytes.
bool read_start(std::FILE* stream, int64_t size, std::string* bytes) {
  bytes->assign(static_cast<size_t>(size), '\0');
  return size == 0 ||
         (seek_to(stream, 0) &&
          std::fread(&(*bytes)[0], 1, bytes->size(), stream) == bytes->size());
}

// The hash of the file's first size bytes, read a block at a time.
bool hash_start(std::FILE* stream, int64_t size, uint64_t* hash) {
  char block[1 << 14];
  *hash = HASH_START;
  if (!seek_to(stream, 0)) return false;
  for (auto left = static_cast<size_t>(size); left > 0;) {
    const size_t want = std::min(left, sizeof block);
    if (std::fread(block, 1, want, stream) != want) return false;
    *hash = hash_bytes(*hash, block, want);
    left -= want;
  }
  return true;
}

// What a writer put before the run's first line, from the byte before the
// noted size: the rule every writer follows.
bool lead_of(Target* target) {
  const RecoveryEvidence& evidence = target->evidence;
  char last = '\n';
  if (evidence.noted_size > 0 &&
      (!seek_to(target->stream.get(), evidence.noted_size - 1) ||
       std::fread(&last, 1, 1, target->stream.get()) != 1)) {
    return false;
  }
  target->lead = lead_in(evidence.kind, evidence.header_line,
                         evidence.noted_size, ends_line(evidence.kind, last));
  return true;
}

// Begins to gather what the decision reads of the file: a comparison of
// its bytes with the replay's, or its bytes whole and the run's lines.
bool begin_gathering(Target* target, Gathering gathering) {
  target->gathering = gathering;
  target->has_line = false;
  target->compared = target->evidence.noted_size;
  target->collected = 0;
  if (gathering == GATHER_COMPARE) return lead_of(target);
  target->whole = true;
  return read_start(target->stream.get(), target->evidence.size,
                    &target->evidence.bytes);
}

// Called with the file's lock held: what the file is and holds now, beside
// what the state says of it.
bool examine_target(Target* target, const ConverterProfile& profile,
                    Failure* failure) {
  const PendingFile& file = *target->file;
  RecoveryEvidence& evidence = target->evidence;
  evidence.kind = file.is_rejects ? REJECT_FILE : DAILY_FILE;
  evidence.header_line = profile.header_line;
  evidence.noted_size = file.size;
  evidence.gaps = file.gaps;
  evidence.merge_into = file.merge_into;
  evidence.identified = file.identified;
  evidence.replacing = file.replacing;
  if (target->stream == nullptr) return true;
  std::FILE* stream = target->stream.get();
  if (!file_identity(stream, &target->identity) ||
      !file_size(stream, &evidence.size)) {
    return record_failure(failure, "recover", file.path, last_error());
  }
  evidence.same_identity = file.identified && target->identity == file.identity;
  evidence.replaced = file.replacing && target->identity != file.replaced;
  evidence.as_replaced = false;
  evidence.runs_prefix = false;
  uint64_t hash = 0;
  if (evidence.replaced && file.replaced_size <= evidence.size) {
    if (!hash_start(stream, file.replaced_size, &hash)) {
      return record_failure(failure, "recover", file.path, last_error());
    }
    evidence.as_replaced = hash == file.replaced_hash;
  }
  target->need = replay_need(evidence);
  const Gathering gathering = target->need.compare   ? GATHER_COMPARE
                              : target->need.collect ? GATHER_LINES
                                                     : GATHER_NOTHING;
  return gathering == GATHER_NOTHING || begin_gathering(target, gathering) ||
         record_failure(failure, "recover", file.path, last_error());
}

// Pending files' bytes as a comparison with the replay moves along them, a
// block at a time, the blocks kept for the files most lately read: rows of
// days that alternate in the input compare without reading a block again
// for each.
constexpr size_t WINDOW_SIZE = size_t{1} << 16;
constexpr size_t WINDOW_COUNT = 16;

struct Window {
  const Target* owner = nullptr;
  int64_t start = 0;
  size_t size = 0;
  uint64_t used = 0;  // when it was last read from
};

struct FileWindows {
  Window windows[WINDOW_COUNT];
  std::vector<char> bytes = std::vector<char>(WINDOW_COUNT * WINDOW_SIZE);
  uint64_t clock = 0;

  char* bytes_of(const Window* window) {
    return &bytes[static_cast<size_t>(window - windows) * WINDOW_SIZE];
  }
};

bool holds(const Window& window, const Target* target, int64_t at) {
  return window.owner == target && at >= window.start &&
         at < window.start + static_cast<int64_t>(window.size);
}

// Reads into the window the target's bytes from at on, a block of them or
// the rest of the file.
bool fill(FileWindows* cache, Window* window, Target* target, int64_t at) {
  const auto want = static_cast<size_t>(
      std::min<int64_t>(WINDOW_SIZE, target->evidence.size - at));
  *window = Window{};
  if (!seek_to(target->stream.get(), at) ||
      std::fread(cache->bytes_of(window), 1, want, target->stream.get()) !=
          want) {
    return false;
  }
  *window = Window{target, at, want, 0};
  return true;
}

// The target's bytes from at on, as many as one block holds, at least one:
// at lies before the file's end. Null when they cannot be read.
const char* bytes_at(FileWindows* cache, Target* target, int64_t at,
                     size_t* size) {
  Window* const first = cache->windows;
  Window* const last = first + WINDOW_COUNT;
  Window* window = std::find_if(
      first, last, [&](const Window& w) { return holds(w, target, at); });
  if (window == last) {
    window = std::min_element(
        first, last,
        [](const Window& a, const Window& b) { return a.used < b.used; });
    if (!fill(cache, window, target, at)) return nullptr;
  }
  window->used = ++cache->clock;
  const auto skip = static_cast<size_t>(at - window->start);
  *size = window->size - skip;
  return cache->bytes_of(window) + skip;
}

// How bytes stand against the file's from at on.
enum Match {
  MATCH_WHOLE,   // the file holds them there
  MATCH_CUT,     // it holds a beginning of them, then ends
  MATCH_DIFFER,  // it holds other bytes
  MATCH_UNREAD   // the file could not be read
};

Match match_at(FileWindows* cache, Target* target, int64_t at,
               const char* bytes, size_t size) {
  while (size > 0) {
    if (at >= target->evidence.size) return MATCH_CUT;
    size_t held = 0;
    const char* file_bytes = bytes_at(cache, target, at, &held);
    if (file_bytes == nullptr) return MATCH_UNREAD;
    const size_t part = std::min(held, size);
    if (std::memcmp(file_bytes, bytes, part) != 0) return MATCH_DIFFER;
    at += static_cast<int64_t>(part);
    bytes += part;
    size -= part;
  }
  return MATCH_WHOLE;
}

// Whether the file wants more of the replay for the decision.
bool wants_more(const Target& target) {
  return target.gathering == GATHER_COMPARE ||
         (target.gathering == GATHER_LINES &&
          (target.need.needs_all || target.collected <= target.need.room));
}

// What a replay of the run learns: whether each file's bytes are what it
// writes there, or the lines it writes, as far as the decision needs them.
struct ReplaySink {
  std::vector<Target>* targets = nullptr;
  Target* rejects = nullptr;  // null when the reject file is not pending
  const ConverterProfile* profile = nullptr;
  bool merging = false;  // the run merges every day
  int32_t year = -1;
  int32_t day_of_year = -1;
  Target* day = nullptr;  // the current day's file, if pending
  DayNames names = {};
  std::string long_line;  // a line in pieces, so far
  // Or, where the reject file is compared, how the pieces so far stand
  // against it, and where the next one goes: a line that the input ends
  // inside is taken back, so they count once the line ends.
  Match pieces_match = MATCH_WHOLE;
  int64_t pieces_end = 0;
  FileWindows* windows = nullptr;
  Target* unread = nullptr;  // a file that could not be read
  // The files that want more of the replay, counted rather than looked for
  // after every line.
  size_t open = 0;

  // True once every file has what the decision needs.
  bool has_enough() const { return unread != nullptr || open == 0; }

  void settle(Target* target) {
    target->gathering = GATHER_NOTHING;
    --open;
  }

  // Takes the outcome of comparing what the run wrote next, up to at. The
  // comparison ends at the file's end, where every byte after the noted
  // size was the run's, or at the first that was not.
  void conclude(Target* target, Match match, int64_t at) {
    target->compared = at;
    if (match == MATCH_UNREAD) {
      unread = target;
    } else if (match == MATCH_DIFFER) {
      settle(target);
      target->differs = true;
    } else if (match == MATCH_CUT || at == target->evidence.size) {
      settle(target);
      target->evidence.runs_prefix = true;
    }
  }

  void compare(Target* target, const char* bytes, size_t size) {
    conclude(target, match_at(windows, target, target->compared, bytes, size),
             target->compared + static_cast<int64_t>(size));
  }

  void add_line(Target* target, const char* bytes, size_t size) {
    if (target == nullptr) return;
    if (target->gathering == GATHER_COMPARE) {
      if (!target->has_line) {
        target->has_line = true;
        compare(target, target->lead.data(), target->lead.size());
        if (target->gathering != GATHER_COMPARE) return;
      }
      compare(target, bytes, size);
      return;
    }
    if (target->gathering != GATHER_LINES) return;
    if (target->collected <= target->need.room) {
      target->evidence.lines.emplace_back(bytes, size);
      target->collected += size;
      if (!wants_more(*target)) --open;
    } else if (target->need.needs_all) {
      target->evidence.later_lines.push_back(line_hash(bytes, size));
    }
  }

  bool is_current_day(int32_t year_now, int32_t day_now) const {
    return year_now == year && day_now == day_of_year;
  }

  bool switch_day(int32_t year_now, int32_t day_now) {
    year = year_now;
    day_of_year = day_now;
    name_day(year, day_of_year, profile->serial_text, &names);
    day = nullptr;
    for (Target& target : *targets) {
      // A day's file may stand under another case of its name where names
      // ignore case; it is still the day's.
      if (!target.file->is_rejects &&
          same_name(file_name_of(target.file->path.c_str()), names.name)) {
        day = &target;
        target.named = true;
        target.names = names;
      }
    }
    return !has_enough();
  }

  // Whether the reject file holds line next, where the run's lines so far
  // lie before it.
  bool holds_next(const std::string& line) {
    Target& file = *rejects;
    if (file.gathering == GATHER_COMPARE) {
      const size_t lead = file.has_line ? 0 : file.lead.size();
      const Match match =
          match_at(windows, &file, file.compared + static_cast<int64_t>(lead),
                   line.data(), line.size());
      if (match == MATCH_UNREAD) unread = &file;
      return match == MATCH_WHOLE;
    }
    const RecoveryEvidence& evidence = file.evidence;
    const auto noted = static_cast<size_t>(evidence.noted_size);
    const bool ended =
        noted == 0 || ends_line(REJECT_FILE, evidence.bytes[noted - 1]);
    const size_t at =
        noted + lead_in(REJECT_FILE, "", evidence.noted_size, ended).size() +
        file.collected;
    // A file noted mid-line that holds nothing after it has no room even
    // for the line end the run writes first.
    return at <= evidence.bytes.size() &&
           evidence.bytes.compare(at, line.size(), line) == 0;
  }

  // A merged day's row that conflicts goes to the reject file as its line
  // stood. Whether it did depends on the day as it was, so the line is
  // taken where the reject file holds it next: a line that gives a row
  // never equals one that gives none, so this cannot misread the file.
  void add_merged_line(FieldText raw) {
    if (rejects == nullptr || rejects->gathering == GATHER_NOTHING ||
        !rejects->evidence.gaps.empty() ||
        rejects->collected > rejects->need.room) {
      return;
    }
    std::string line(raw.begin, raw.end);
    line += kept_line_end(raw);
    if (holds_next(line)) add_line(rejects, line.data(), line.size());
  }

  bool add_row(const RawRecord& record, FieldText raw) {
    // A day the run merged into: its rows are not compared, and the
    // conflicts among them went to the reject file.
    if (merging ||
        (day != nullptr && day->evidence.merge_into && !day->need.rewritten)) {
      add_merged_line(raw);
    } else if (day != nullptr && day->gathering != GATHER_NOTHING) {
      const char* end =
          format_row(row_text, names.date_prefix, names.prefix_size, record,
                     profile->value_count);
      add_line(day, row_text, static_cast<size_t>(end - row_text));
    }
    return !has_enough();
  }

  bool reject(RejectReason, FieldText raw) {
    if (rejects != nullptr && rejects->gathering != GATHER_NOTHING) {
      std::string line(raw.begin, raw.end);
      line += kept_line_end(raw);
      add_line(rejects, line.data(), line.size());
    }
    return !has_enough();
  }

  void compare_piece(const char* bytes, size_t size) {
    if (pieces_match == MATCH_WHOLE) {
      pieces_match = match_at(windows, rejects, pieces_end, bytes, size);
    }
    pieces_end += static_cast<int64_t>(size);
  }

  bool keep_piece(FieldText raw, bool first, bool last) {
    if (rejects == nullptr || rejects->gathering == GATHER_NOTHING) {
      return true;
    }
    const char* line_end = last ? kept_line_end(raw) : "";
    if (rejects->gathering == GATHER_LINES) {
      long_line.append(raw.begin, raw.end);
      if (!last) return true;
      long_line += line_end;
      add_line(rejects, long_line.data(), long_line.size());
      long_line.clear();
      return !has_enough();
    }
    if (first) {
      pieces_match = MATCH_WHOLE;
      pieces_end = rejects->compared;
      if (!rejects->has_line) {
        compare_piece(rejects->lead.data(), rejects->lead.size());
      }
    }
    compare_piece(raw.begin, static_cast<size_t>(raw.end - raw.begin));
    compare_piece(line_end, std::strlen(line_end));
    if (pieces_match == MATCH_UNREAD) unread = rejects;
    if (last) {
      rejects->has_line = true;
      conclude(rejects, pieces_match, pieces_end);
    }
    return !has_enough();
  }

  // A line in pieces that the input ends inside was taken back.
  bool end(const LineReader&) {
    long_line.clear();
    return true;
  }
};

// Replays the run from the saved position until every file has what the
// decision needs, or the input ends. A file whose bytes went on past all
// that the run writes there differs from it; one that the run writes
// nothing into keeps no line. False when the input or a file could not be
// read.
bool replay(std::FILE* input, const StateRecord& state,
            const ConverterProfile& profile, bool merging,
            std::vector<Target>* targets, FileWindows* windows,
            Failure* failure) {
  ReplaySink sink;
  sink.targets = targets;
  sink.profile = &profile;
  sink.merging = merging;
  sink.windows = windows;
  for (Target& target : *targets) {
    if (target.file->is_rejects) sink.rejects = &target;
    if (wants_more(target)) ++sink.open;
  }
  if (sink.has_enough()) return true;
  if (!seek_to(input, static_cast<int64_t>(state.position))) {
    return record_failure(failure, "read input file", state.input,
                          last_error());
  }
  LineReader reader;
  start_lines(&reader, input, input_block, state.position, HOLD_UNFINISHED);
  uint64_t lines_read = 0;
  pass_lines(&reader, profile, &sink, &lines_read);
  for (Target& target : *targets) {
    if (target.gathering == GATHER_COMPARE) target.differs = target.has_line;
    target.gathering = GATHER_NOTHING;
  }
  return sink.unread == nullptr ||
         record_failure(failure, "recover", sink.unread->file->path,
                        last_error());
}

// Gathers what the decision reads of every file: one replay compares the
// files that the run appended to in one piece as it reads them, and keeps
// the lines of the others; a file that differs from what the run writes
// there is then read whole, for a second replay to keep its lines.
bool gather(std::FILE* input, const StateRecord& state,
            const ConverterProfile& profile, bool merging,
            std::vector<Target>* targets, Failure* failure) {
  FileWindows windows;
  if (!replay(input, state, profile, merging, targets, &windows, failure)) {
    return false;
  }
  bool again = false;
  for (Target& target : *targets) {
    if (target.differs && !begin_gathering(&target, GATHER_LINES)) {
      return record_failure(failure, "recover", target.file->path,
                            last_error());
    }
    again = again || target.differs;
  }
  return !again ||
         replay(input, state, profile, merging, targets, &windows, failure);
}

// Whether a day the run created is as a merge may have left it: in order,
// with at most one line that is no row, which begins none of the rows (a
// merge drops remains of a row cut off that begin a row it writes, and
// keeps others right after the header), once remains that read as a row
// are set aside (the merge kept them among the lines that are no rows).
// And the lines of the day that are no rows.
void find_merge_order(Target* target, const ConverterProfile& profile) {
  RecoveryEvidence& evidence = target->evidence;
  if (!target->whole || !(target->need.needs_all || target->need.rewritten) ||
      !target->named) {
    return;
  }
  const DayLayout layout{profile.header_line, target->names.date_prefix,
                         target->names.prefix_size, profile.value_count};
  {
    // The day's bytes are lent to its rows and taken back, not copied,
    // and the rows are gone before the lines are sifted.
    DayRows day;
    day.text = std::move(evidence.bytes);
    read_day_rows(&day, 0, layout);
    for (const DayLine& foreign : day.foreign) {
      evidence.foreign_lines.push_back(
          day.text.substr(foreign.offset, foreign.size));
    }
    evidence.bytes = std::move(day.text);
  }
  // A line is set aside when it is remains of the run's rows and no row
  // of the run, unless it stood among the lines that are no rows.
  const LineIndex runs = index_lines(evidence.lines);
  const LineIndex foreign_lines = index_lines(evidence.foreign_lines);
  std::string rest;
  for (size_t at = 0; at < evidence.bytes.size();) {
    const size_t end = line_end_from(evidence.bytes, at);
    const std::string_view line(evidence.bytes.data() + at, end - at);
    if (holds_line(foreign_lines, line) || holds_line(runs, line) ||
        !holds_cut_off(runs, line)) {
      rest += line;
    }
    at = end;
  }
  DayRows merged;
  merged.text = std::move(rest);
  read_day_rows(&merged, 0, layout);
  evidence.in_merge_order = merged.in_order && merged.foreign.size() <= 1;
}

// Writes the day anew without the killed run's bytes, beside it, and renames
// it over, under the day's locks: the path's keeps other runs from opening
// it while the recovery lets go of its own where the system needs that.
bool write_anew(Target* target, std::string* folder, Failure* failure) {
  const std::string& path = target->file->path;
  PathLock path_lock;
  if (!try_lock_path(path.c_str(), &path_lock)) {
    return record_failure(failure, "undo the run cut short in", path,
                          last_error());
  }
  int error = 0;
  const bool ok = replace_held_file(path.c_str(), {target->verdict.text}, true,
                                    &target->stream, folder, &error);
  unlock_path(&path_lock);
  return ok || record_failure(failure, "recover", path, error);
}

bool writes_anew(const RecoveryVerdict& verdict) {
  return verdict.action == WRITE_FILE ||
         (verdict.action == MERGE_INTO && !verdict.text.empty());
}

// Carries the verdicts out. A day written anew is noted first, so that a
// recovery cut short after its rename finds it done; its folder is synced,
// so that the rename holds before the position that counts on it is saved.
bool carry_out(std::vector<Target>* targets, const StateSaver& saver,
               const char* state_path, Failure* failure) {
  bool writes = false;
  for (Target& target : *targets) {
    if (writes_anew(target.verdict)) {
      const std::string& text = target.verdict.text;
      target.file->replacing = true;
      target.file->replaced = target.identity;
      target.file->replaced_size = static_cast<int64_t>(text.size());
      target.file->replaced_hash =
          hash_bytes(HASH_START, text.data(), text.size());
      writes = true;
    }
    if (target.verdict.action == MERGE_INTO) target.file->merge_into = true;
  }
  int error = 0;
  if (writes && !saver.save(saver.context, &error)) {
    return record_failure(failure, "write state file", state_path, error);
  }
  std::set<std::string> folders;
  for (Target& target : *targets) {
    const std::string& path = target.file->path;
    if (writes_anew(target.verdict)) {
      std::string folder;
      if (!write_anew(&target, &folder, failure)) return false;
      folders.insert(folder);
    } else if (target.verdict.action == CUT_FILE &&
               !truncate_file(target.stream.get(), target.verdict.size)) {
      return record_failure(failure, "recover", path, last_error());
    }
  }
  // Every cut first, then the syncs: the first sync commits them all where
  // the file system keeps one journal, instead of a commit per file.
  for (Target& target : *targets) {
    if (target.verdict.action == CUT_FILE && !sync_file(target.stream.get())) {
      return record_failure(failure, "recover", target.file->path,
                            last_error());
    }
  }
  std::string folder;
  if (!sync_folders(folders, &folder, &error)) {
    return record_failure(failure, "recover", folder, error);
  }
  // A file that the run created and that is now cut back to empty goes
  // again, under its lock: a run waiting for it finds its name gone and
  // makes it anew. Where the system will not remove a file that others
  // hold open, it stays, empty.
  for (const Target& target : *targets) {
    if (target.verdict.action == CUT_FILE && target.verdict.size == 0) {
      remove_file(target.file->path.c_str());
    }
  }
  return true;
}

}  // namespace

bool undo_pending(StateRecord* state, std::FILE* input, const char* state_path,
                  const ConverterProfile& profile, bool merging,
                  const StateSaver& saver, Failure* failure) {
  std::vector<Target> targets(state->pending.size());
  bool ok = true;
  for (size_t i = 0; i < targets.size() && ok; ++i) {
    targets[i].file = &state->pending[i];
    ok = open_target(&targets[i], state_path, failure);
  }
  ok = ok && fold_duplicates(state, &targets, failure) &&
       lock_targets(&targets, state_path, failure);
  for (Target& target : targets) {
    ok = ok && examine_target(&target, profile, failure);
  }
  if (!ok || !gather(input, *state, profile, merging, &targets, failure)) {
    return false;
  }
  for (Target& target : targets) {
    find_merge_order(&target, profile);
    target.verdict = decide_recovery(target.evidence);
    if (target.verdict.action == REFUSE_FILE) {
      return record_refusal(
          failure, "Unable to undo the run cut short in " + target.file->path +
                       ": " + target.verdict.reason +
                       ". Mend the file by hand, or delete " + state_path +
                       " and the daily files to convert from the start.");
    }
  }
  return carry_out(&targets, saver, state_path, failure);
}
