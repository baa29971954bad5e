// Daily files: one CSV file per calendar day, appended to; the last few days
// stay open, so that input whose days alternate is not slowed by reopening.
#include "converter/daily_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/calendar.h"
#include "converter/file_end.h"
#include "converter/held_file.h"

namespace {

int64_t day_key(int32_t year, int32_t day_of_year) {
  return int64_t{year} * 1000 + day_of_year;
}

int64_t day_key(const DayFile* day) {
  return day_key(day->year, day->day_of_year);
}

// How many days after a new one a durable run notes with it at first, and
// at most.
constexpr int FIRST_DAYS_AHEAD = 8;
constexpr int MOST_DAYS_AHEAD = 4096;

// The smallest write whose writeback a durable run starts at once.
constexpr size_t EARLY_WRITEBACK_SIZE = size_t{64} << 10;

// The run's rows on their way out; fixed whatever the input.
char row_block[DAILY_BUFFER_SIZE];

// A row that a merge holds, on its way into the day's merge.
char held_row[DAILY_BUFFER_SIZE];

// Out of line: the path's text is built only on failure, and not in every
// caller's code.
[[gnu::noinline, gnu::cold]] bool day_failure(DailyFiles* files,
                                              const DayFile* day,
                                              const char* action, int error) {
  return record_failure(&files->report->failure, action,
                        daily_path(files, day->names.name), error);
}

void add_to_buffer(DailyFiles* files, const char* text, size_t size) {
  std::memcpy(files->buffer + files->size, text, size);
  files->size += size;
}

// Counts rows written to the day. A file that held rows counts as appended
// to once it gains one: a merge may open a day and find every row it is
// given there already.
void count_rows(DailyFiles* files, DayFile* day, uint64_t rows) {
  files->report->rows_written += rows;
  if (rows == 0 || !day->uncounted) return;
  day->uncounted = false;
  files->counted.insert(day_key(day));
  ++files->report->files_appended;
}

// Appends whole rows to the day in one piece, counting them once written.
// Should the write fail part-way, the file is cut back to its last whole
// row.
bool append_rows(DailyFiles* files, DayFile* day, const char* bytes,
                 size_t size, uint64_t rows) {
  std::FILE* stream = day->stream.get();
  if (!append_bytes(stream, bytes, size, &day->written)) {
    int cut_error = 0;
    const int error = cut_back(stream, day->written, &cut_error);
    return record_write_failure(&files->report->failure, "write daily file",
                                daily_path(files, day->names.name), error,
                                cut_error);
  }
  // Large blocks of durable files go to disk while the conversion goes on,
  // so that the sync at the end waits for little; for the few rows of a day
  // visited in passing, starting writeback costs more than it saves.
  if (files->durable && size >= EARLY_WRITEBACK_SIZE) {
    start_sync(stream);
  }
  count_rows(files, day, rows);
  return true;
}

// Writes the collected rows.
bool flush_rows(DailyFiles* files) {
  const size_t wanted = files->size;
  if (wanted == 0) return true;
  const uint64_t rows = files->buffered_rows;
  files->size = 0;
  files->buffered_rows = 0;
  return append_rows(files, files->current, files->buffer, wanted, rows);
}

DayLayout layout_of(const DailyFiles* files, const DayFile* day) {
  return DayLayout{files->profile->header_line, day->names.date_prefix,
                   day->names.prefix_size, files->profile->value_count};
}

// Writes a held day out: its added rows are appended when they all come
// after the file's last, so that a download that overlaps the rows there
// costs no rewrite; else the day is written anew (replaced). The stream was
// read, so it is positioned before it is written.
bool write_held(DailyFiles* files, DayFile* day, bool* replaced) {
  const DayMerge& merge = *day->merged.merge;
  const DayLayout layout = layout_of(files, day);
  if (only_appends(merge, layout)) {
    const std::string rows = added_text(merge);
    if (!seek_to(day->stream.get(), day->written)) {
      return day_failure(files, day, "write daily file", last_error());
    }
    return append_rows(files, day, rows.data(), rows.size(),
                       merge.added.size());
  }
  const std::string path = daily_path(files, day->names.name);
  // A file written anew is a new file under this one name: its other names
  // would keep the old rows, unseen. Said before anything is written anew.
  uint64_t names = 0;
  if (!file_name_count(day->stream.get(), &names)) {
    return day_failure(files, day, "write daily file", last_error());
  }
  if (names > 1) {
    return record_refusal(
        &files->report->failure,
        "Unable to write daily file " + path + " anew: it has " +
            std::to_string(names) +
            " names (hard links), and only this one would lead to the new "
            "file. Give it one name, or convert without --merge.");
  }
  std::string folder;
  int error = 0;
  size_t parts = 0;
  if (!rewrite_day_file(day->merged, path.c_str(), layout, files->durable,
                        &day->stream, &folder, &parts, &error)) {
    return day_failure(files, day, "write daily file", error);
  }
  files->report->parts_settled += parts;
  *replaced = true;
  count_rows(files, day, merge.added.size());
  // A day closed and opened again may be written anew twice; it is one file.
  if (files->merging.rewritten.insert(day_key(day)).second) {
    ++files->report->files_rewritten;
  }
  files->merging.changed_folders.insert(folder);
  return true;
}

// Closes a day, checked. A durable run syncs it once, at the end of the
// run, however often the day was closed and opened again meanwhile. A held
// day is written anew first, unless the run has failed already: then the
// file stays as it was.
bool close_day(DailyFiles* files, DayFile* day) {
  if (files->current == day) files->current = nullptr;
  files->open_days.erase(day_key(day));
  const bool rewrites =
      files->report->failure.message.empty() && needs_writing(&day->merged);
  bool replaced = false;
  const bool rewritten = !rewrites || write_held(files, day, &replaced);
  release_merged_day(&day->merged, &files->merging.spare);
  if (files->durable) {
    files->unsynced.insert(daily_path(files, day->names.name));
  }
  note_let_go(files->noting.journal, daily_path(files, day->names.name),
              day->written);
  // The file a new one was renamed over is freed as its last handle closes;
  // nothing was written to it since it was read, and the run goes on.
  if (replaced && day->stream != nullptr) {
    close_later(&files->merging.closer, &day->stream,
                daily_path(files, day->names.name));
  }
  const bool closed = day->stream == nullptr || close_stream(&day->stream) ||
                      day_failure(files, day, "write daily file", last_error());
  unlock_path(&day->path_lock);
  return closed && rewritten;
}

// Closes a day that failed before anything was written to it; the failure
// is already recorded, so the close's own result does not matter.
bool abandon_day(DailyFiles* files, DayFile* day) {
  files->open_days.erase(day_key(day));
  day->stream.reset();
  unlock_path(&day->path_lock);
  release_merged_day(&day->merged, &files->merging.spare);
  return false;
}

// The open day used longest ago, other than keep; null when there is none.
// Only the open days are looked at: a merge has hundreds of slots, and
// walking them all at every day switch cost more than the switch.
DayFile* oldest_open(DailyFiles* files, const DayFile* keep) {
  DayFile* oldest = nullptr;
  for (const auto& open : files->open_days) {
    DayFile* day = open.second;
    if (day == keep) continue;
    if (oldest == nullptr || day->last_used < oldest->last_used) oldest = day;
  }
  return oldest;
}

// The bytes of the files that the open days hold in memory.
size_t held_bytes(const DailyFiles* files) {
  size_t bytes = 0;
  for (const auto& open : files->open_days) {
    bytes += held_bytes(open.second->merged);
  }
  return bytes;
}

// The slot of the day if it is open, else a free slot, closing the days
// used longest ago when none is free or the days held take too much
// memory. Null on failure, which is recorded.
DayFile* find_slot(DailyFiles* files, int32_t year, int32_t day_of_year,
                   bool* is_open) {
  const int64_t key = day_key(year, day_of_year);
  const auto open = files->open_days.find(key);
  *is_open = open != files->open_days.end();
  if (*is_open) return open->second;
  // A merge holds each open day's file in memory: input that goes from day
  // to day keeps one open, reusing its memory. Input that comes back to a
  // day it left interleaves more days than are open: twice as many stay
  // open from then on, as far as the slots and the memory go.
  size_t limit = files->days.size();
  if (merges_some_day(files->merging)) {
    DayMerging& merging = files->merging;
    if (files->opened.count(key) != 0) {
      merging.open_limit = std::min(merging.open_limit * 2, limit);
    }
    limit = merging.open_limit;
  }
  while (!files->open_days.empty() && (files->open_days.size() >= limit ||
                                       held_bytes(files) > MERGE_HELD_BYTES)) {
    if (!close_day(files, oldest_open(files, nullptr))) return nullptr;
  }
  for (DayFile& day : files->days) {
    if (day.stream == nullptr) return &day;
  }
  // No input is known to get here, but a pass that stops must say why, or
  // the run would end as if all was written.
  DayNames names;
  name_day(year, day_of_year, files->profile->serial_text, &names);
  record_refusal(&files->report->failure,
                 "Unable to open daily file " + daily_path(files, names.name) +
                     ": no room among the days held open.");
  return nullptr;
}

// Closes every day but the one being opened, before a wait for a lock.
struct Opening {
  DailyFiles* files;
  const DayFile* slot;
};

bool close_others(void* context) {
  const auto* opening = static_cast<const Opening*>(context);
  DailyFiles* files = opening->files;
  while (DayFile* other = oldest_open(files, opening->slot)) {
    if (!close_day(files, other)) return false;
  }
  return true;
}

// Closes the day used longest ago but the one being opened, when the
// process has no descriptor left for it. False when there is none, or its
// close failed (then recorded).
bool close_oldest(void* context) {
  const auto* opening = static_cast<const Opening*>(context);
  DayFile* spare = oldest_open(opening->files, opening->slot);
  return spare != nullptr && close_day(opening->files, spare);
}

// Before a run that notes its files creates a day's file, it notes it,
// with size 0, together with the days that follow it whose files do not
// exist yet either: a series of days then costs one state save for many.
// The batch grows as it is used up, so that the saves of a long run grow
// with the logarithm of its days.
bool note_new_days(DailyFiles* files, const DayFile* slot) {
  Journal* journal = files->noting.journal;
  if (!notes_files(journal) ||
      has_noted(*journal, daily_path(files, slot->names.name))) {
    return true;
  }
  std::vector<std::string> batch;
  int32_t year = slot->year;
  int32_t day_of_year = slot->day_of_year;
  for (int i = 0; i <= files->noting.days_ahead; ++i) {
    DayNames names;
    name_day(year, day_of_year, files->profile->serial_text, &names);
    std::string path = daily_path(files, names.name);
    const bool known = files->opened.count(day_key(year, day_of_year)) != 0 ||
                       has_noted(*journal, path);
    if (!known && !file_exists(path.c_str())) {
      batch.push_back(std::move(path));
    } else if (i == 0) {
      return true;  // the file exists: it is noted once locked
    }
    if (++day_of_year > days_in_year(year)) {
      if (year == INT32_MAX) break;
      ++year;
      day_of_year = 1;
    }
  }
  int error = 0;
  if (!note_absent(journal, batch, &error)) {
    return day_failure(files, slot, "open daily file", error);
  }
  files->noting.days_ahead =
      std::min(files->noting.days_ahead * 2, MOST_DAYS_AHEAD);
  return true;
}

// Called with the day's lock held: notes the day before the run first
// writes to it, with its size and identity, unless it was noted as new and
// is still empty; a day the run let go of and takes again is noted again
// where another run wrote to it meanwhile.
bool note_day(DailyFiles* files, DayFile* slot) {
  int error = 0;
  return note_taken(files->noting.journal, daily_path(files, slot->names.name),
                    slot->stream.get(), slot->written, &error) ||
         day_failure(files, slot, "open daily file", error);
}

// Called with the day's lock held: finds where the file ends and what must
// come before the first row.
bool start_day(DailyFiles* files, DayFile* slot) {
  if (!file_size(slot->stream.get(), &slot->written)) {
    return day_failure(files, slot, "open daily file", last_error());
  }
  if (slot->written == 0) {
    files->merging.changed_folders.insert(
        files->directory.empty() ? "." : files->directory);
  }
  slot->merging = files->merging.merge ||
                  files->merging.merge_names.count(slot->names.name) != 0;
  int error = 0;
  if (slot->merging &&
      !load_merged_day(&slot->merged, slot->stream.get(), slot->written,
                       &files->merging.spare, layout_of(files, slot), &error)) {
    return day_failure(files, slot, "read daily file", error);
  }
  const int64_t key = day_key(slot);
  // A merge cut short leaves its new contents of the day beside the file;
  // no run may be writing them now that this one holds the day.
  if (files->opened.count(key) == 0) {
    const std::string path = daily_path(files, slot->names.name);
    remove_file(rewrite_temporary(resolved_path(path.c_str()).c_str()).c_str());
  }
  if (slot->written == 0 && files->counted.insert(key).second) {
    ++files->report->files_created;
  }
  slot->uncounted = files->counted.count(key) == 0;
  files->opened.insert(key);
  // A day merged into is its own undo: the rows it holds are not written
  // again.
  if (!slot->merging && !note_day(files, slot)) return false;
  bool ended = true;
  if (!ends_on_line(slot->stream.get(), slot->written, DAILY_FILE, &ended)) {
    return day_failure(files, slot, "open daily file", last_error());
  }
  files->current = slot;
  // A held day's file is written anew, its torn row sorted out by the merge.
  if (slot->merged.held) return true;
  // A file left by a writer that was cut off ends in part of a row.
  if (slot->written != 0 && !ended) ++files->report->rows_ended;
  const std::string lead =
      lead_in(DAILY_FILE, files->profile->header_line, slot->written, ended);
  add_to_buffer(files, lead.data(), lead.size());
  return true;
}

}  // namespace

void start_daily_files(DailyFiles* files, const DailySetup& setup) {
  files->days.clear();
  // A merge leaves half of the process's files for everything else: the
  // input, the reject and state files, and the temporary of a rewrite.
  const size_t merge_days =
      std::max(OPEN_DAYS, std::min(MERGE_OPEN_DAYS, open_file_limit() / 2));
  files->merging.merge = setup.merge;
  files->merging.merge_names = setup.merge_names;
  const bool merges = merges_some_day(files->merging);
  files->days.resize(merges ? merge_days : OPEN_DAYS);
  for (DayFile& day : files->days) {
    day.year = -1;
    day.day_of_year = -1;
    day.merged = MergedDay{};
  }
  files->open_days.clear();
  files->merging.open_limit = 1;
  files->current = nullptr;
  files->profile = setup.profile;
  files->directory = folder_prefix(setup.directory.c_str());
  files->buffer = row_block;
  files->size = 0;
  files->buffered_rows = 0;
  files->clock = 0;
  files->opened.clear();
  files->counted.clear();
  files->merging.rewritten.clear();
  files->noting.journal = setup.journal;
  files->noting.days_ahead = FIRST_DAYS_AHEAD;
  files->unsynced.clear();
  files->merging.changed_folders.clear();
  files->durable = setup.durable;
  files->report = setup.report;
  setup.report->merging = setup.merge;
}

std::string daily_path(const DailyFiles* files, const char* name) {
  return files->directory + name;
}

bool is_current_day(const DailyFiles* files, int32_t year,
                    int32_t day_of_year) {
  const DayFile* day = files->current;
  return day != nullptr && day->year == year && day->day_of_year == day_of_year;
}

bool switch_day(DailyFiles* files, int32_t year, int32_t day_of_year) {
  if (files->current != nullptr && !flush_rows(files)) return false;
  ++files->clock;
  bool is_open = false;
  DayFile* slot = find_slot(files, year, day_of_year, &is_open);
  if (slot == nullptr) return false;
  slot->last_used = files->clock;
  if (is_open) {
    files->current = slot;
    return true;
  }

  name_day(year, day_of_year, files->profile->serial_text, &slot->names);
  slot->year = year;
  slot->day_of_year = day_of_year;
  if (files->opened.count(day_key(slot)) == 0 && !note_new_days(files, slot)) {
    return false;
  }
  const std::string path = daily_path(files, slot->names.name);
  Opening opening{files, slot};
  const LockRelease others{close_others, &opening};
  if (!lock_held_path(path.c_str(), &slot->path_lock, others)) {
    day_failure(files, slot, "open daily file", last_error());
    return abandon_day(files, slot);
  }
  // The lock is held until the close, so that runs sharing a day take turns
  // and exactly one of them finds the file empty and writes the header.
  const LockRelease room{close_oldest, &opening};
  int error = 0;
  if (!open_held_file(path.c_str(), &slot->stream, others, &room, &error)) {
    day_failure(files, slot, "open daily file", error);
    return abandon_day(files, slot);
  }
  if (!start_day(files, slot)) return abandon_day(files, slot);
  files->open_days.emplace(day_key(slot), slot);
  return true;
}

bool write_row(DailyFiles* files, const RawRecord& record) {
  const int32_t value_count = files->profile->value_count;
  const size_t longest = row_size_limit(
      static_cast<size_t>(record.values.end - record.values.begin),
      value_count);
  if (DAILY_BUFFER_SIZE - files->size < longest && !flush_rows(files)) {
    return false;
  }
  const DayFile* day = files->current;
  char* end = format_row(files->buffer + files->size, day->names.date_prefix,
                         day->names.prefix_size, record, value_count);
  files->size = static_cast<size_t>(end - files->buffer);
  ++files->buffered_rows;
  return true;
}

bool merge_row(DailyFiles* files, const RawRecord& record,
               MergeOutcome* outcome) {
  DayFile* day = files->current;
  MergedDay* merged = &day->merged;
  const int64_t time = time_of_day(record.hhmm, record.seconds);
  *outcome = ROW_ADDED;
  // Every row of a day new to the archive takes this path: it costs what a
  // plain run's row costs, and a few comparisons.
  if (appends_in_order(merged, time)) return write_row(files, record);
  const char* end =
      format_row(held_row, day->names.date_prefix, day->names.prefix_size,
                 record, files->profile->value_count);
  const auto size = static_cast<size_t>(end - held_row);
  if (has_rows_to_match(*merged)) {
    if (matches_next(merged, held_row, size, time)) {
      *outcome = ROW_DUPLICATE;
      ++files->report->duplicates;
      return true;
    }
    if (appends_in_order(merged, time)) return write_row(files, record);
  }
  // A row there already changes nothing: the rows after it may still be
  // appended as they come.
  if (!merged->held) {
    int error = 0;
    const DayBytes bytes{day->stream.get(), day->written, files->buffer,
                         files->size};
    if (!look_up_row(merged, bytes, held_row, size, time, outcome, &error)) {
      return day_failure(files, day, "read daily file", error);
    }
    if (*outcome == ROW_ADDED || *outcome == ROW_COMPLETES) {
      // Held from here on, the day is written out whole when it closes.
      if (!flush_rows(files)) return false;
      const DayBytes all_written{day->stream.get(), day->written, nullptr, 0};
      if (!catch_up_day(merged, all_written, &error)) {
        return day_failure(files, day, "read daily file", error);
      }
    }
  }
  if (merged->held || *outcome == ROW_ADDED || *outcome == ROW_COMPLETES) {
    *outcome = hold_row(merged, held_row, size, time);
  }
  if (*outcome == ROW_DUPLICATE) ++files->report->duplicates;
  if (*outcome == ROW_CONFLICT) ++files->report->conflicts;
  if (*outcome == ROW_PART) ++files->report->parts_given;
  return true;
}

bool release_days(DailyFiles* files) {
  bool ok = files->current == nullptr || flush_rows(files);
  for (DayFile& day : files->days) {
    if (day.stream != nullptr) ok = close_day(files, &day) && ok;
  }
  return ok;
}

bool close_daily_files(DailyFiles* files) {
  bool ok = release_days(files);
  std::string unclosed;
  int closing_error = 0;
  if (!finish_closing(&files->merging.closer, &unclosed, &closing_error)) {
    ok = record_failure(&files->report->failure, "write daily file", unclosed,
                        closing_error);
  }
  for (const std::string& path : files->unsynced) {
    int error = 0;
    if (ok && !sync_path(path.c_str(), &error)) {
      ok = record_failure(&files->report->failure, "write daily file", path,
                          error);
    }
  }
  files->unsynced.clear();
  // A merge notes no daily file for an undo, so the names it made are its
  // own to make durable: once for each folder, the run's and those that
  // linked days lead to.
  const bool merges = merges_some_day(files->merging);
  std::string folder;
  int error = 0;
  if (ok && merges && files->durable &&
      !sync_folders(files->merging.changed_folders, &folder, &error)) {
    ok = record_failure(&files->report->failure, "sync directory", folder,
                        error);
  }
  return ok;
}
