// Merged days: what a merge knows of one open day's file, how it finds a
// row there, and how it writes the day anew when it closes.
#ifndef FERROW_CONVERTER_MERGED_DAYS_H
#define FERROW_CONVERTER_MERGED_DAYS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converter/day_merge.h"
#include "converter/day_rows.h"
#include "converter/platform.h"

// A merge's view of an open day: the file as read once locked. While the
// file is in order and each new row comes after its last, rows are
// appended and nothing is kept of them; a row that does not is looked up
// in the file, what was appended since it was read read back first, and
// from the first such row that the file lacks, rows are held and the day is
// written anew when it closes.
//
// A file that begins with the header and ends on a line end is read but not
// taken apart at first: while the rows given are the file's own, one after
// the other, each is matched where the last ended, which costs no more than
// comparing its bytes; a few of the file's rows in between may be passed
// over, and are then found when given later. The first row that is not, and
// anything else that needs the file's rows, reads the file's lines as
// load_day does.
struct MergedDay {
  std::unique_ptr<DayMerge> merge;  // null while the day is not read
  bool held = false;
  int64_t last_time = 0;     // of the last row in the file, while not held
  bool unread = false;       // the file's lines are not read yet
  size_t matched = 0;        // the header and the rows passed so far, in order
  DayLine last_passed = {};  // the last of them, once there is one
  std::vector<DayLine> passed;  // those of them not given, in order
  DayLayout layout = {};        // for the lines once they are read
};

// The bytes of an open day: its file up to written, then the rows waiting
// to be written after them.
struct DayBytes {
  std::FILE* stream;
  int64_t written;
  const char* waiting;
  size_t waiting_size;
};

// Reads the day's whole file, up to written, into the memory of spare, a
// day released before, when there is one. A day whose file is out of order
// or holds lines that are not rows is held from the start: a row given may
// complete one of them. The stream is left at written. False, with the
// error, when the read fails.
bool load_merged_day(MergedDay* day, std::FILE* stream, int64_t written,
                     std::unique_ptr<DayMerge>* spare, const DayLayout& layout,
                     int* error);

// True while the file's lines are not read and some of its rows were not
// given yet.
inline bool has_rows_to_match(const MergedDay& day) {
  return day.unread && day.matched != day.merge->file_size;
}

// True when the row is the file's next row after those passed so far, in
// the file as read, or one passed over: a duplicate, found without reading
// the file's lines. When it is not, the file's lines are read, as whatever
// the row is next needs them.
bool matches_next(MergedDay* day, const char* row, size_t size, int64_t time);

// True when a row at time may simply be appended: the day is not held, each
// of the file's rows was given or its lines are read, and the row comes
// after the last. The path of every row of a day new to the archive, so it
// costs a few comparisons.
inline bool appends_in_order(MergedDay* day, int64_t time) {
  if (day->held || time <= day->last_time || has_rows_to_match(*day)) {
    return false;
  }
  day->last_time = time;
  return true;
}

// The three below are the merge's slow paths, kept out of the line loop as
// switch_day is.
//
// What the rows of a day that is not held make of a row that does not come
// after its last. When the row comes after every row the merge holds, one
// appended since may be the row: the last few rows waiting are looked at,
// and when they do not settle it, the rows appended since are read into
// the merge, from the file and from the rows waiting. False, with the
// error, when reading the file fails.
[[gnu::noinline]] bool look_up_row(MergedDay* day, const DayBytes& bytes,
                                   const char* row, size_t size, int64_t time,
                                   MergeOutcome* outcome, int* error);

// Brings the merge up to the day's bytes before the day is held: what was
// appended since the merge last read is read into it. False, with the
// error, when reading the file fails.
[[gnu::noinline]] bool catch_up_day(MergedDay* day, const DayBytes& bytes,
                                    int* error);

// Holds the day and offers the row to its merge.
[[gnu::noinline]] MergeOutcome hold_row(MergedDay* day, const char* row,
                                        size_t size, int64_t time);

// The bytes of the file that the day holds in memory.
size_t held_bytes(const MergedDay& day);

// True when the held day must be written out as it closes: a file whose
// lines are not read yet is read now, unless its rows were all given.
bool needs_writing(MergedDay* day);

// Writes a held day anew beside its file and renames it over, the day's
// lock still held, so that no run sees half of it; a run that waited for
// the lock finds the name on another file and opens that. Where an open
// file cannot be renamed over, the stream is closed first. folder: where
// the name now leads; parts: the lines that went as parts of rows. False,
// with the error, on failure.
bool rewrite_day_file(const MergedDay& day, const char* path,
                      const DayLayout& layout, bool durable, FileHandle* stream,
                      std::string* folder, size_t* parts, int* error);

// Forgets the day, handing its memory to spare for the next day read: a day
// of one-second rows is megabytes.
void release_merged_day(MergedDay* day, std::unique_ptr<DayMerge>* spare);

#endif
