// Daily files: one CSV file per calendar day, appended to; the last few days
// stay open, so that input whose days alternate is not slowed by reopening.
#ifndef FERROW_CONVERTER_DAILY_FILE_H
#define FERROW_CONVERTER_DAILY_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "converter/day_merge.h"
#include "converter/file_closer.h"
#include "converter/line_reader.h"
#include "converter/merged_days.h"
#include "converter/platform.h"
#include "converter/profile.h"
#include "converter/raw_record.h"
#include "converter/row_format.h"
#include "converter/run_report.h"
#include "converter/write_policy.h"

// How many daily files may be open, and locked, at once.
constexpr size_t OPEN_DAYS = 4;

// A merge reads a day's whole file when it opens it, so it keeps more days
// open once its input interleaves more: each day is then read about once,
// not once per switch. Held days take memory for their files; past this
// much, the days used longest ago are closed.
constexpr size_t MERGE_OPEN_DAYS = 1024;
constexpr size_t MERGE_HELD_BYTES = size_t{256} << 20;

// One open daily file.
struct DayFile {
  FileHandle stream;   // empty while the slot is free
  PathLock path_lock;  // held from before the file opens until it closes
  int32_t year;
  int32_t day_of_year;
  DayNames names;
  int64_t written;     // the file's size after the last whole write
  uint64_t last_used;  // for choosing which day to close
  MergedDay merged;    // a merge's view of the day
  bool uncounted;      // held rows when opened and has gained none in this run
  bool merging;        // kept in order, one row per timestamp
};

// What --state needs noted of the days, so that a killed run can be
// undone: the run's journal, shared with the reject file, and how many
// days ahead the next new day notes.
struct DayNoting {
  Journal* journal;  // null: nothing noted
  int days_ahead;
};

// A merge's own: which days it merges, how many it keeps open, the memory
// it reuses, the days it wrote anew and where, and the closes of the files
// renamed over.
struct DayMerging {
  bool merge;                         // every day kept in order, one row per
                                      // timestamp
  std::set<std::string> merge_names;  // days merged into, whatever merge says
  size_t open_limit;  // how many days may be open now: one at first,
                      // doubled whenever the input comes back to a day it
                      // left
  std::unique_ptr<DayMerge> spare;  // a merge's memory, for its next day
  std::set<int64_t> rewritten;      // the days a merge wrote anew
  // The folders where a daily file was created or renamed over.
  std::set<std::string> changed_folders;
  FileCloser closer;  // closes the files merges renamed over
};

// What a set of daily files starts with: the writers' options for it.
struct DailySetup {
  const ConverterProfile* profile;
  std::string directory;              // empty: the working directory
  bool merge;                         // every day merged
  std::set<std::string> merge_names;  // and these days, merged into
  Journal* journal;                   // null: nothing noted
  bool durable;                       // every file synced before the end
  RunReport* report;                  // counts and the first failure
};

// The set of daily files of one run: the open days, their locks and the
// rows waiting for them; the noting and the merge each in a record of its
// own. Closing them is checked by close_daily_files; a file an early return
// left open is only released.
struct DailyFiles {
  std::vector<DayFile> days;  // OPEN_DAYS, or MERGE_OPEN_DAYS for a merge
  std::unordered_map<int64_t, DayFile*> open_days;  // by key
  DayFile* current;  // the day the buffered rows belong to; null at first
  const ConverterProfile* profile;
  std::string directory;  // prefix of every path: empty, or ends in '/'
  char* buffer;  // DAILY_BUFFER_SIZE bytes: whole rows waiting to be written
  size_t size;
  uint64_t buffered_rows;
  uint64_t clock;
  std::set<int64_t> opened;        // the days opened so far in this run
  std::set<int64_t> counted;       // those counted as created or appended to
  std::set<std::string> unsynced;  // durable: days closed, to sync at the end
  DayNoting noting;
  DayMerging merging;
  bool durable;  // every file written is synced, once, at the end
  RunReport*
      report;  // counts and the first failure  // counts and the first failure
};

// Room for the longest row that a line can carry.
constexpr size_t DAILY_BUFFER_SIZE =
    row_size_limit(MAX_LINE_SIZE, MAX_VALUE_COUNT);

// Starts with no daily file open, as setup says. The rows collect in the
// module's one buffer, so only one set of daily files may be in use at a
// time.
void start_daily_files(DailyFiles* files, const DailySetup& setup);

// True when some day may be merged: the run merges, or merges into days a
// killed merge wrote anew.
inline bool merges_some_day(const DayMerging& merging) {
  return merging.merge || !merging.merge_names.empty();
}

// The path of a daily file in the run's directory.
std::string daily_path(const DailyFiles* files, const char* name);

// True when rows of the given day go to the current file.
bool is_current_day(const DailyFiles* files, int32_t year, int32_t day_of_year);

// Makes the given day's file current: writes the rows of the day before,
// then opens (creating when absent) and locks the day's file unless it is
// still open. A file that is empty when opened gets the header line; one
// that ends in part of a row gets a line end first, so that no row is ever
// glued to it. The day must lie in its year. False on failure. Kept out of
// the line loop that calls it: inlined there with all it calls, it made one
// function of 600 KB that took the optimiser minutes to link.
[[nodiscard, gnu::noinline]] bool switch_day(DailyFiles* files, int32_t year,
                                             int32_t day_of_year);

// Adds the record's row to the current day. False when writing the rows
// collected before it failed; what that write left half done has then been
// cut away.
[[nodiscard]] bool write_row(DailyFiles* files, const RawRecord& record);

// In a merge, adds the record's row to the current day unless the day holds
// it already; outcome says which. False on failure, as write_row.
[[nodiscard]] bool merge_row(DailyFiles* files, const RawRecord& record,
                             MergeOutcome* outcome);

// Writes what is collected and closes every file, so that the run holds no
// day's lock; the set stays in use. False when any of that fails.
[[nodiscard]] bool release_days(DailyFiles* files);

// Writes what is collected and closes every file; a durable run then syncs
// each file it wrote, once. False when any of that fails; the first failure
// is the one reported.
[[nodiscard]] bool close_daily_files(DailyFiles* files);

#endif
