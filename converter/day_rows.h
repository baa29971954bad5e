// Day rows: a daily file's lines held for the merge and the report, told
// apart by the row format's rules: the header, the rows of the day, the
// lines that are neither and a torn last line, and whether the file is as
// a merge leaves it.
#ifndef FERROW_CONVERTER_DAY_ROWS_H
#define FERROW_CONVERTER_DAY_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converter/row_format.h"

// A line of a day file, held in DayRows::text.
struct DayLine {
  int64_t time;   // seconds into the day that its hour, minute, second give
  size_t offset;  // where its bytes start; its line end is included
  uint32_t size;
  uint32_t stamp;  // its bytes up to the comma after the time of day
};

// A day file's lines, as they stand.
struct DayRows {
  std::string text;              // the file's bytes (a merge adds after them)
  size_t file_size = 0;          // how many of them were read
  std::vector<DayLine> rows;     // rows of the day, in the file's order
  std::vector<DayLine> foreign;  // lines not rows of this day, as they stood
  DayLine torn = {};             // a last line without line end; size 0: none
  bool in_order = true;          // the file is as a merge writes it
  bool headed = false;           // its first line is the header
  bool marked = false;           // a byte-order mark begins its header
  bool lone_line_ends = false;   // a line of it ends in LF alone
};

// Reads the lines of day->text from offset on, after those read before:
// the header, rows of the day as this program writes them, any other line
// as foreign, a last line without LF as torn. A line may end in LF alone,
// as an editor saves it, and the header may begin with a byte-order mark:
// both are read as what they are. in_order says whether the file is as a
// merge writes it: header first, foreign lines only right after it and
// none a fragment of a row, each row after the one before and none a part
// of the next, every line end CR LF, a line end last.
void read_day_rows(DayRows* day, size_t offset, const DayLayout& layout);

// Bytes past the end of each line DayFileLines hands out that may be read,
// by readers that take a word at a time; what they hold is no part of the
// line.
constexpr size_t LINE_SLACK = 64;

// A day file read a block at a time, for a reader that needs each line only
// while it reads it: the bytes pass through a block that stays in the
// processor's cache, where a whole day's text would not.
struct DayFileLines {
  std::FILE* stream = nullptr;
  std::string buffer;  // a block, more for a longer line, then LINE_SLACK;
                       // kept across files
  size_t head = 0;     // first byte not yet handed out
  size_t tail = 0;     // one past the last byte read
  uint64_t left = 0;   // bytes still to be read
  bool at_end = false;
  int error = 0;  // why reading failed; 0: it did not
};

// Starts reading stream where it stands, for at most limit bytes.
void start_day_file_lines(DayFileLines* lines, std::FILE* stream,
                          uint64_t limit);

// A line of a day file as DayFileLines hands it out: its bytes, valid
// until the next line is asked for, and what kind_of_line says of it.
struct DayFileLine {
  const char* begin;
  const char* end;  // one past its LF; a last line may have none
  DayLineKind kind;
  int64_t time;  // a row's
  uint32_t stamp;
};

// The next line; false at the end, or when reading failed (error set).
// header is header_text(layout).
bool next_day_file_line(DayFileLines* lines, const DayLayout& layout,
                        const std::string& header, DayFileLine* line);

inline const char* bytes_of(const DayRows& day, const DayLine& line) {
  return day.text.data() + line.offset;
}

// True when part, a row's bytes without its line end, is a proper
// beginning of whole's: what a writer cut off mid-row left of it, which a
// later line end made a row of its own. Such a row is part of the whole
// and goes where both stand.
inline bool is_part_of(std::string_view part, std::string_view whole) {
  return part.size() < whole.size() && whole.compare(0, part.size(), part) == 0;
}

// A line of the day's text without its line end.
inline std::string_view body_of(const DayRows& day, const DayLine& line) {
  const char* const bytes = bytes_of(day, line);
  return line_body(bytes, bytes + line.size);
}

// True when two rows of the day are at one time and one is a part of the
// other.
inline bool are_parts(const DayRows& day, const DayLine& first,
                      const DayLine& second) {
  if (first.time != second.time) return false;
  const std::string_view one = body_of(day, first);
  const std::string_view other = body_of(day, second);
  return is_part_of(one, other) || is_part_of(other, one);
}

// The order of a day's rows: by time, then by their bytes.
inline bool comes_before(int64_t first_time, std::string_view first,
                         int64_t second_time, std::string_view second) {
  return first_time != second_time ? first_time < second_time : first < second;
}

bool comes_before(const DayRows& day, const DayLine& first,
                  const DayLine& second);

// The day's rows and more, in the order of their bytes: the rows a line
// begins are then side by side.
std::vector<std::string_view> rows_by_bytes(const DayRows& day,
                                            const std::vector<DayLine>& more);

// True when the line begins the header or one of rows (by bytes) but is
// not all of it: what a writer cut off mid-row leaves, whether it still
// ends the file or a later write put the line end of rows after it. The
// whole row or header holds every byte of it. A line with another line
// end was not written so.
bool is_fragment(const DayRows& day, const DayLine& line,
                 const std::vector<std::string_view>& rows,
                 const std::string& header);

// True when a foreign or torn line is a fragment, as is_fragment says, of
// the header or of a row of the day or of more.
bool has_fragment(const DayRows& day, const std::vector<DayLine>& more,
                  const std::string& header);

#endif
