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
    compare(day_target, row_text, static_cast<size_t>(end - row_text));
  }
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
  for (const Target& target : targets) {
    if (!ok) break;
    if (!target.expected) continue;
    // More bytes than the run would have written: another run appended.
    const std::string after = std::to_string(target.file->size);
    std::string why;
    if (!target.settled || target.foreign) {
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
