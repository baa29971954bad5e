// Recovery: undoes what an incremental run that was cut short appended.
#include "converter/recovery.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "converter/file_end.h"
#include "converter/line_reader.h"
#include "converter/platform.h"
#include "converter/raw_record.h"
#include "converter/row_format.h"

namespace {

char input_block[READ_BUFFER_SIZE];
char squeezed_line[READ_BUFFER_SIZE];
char row_text[row_size_limit(MAX_LINE_SIZE, MAX_VALUE_COUNT)];
char file_line[READ_BUFFER_SIZE + 1];

struct Target {
  const PendingFile* file = nullptr;
  FileHandle stream;  // empty when the file is gone: nothing to undo
  int64_t size = 0;   // its size now
  int64_t at = 0;     // the next byte to compare
  bool locked = false;
  bool settled = true;    // every byte after the old size has been compared
  bool foreign = false;   // a byte differs from what the run would write
  bool changed = false;   // written to after the run's last change
  bool expected = false;  // the replay gives the run rows or lines for it
  int64_t lead_end = 0;   // where what the run writes first ends
  // A daily file whose bytes part from the run's at the start of a row: the
  // row the run would have written there, and from where the bytes are
  // another run's, to be kept, once they are known to be.
  int64_t split = -1;
  std::string next_row;
  int64_t others_from = -1;
};

// Compares the next bytes the run would have written with the file's.
void compare(Target* target, const char* bytes, size_t size) {
  char file_bytes[64 * 1024];
  while (!target->settled && size > 0) {
    const auto left = static_cast<uint64_t>(target->size - target->at);
    const size_t chunk = static_cast<size_t>(
        std::min<uint64_t>({left, size, sizeof file_bytes}));
    if (std::fread(file_bytes, 1, chunk, target->stream.get()) != chunk ||
        std::memcmp(file_bytes, bytes, chunk) != 0) {
      target->foreign = true;
      target->settled = true;
      return;
    }
    target->at += static_cast<int64_t>(chunk);
    bytes += chunk;
    size -= chunk;
    target->settled = target->at == target->size;
  }
}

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

void release_locks(std::vector<Target>* targets) {
  for (Target& target : *targets) {
    if (target.locked) unlock_file(target.stream.get());
    target.locked = false;
  }
}

// Takes every open file's lock under the rule that every lock of the
// program follows: a process waits for a lock only while it holds none but
// its state file's, so it lets go of the others first and takes them again
// after. A file removed while the recovery waited is opened again by name.
bool lock_targets(std::vector<Target>* targets, const char* state_path,
                  Failure* failure) {
  size_t i = 0;
  while (i < targets->size()) {
    Target& target = (*targets)[i];
    if (target.stream == nullptr || target.locked) {
      ++i;
      continue;
    }
    const bool waits = !try_lock_file(target.stream.get());
    if (waits) {
      release_locks(targets);
      if (!lock_file(target.stream.get())) {
        return record_failure(failure, "undo the run cut short in",
                              target.file->path, last_error());
      }
    }
    target.locked = true;
    if (!names_stream(target.file->path.c_str(), target.stream.get())) {
      target.stream.reset();
      if (!open_target(&target, state_path, failure)) return false;
      continue;
    }
    i = waits ? 0 : i + 1;
  }
  return true;
}

// The modification time of a day that a recovery wrote anew without the
// killed run's rows: a whole second that no run marks its files with, two
// before the killed run's mark. A recovery cut short after the rename finds
// the day done.
int64_t recovered_time(const StateRecord& state) {
  return state.mark == 0 ? 0 : state.mark - 2;
}

// Called with the file's lock held: compares what the run wrote first, a
// line end after a cut-off line or the header of a file it found empty.
bool examine_target(Target* target, const StateRecord& state,
                    const ConverterProfile& profile, Failure* failure) {
  const PendingFile& file = *target->file;
  target->settled = true;
  target->foreign = false;
  if (target->stream == nullptr) return true;
  if (!file_size(target->stream.get(), &target->size)) {
    return record_failure(failure, "recover", file.path, last_error());
  }
  // A file already at or below its old size holds nothing of the run.
  if (target->size <= file.size) return true;
  // Bytes that another run appended may equal the run's own: only a file
  // that still bears the run's mark is known to end in the run's bytes.
  int64_t seconds = 0;
  bool whole = false;
  if (!modified_time(target->stream.get(), &seconds, &whole)) {
    return record_failure(failure, "recover", file.path, last_error());
  }
  if (state.mark != 0 && whole && seconds == recovered_time(state)) {
    target->stream.reset();
    return true;
  }
  target->changed = state.mark != 0 && (seconds != state.mark || !whole);
  target->settled = false;
  bool ended = true;
  if (!ends_on_line(target->stream.get(), file.size, &ended)) {
    return record_failure(failure, "recover", file.path, last_error());
  }
  const std::string first = lead_in(file.is_rejects ? REJECT_FILE : DAILY_FILE,
                                    profile.header_line, file.size, ended);
  target->at = file.size;
  compare(target, first.data(), first.size());
  target->lead_end = file.size + static_cast<int64_t>(first.size());
  return true;
}

// True while the replay has more to tell: a file not yet compared to its
// end, or one that would be refused and that the run has not yet been seen
// to write to (a day noted ahead of the input may never have been).
bool needs_replay(const std::vector<Target>& targets) {
  for (const Target& target : targets) {
    if (target.stream == nullptr) continue;
    if (!target.settled) return true;
    if ((target.foreign || target.changed) && !target.expected) return true;
  }
  return false;
}

// Compares a line the run kept in the reject file, as keep_line or the
// last keep_piece wrote it.
void compare_kept(Target* rejects, FieldText raw, bool line_ends) {
  rejects->expected = true;
  compare(rejects, raw.begin, static_cast<size_t>(raw.end - raw.begin));
  if (line_ends && lacks_line_end(raw)) compare(rejects, "\n", 1);
}

// A merge keeps a line whose row conflicts in the reject file too: a line
// that gives a row may be there, as it stood. Taken when the file's next
// bytes are that line; a line that gives a row never equals one that gives
// none, so taking it whenever it is there cannot misread the file.
void compare_conflict(Target* rejects, FieldText raw) {
  if (rejects->settled) return;
  const auto size = static_cast<size_t>(raw.end - raw.begin);
  const size_t kept = size + (lacks_line_end(raw) ? 1 : 0);
  if (static_cast<uint64_t>(rejects->size - rejects->at) < kept ||
      kept > sizeof file_line) {
    return;
  }
  if (std::fread(file_line, 1, kept, rejects->stream.get()) == kept &&
      std::memcmp(file_line, raw.begin, size) == 0 &&
      (kept == size || file_line[size] == '\n')) {
    rejects->expected = true;
    rejects->at += static_cast<int64_t>(kept);
    rejects->settled = rejects->at == rejects->size;
    return;
  }
  seek_to(rejects->stream.get(), rejects->at);
}

// Replays the run from the saved position, comparing as it goes, until
// every file is settled or the input ends.
void replay(std::FILE* input, const StateRecord& state,
            const ConverterProfile& profile, std::vector<Target>* targets) {
  Target* rejects = nullptr;
  for (Target& target : *targets) {
    if (target.file->is_rejects) rejects = &target;
  }
  LineReader reader;
  start_lines(&reader, input, input_block, squeezed_line, state.position, true);
  int32_t year = -1;
  int32_t day_of_year = -1;
  Target* day_target = nullptr;
  DayNames names;
  Line line;
  for (LineKind kind; needs_replay(*targets) &&
                      (kind = next_line(&reader, &line)) != LINE_END;) {
    if (kind == LINE_PIECE) {
      if (rejects != nullptr) compare_kept(rejects, line.raw, line.last);
      continue;
    }
    RawRecord record;
    RejectReason reason;
    if (!parse_record(line.text.begin, line.text.end, profile.value_count,
                      &record, &reason) ||
        !check_date(record, &reason)) {
      if (rejects != nullptr) compare_kept(rejects, line.raw, true);
      continue;
    }
    if (rejects != nullptr) compare_conflict(rejects, line.raw);
    if (record.year != year || record.day_of_year != day_of_year) {
      year = record.year;
      day_of_year = record.day_of_year;
      name_day(year, day_of_year, profile.serial_text, &names);
      day_target = nullptr;
      for (Target& target : *targets) {
        if (!target.file->is_rejects &&
            std::strcmp(file_name_of(target.file->path.c_str()), names.name) ==
                0) {
          day_target = &target;
        }
      }
    }
    if (day_target == nullptr) continue;
    day_target->expected = true;
    if (day_target->settled) continue;
    const char* end = format_row(row_text, names.date_prefix, names.prefix_size,
                                 record, profile.value_count);
    const int64_t row_start = day_target->at;
    compare(day_target, row_text, static_cast<size_t>(end - row_text));
    if (day_target->foreign) {
      day_target->split = row_start;
      day_target->next_row.assign(row_text,
                                  static_cast<size_t>(end - row_text));
    }
  }
  // A day that holds more than all the rows the run had for it: what
  // follows them is another run's.
  for (Target& target : *targets) {
    if (target.stream != nullptr && !target.file->is_rejects &&
        !target.settled) {
      target.foreign = true;
      target.settled = true;
      target.split = target.at;
    }
  }
}

// True when line, less its line end, is a row the run would write next or
// the start of one cut off: the run may have gone on writing there.
bool could_be_runs(const char* line, size_t size, const std::string& row) {
  if (size >= 2 && line[size - 2] == '\r' && line[size - 1] == '\n') {
    size -= 2;
  } else if (size >= 1 && line[size - 1] == '\n') {
    size -= 1;
  }
  return size > 0 && size <= row.size() &&
         std::memcmp(line, row.data(), size) == 0;
}

// Another run appended to a day after the rows the killed run wrote there:
// the file holds, after the noted size, what the run wrote first, its rows
// up to the split, perhaps one more cut off and ended by the line end the
// other run put after it, and then the other run's bytes, which are kept.
// A rewrite of the day without the run's rows is then made in text. Where
// the row the run would have written next comes again among the others',
// the run may have gone on writing after them, and whose rows are whose is
// unknown: false.
bool find_others(Target* target, std::string* text, Failure* failure) {
  const auto size = static_cast<size_t>(target->size);
  std::string file(size, '\0');
  if (!seek_to(target->stream.get(), 0) ||
      std::fread(&file[0], 1, size, target->stream.get()) != size) {
    record_failure(failure, "recover", target->file->path, last_error());
    return false;
  }
  auto from = static_cast<size_t>(target->split);
  const size_t first_end = file.find('\n', from);
  if (first_end != std::string::npos && first_end >= from + 2 &&
      file[first_end - 1] == '\r' &&
      first_end - 1 - from < target->next_row.size() &&
      could_be_runs(&file[from], first_end + 1 - from, target->next_row)) {
    from = first_end + 1;
  }
  for (size_t at = from; at < size;) {
    const size_t end = std::min(file.find('\n', at), size - 1) + 1;
    if (could_be_runs(&file[at], end - at, target->next_row)) return false;
    at = end;
  }
  target->others_from = static_cast<int64_t>(from);
  text->assign(file, 0, static_cast<size_t>(target->lead_end));
  text->append(file, from, std::string::npos);
  return true;
}

// Writes the day anew without the killed run's bytes, beside it, and renames
// it over, under the day's lock; the folder is synced, so that the rename
// holds before the position that counts on it is saved. Where an open file
// cannot be renamed over, the day's path lock keeps other runs from opening
// it while the recovery lets go of its own.
bool keep_others(Target* target, const std::string& text, int64_t modified,
                 Failure* failure) {
  const std::string& path = target->file->path;
  const std::string folder = directory_part(path.c_str());
  PathLock path_lock;
  if (!REPLACES_OPEN_FILES) {
    if (!try_lock_path(path.c_str(), &path_lock)) {
      return record_failure(failure, "undo the run cut short in", path,
                            last_error());
    }
    target->stream.reset();
  }
  int error = 0;
  const bool ok = rewrite_file(path.c_str(), text, true, modified, &error) &&
                  sync_directory(folder.c_str(), &error);
  unlock_path(&path_lock);
  return ok || record_failure(failure, "recover", path, error);
}

}  // namespace

bool undo_pending(const StateRecord& state, std::FILE* input,
                  const char* state_path, const ConverterProfile& profile,
                  Failure* failure) {
  std::vector<Target> targets(state.pending.size());
  bool ok = true;
  for (size_t i = 0; i < targets.size() && ok; ++i) {
    targets[i].file = &state.pending[i];
    ok = open_target(&targets[i], state_path, failure);
  }
  ok = ok && lock_targets(&targets, state_path, failure);
  for (Target& target : targets) {
    ok = ok && examine_target(&target, state, profile, failure);
  }
  if (ok) replay(input, state, profile, &targets);
  // A run notes days ahead of the input; one the input has no row for from
  // the position on was never written by the run, whatever it holds.
  for (Target& target : targets) {
    if (!target.expected) target.stream.reset();
  }
  std::vector<std::string> kept(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    Target& target = targets[i];
    if (!ok) break;
    if (!target.expected) continue;
    // More bytes than the run would have written: another run appended.
    const std::string after = std::to_string(target.file->size);
    std::string why;
    if (target.foreign && target.split >= 0) {
      if (!find_others(&target, &kept[i], failure)) {
        ok = failure->message.empty();
        if (!ok) break;
        why =
            "another run wrote to it since, and the rows that run would "
            "have written next come again after byte " +
            after + ", so whose rows are whose is unknown";
      }
    } else if (!target.settled || target.foreign) {
      why = "it holds rows that run did not write after byte " + after;
    } else if (target.changed) {
      // The same bytes from another run: whose copy is whose is unknown.
      why = "another run wrote to it since, and its rows after byte " + after +
            " may be that run's or the other's";
    }
    if (!why.empty()) {
      ok = record_refusal(failure, "Unable to undo the run cut short in " +
                                       target.file->path + ": " + why +
                                       ". Mend the file by hand, or delete " +
                                       state_path +
                                       " and the daily files to convert "
                                       "from the start.");
    }
  }
  for (size_t i = 0; i < targets.size() && ok; ++i) {
    Target& target = targets[i];
    if (target.others_from < 0) continue;
    if (target.others_from > target.lead_end) {
      ok = keep_others(&target, kept[i], recovered_time(state), failure);
    }
    target.stream.reset();
  }
  for (const Target& target : targets) {
    if (!ok) break;
    if (target.stream != nullptr && target.size > target.file->size &&
        (!truncate_file(target.stream.get(), target.file->size) ||
         !sync_file(target.stream.get()))) {
      ok = record_failure(failure, "recover", target.file->path, last_error());
    }
  }
  // A file that the run created goes again, under its lock: a run waiting
  // for it finds its name gone and makes it anew. Where the system will not
  // remove a file that others hold open, it stays, empty.
  for (const Target& target : targets) {
    if (ok && target.stream != nullptr && target.file->size == 0) {
      remove_file(target.file->path.c_str());
    }
  }
  return ok;
}
