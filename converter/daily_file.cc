// Daily files: one CSV file per calendar day, appended to; the last few days
// stay open, so that input whose days alternate is not slowed by reopening.
#include "converter/daily_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/calendar.h"
#include "converter/file_end.h"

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

bool day_failure(DailyFiles* files, const DayFile* day, const char* action,
                 int error) {
  return record_failure(&files->report->failure, action,
                        daily_path(files, day->names.name), error);
}

void add_to_buffer(DailyFiles* files, const char* text, size_t size) {
  std::memcpy(files->buffer + files->size, text, size);
  files->size += size;
}

// Writes the collected rows in one piece. Should the write fail part-way,
// the file is cut back to its last whole row, so that it never ends in half
// a row and a later run appends to sound data.
bool flush_rows(DailyFiles* files) {
  DayFile* day = files->current;
  const size_t wanted = files->size;
  if (wanted == 0) return true;
  files->size = 0;
  clear_error();
  if (std::fwrite(files->buffer, 1, wanted, day->stream.get()) == wanted) {
    // Large blocks of durable files go to disk while the conversion goes
    // on, so that the sync at the end waits for little; for the few rows
    // of a day visited in passing, starting writeback costs more than it
    // saves.
    if (files->policy.durable && wanted >= EARLY_WRITEBACK_SIZE) {
      start_sync(day->stream.get());
    }
    mark_change(files->policy, day->stream.get());
    day->written += static_cast<int64_t>(wanted);
    files->report->rows_written += files->buffered_rows;
    files->buffered_rows = 0;
    return true;
  }
  const int error = last_error();
  files->buffered_rows = 0;
  truncate_file(day->stream.get(), day->written);
  mark_change(files->policy, day->stream.get());
  return day_failure(files, day, "write daily file", error);
}

// Closes a day, checked. A durable run syncs it once, at the end of the
// run, however often the day was closed and opened again meanwhile.
bool close_day(DailyFiles* files, DayFile* day) {
  if (files->current == day) files->current = nullptr;
  if (files->policy.durable) {
    files->unsynced.insert(daily_path(files, day->names.name));
  }
  return close_stream(&day->stream) ||
         day_failure(files, day, "write daily file", last_error());
}

// Closes a day that failed before anything was written to it; the failure
// is already recorded, so the close's own result does not matter.
bool abandon_day(DayFile* day) {
  day->stream.reset();
  return false;
}

// The open day used longest ago, other than keep; null when there is none.
DayFile* oldest_open(DailyFiles* files, const DayFile* keep) {
  DayFile* oldest = nullptr;
  for (DayFile& day : files->days) {
    if (day.stream == nullptr || &day == keep) continue;
    if (oldest == nullptr || day.last_used < oldest->last_used) oldest = &day;
  }
  return oldest;
}

// The slot of the day if it is open, else a free slot, closing the day used
// longest ago when none is free. Null on failure.
DayFile* find_slot(DailyFiles* files, int32_t year, int32_t day_of_year,
                   bool* is_open) {
  DayFile* free_slot = nullptr;
  for (DayFile& day : files->days) {
    if (day.stream != nullptr && day.year == year &&
        day.day_of_year == day_of_year) {
      *is_open = true;
      return &day;
    }
    if (day.stream == nullptr && free_slot == nullptr) free_slot = &day;
  }
  *is_open = false;
  if (free_slot != nullptr) return free_slot;
  DayFile* oldest = oldest_open(files, nullptr);
  return close_day(files, oldest) ? oldest : nullptr;
}

// Opens the day's file into the slot, closing other days when the process
// has no descriptor left for it.
bool open_day(DailyFiles* files, DayFile* slot) {
  const std::string path = daily_path(files, slot->names.name);
  for (;;) {
    slot->stream = open_for_appending(path.c_str());
    if (slot->stream != nullptr) return true;
    const int error = last_error();
    DayFile* spare = oldest_open(files, slot);
    if (!is_open_limit_error(error) || spare == nullptr) {
      return day_failure(files, slot, "open daily file", error);
    }
    if (!close_day(files, spare)) return false;
  }
}

// Takes the day's lock. Only a process that holds no other lock may wait
// for one, so that runs sharing days can never wait on each other in a
// circle.
bool lock_day(DailyFiles* files, DayFile* slot) {
  if (try_lock_file(slot->stream.get())) return true;
  while (DayFile* other = oldest_open(files, slot)) {
    if (!close_day(files, other)) return false;
  }
  return lock_file(slot->stream.get()) ||
         day_failure(files, slot, "open daily file", last_error());
}

// Before a run that notes its files creates a day's file, it notes it,
// with size 0, together with the days that follow it whose files do not
// exist yet either: a series of days then costs one state save for many.
// The batch grows as it is used up, so that the saves of a long run grow
// with the logarithm of its days. noted: the day itself was noted.
bool note_new_days(DailyFiles* files, const DayFile* slot, bool* noted) {
  const int64_t key = day_key(slot);
  *noted = files->noted_absent.count(key) != 0;
  if (files->policy.note == nullptr || *noted) return true;
  std::vector<NotedFile> batch;
  std::vector<int64_t> keys;
  int32_t year = slot->year;
  int32_t day_of_year = slot->day_of_year;
  for (int i = 0; i <= files->days_ahead; ++i) {
    DayNames names;
    name_day(year, day_of_year, files->profile->serial_text, &names);
    const std::string path = daily_path(files, names.name);
    const int64_t next = day_key(year, day_of_year);
    const bool known =
        files->opened.count(next) != 0 || files->noted_absent.count(next) != 0;
    if (!known && !file_exists(path.c_str())) {
      batch.push_back(NotedFile{path, 0});
      keys.push_back(next);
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
  if (!note_first_writes(files->policy, batch, &error)) {
    return day_failure(files, slot, "open daily file", error);
  }
  files->noted_absent.insert(keys.begin(), keys.end());
  files->days_ahead = std::min(files->days_ahead * 2, MOST_DAYS_AHEAD);
  *noted = true;
  return true;
}

// Called with the day's lock held: finds where the file ends and what must
// come before the first row. noted: the file was noted as new before it was
// created.
bool start_day(DailyFiles* files, DayFile* slot, bool noted) {
  if (!file_size(slot->stream.get(), &slot->written)) {
    return day_failure(files, slot, "open daily file", last_error());
  }
  if (files->opened.insert(day_key(slot)).second) {
    ++(slot->written == 0 ? files->report->files_created
                          : files->report->files_appended);
    int error = 0;
    if ((!noted || slot->written != 0) &&
        !note_first_write(files->policy, daily_path(files, slot->names.name),
                          slot->written, &error)) {
      return day_failure(files, slot, "open daily file", error);
    }
  }
  bool ended = true;
  if (!ends_on_line(slot->stream.get(), slot->written, &ended)) {
    return day_failure(files, slot, "open daily file", last_error());
  }
  files->current = slot;
  // A file left by a writer that was cut off ends in part of a row.
  if (slot->written != 0 && !ended) ++files->report->rows_ended;
  const std::string lead =
      lead_in(DAILY_FILE, files->profile->header_line, slot->written, ended);
  add_to_buffer(files, lead.data(), lead.size());
  return true;
}

}  // namespace

void start_daily_files(DailyFiles* files, const ConverterProfile& profile,
                       const std::string& directory, const WritePolicy& policy,
                       RunReport* report) {
  for (DayFile& day : files->days) {
    day.stream.reset();
    day.year = -1;
    day.day_of_year = -1;
  }
  files->current = nullptr;
  files->profile = &profile;
  files->directory = folder_prefix(directory.c_str());
  files->buffer = row_block;
  files->size = 0;
  files->buffered_rows = 0;
  files->clock = 0;
  files->opened.clear();
  files->noted_absent.clear();
  files->days_ahead = FIRST_DAYS_AHEAD;
  files->unsynced.clear();
  files->policy = policy;
  files->report = report;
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
  bool noted = false;
  if (files->opened.count(day_key(slot)) == 0 &&
      !note_new_days(files, slot, &noted)) {
    return false;
  }
  const std::string path = daily_path(files, slot->names.name);
  for (;;) {
    if (!open_day(files, slot)) return false;
    // Rows are collected in whole-row blocks here; the stream adds no copy.
    std::setvbuf(slot->stream.get(), nullptr, _IONBF, 0);
    // The lock is held until the close, so that runs sharing a day take
    // turns and exactly one of them finds the file empty and writes the
    // header.
    if (!lock_day(files, slot)) return abandon_day(slot);
    // A run that undid its rows may have removed the file while this one
    // waited: then the name is opened again.
    if (names_stream(path.c_str(), slot->stream.get())) break;
    slot->stream.reset();
  }
  if (!start_day(files, slot, noted)) return abandon_day(slot);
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

bool release_days(DailyFiles* files) {
  bool ok = files->current == nullptr || flush_rows(files);
  for (DayFile& day : files->days) {
    if (day.stream != nullptr) ok = close_day(files, &day) && ok;
  }
  return ok;
}

bool close_daily_files(DailyFiles* files) {
  bool ok = release_days(files);
  for (const std::string& path : files->unsynced) {
    int error = 0;
    if (ok && !sync_path(path.c_str(), &error)) {
      ok = record_failure(&files->report->failure, "write daily file", path,
                          error);
    }
  }
  files->unsynced.clear();
  return ok;
}
