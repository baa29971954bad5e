// Day rows: the one reader of a daily file. It tells the header, the rows
// of the day as this program writes them, the lines that are neither and a
// torn last line, and whether the file is as a merge leaves it.
#ifndef FERROW_CONVERTER_DAY_ROWS_H
#define FERROW_CONVERTER_DAY_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// What a day file's bytes are read against: its header, the date that
// starts each of its rows, and the number of values a row has.
struct DayLayout {
  const char* header_line;
  const char* date_prefix;
  size_t prefix_size;
  int32_t value_count;
};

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
  size_t headers = 0;            // lines that are the header, the first too
};

// The time of day that a row's hour, minute and second give, in seconds:
// hours of 24 and more, minutes of 60 and more and negative parts count as
// they read.
inline int64_t time_of_day(int32_t hhmm, int32_t seconds) {
  return int64_t{hhmm / 100} * 3600 + int64_t{hhmm % 100} * 60 + seconds;
}

// Reads the lines of day->text from offset on, after those read before:
// the header, rows of the day as this program writes them, any other line
// as foreign, a last line without LF as torn. in_order says whether the
// file is as a merge writes it: header first, foreign lines only right
// after it and none a fragment of a row, each row after the one before, a
// line end last.
void read_day_rows(DayRows* day, size_t offset, const DayLayout& layout);

// True when the line [begin, end), its LF included, is a row of the day as
// this program writes it; then its time and the size of its timestamp.
bool read_row(const char* begin, const char* end, const DayLayout& layout,
              int64_t* time, uint32_t* stamp);

// The header line with its line end.
std::string header_text(const DayLayout& layout);

inline bool same_bytes(const char* first, size_t first_size, const char* second,
                       size_t second_size) {
  return first_size == second_size &&
         std::memcmp(first, second, first_size) == 0;
}

inline const char* bytes_of(const DayRows& day, const DayLine& line) {
  return day.text.data() + line.offset;
}

// The order of a day's rows: by time, then by their bytes.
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
