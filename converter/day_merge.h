// Day merge: one day's rows, those its file held and those a run gives it,
// kept in time order with one row per timestamp and nothing of the file
// lost.
#ifndef FERROW_CONVERTER_DAY_MERGE_H
#define FERROW_CONVERTER_DAY_MERGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "converter/day_rows.h"

// The file's rows and the rows given to it. Rows are ordered by time, then
// by their bytes; the timestamp that makes two rows one is the time of day
// as the row spells it, so that 12:75:00 and 13:15:00 are different rows
// at the same time.
struct DayMerge : DayRows {
  // The text holds the file's bytes, then the rows given; the file's rows
  // are ordered, no two alike.
  std::vector<DayLine> added;  // rows given, not in the file, as given
  bool added_in_order = true;  // each added row comes after the one before
  bool completed = false;      // a row added completes a part of it held
  size_t cursor = 0;           // where the last search in rows ended
  std::unordered_multimap<int64_t, size_t> added_at;  // once out of order
};

// What becomes of a row given. A part is a row whose bytes, line end
// aside, begin another row at its timestamp: what a writer cut off mid-row
// left, with a line end added later.
enum MergeOutcome {
  ROW_ADDED,
  ROW_DUPLICATE,
  ROW_CONFLICT,
  ROW_PART,      // it is a part of a row held: it goes
  ROW_COMPLETES  // rows held are parts of it: it is added, and they go
};

// Reads a day file's bytes: the header, rows of the day as this program
// writes them, any other line kept as foreign. The file's rows end up
// ordered with repeats dropped; in_order says whether the file was already
// so: header first, foreign lines only right after it, each row after the
// one before, a line end last. Lines ending in LF alone are held with CR
// LF, as the file is written anew.
void load_day(DayMerge* merge, std::string text, const DayLayout& layout);

// Reads what was appended to the file since it was read, before any row
// was offered: the rest of the file is read as load_day reads a file.
void extend_day(DayMerge* merge, const char* more, size_t size,
                const DayLayout& layout);

// The time of the file's last row when the file is in order; INT64_MIN when
// it holds no row.
int64_t last_row_time(const DayMerge& merge);

// What a row held makes of a new one at the same time: the same bytes are
// a duplicate; a part of one or the other, ROW_PART or ROW_COMPLETES; the
// same timestamp with other values, a conflict.
MergeOutcome compare_row(const char* held, size_t held_size, const char* row,
                         size_t size);

// What the rows held make of a row of the day, line end included, at the
// given time of day; ROW_ADDED when none is the same row or timestamp.
MergeOutcome find_row(DayMerge* merge, const char* row, size_t size,
                      int64_t time);

// Offers a row: found as find_row finds it, or else added. A row equal to
// one held is a duplicate; a part of a held row goes; one that held rows
// are parts of is added, and they go; one with the timestamp of a held row
// but other values is a conflict, and the held row stays.
MergeOutcome offer_row(DayMerge* merge, const char* row, size_t size,
                       int64_t time);

// True when the file must be written anew: it was not in order, or rows
// were added.
bool needs_rewrite(const DayMerge& merge);

// True when the file has its header, is in order, every added row comes
// after its last, none completes a part held and none of its foreign lines
// begins one: then appending the added rows, as added_text gives them, is
// the merge.
bool only_appends(const DayMerge& merge, const DayLayout& layout);

// The added rows in order, for a merge that only appends.
std::string added_text(const DayMerge& merge);

// The day's file as a merge writes it: the header (after its byte-order
// mark, where the file began with one), the foreign lines in the order
// they stood (a header repeated further down is dropped), then every row
// in order. A foreign line or torn last line that begins the header or a
// row written whole, and is not all of it, goes: it is what a writer cut
// off mid-row left; so does a row that is a part of another. A torn line
// that stays gets a line end, unless that would make it a row: then it
// stays last, as it stood. The text is given as pieces of the merge's
// text, to be written one after another: copying a day of one-second rows
// into one string would cost as much as writing it. Returns how many lines
// went as parts.
size_t merged_text(const DayMerge& merge, const DayLayout& layout,
                   std::vector<std::string_view>* out);

#endif
