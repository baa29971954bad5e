// Row format: the daily file's codec, every byte rule of a daily file and
// of the reject file in one place: the name, formatted and parsed; the
// header and the rows, written and read back; the kind of a line and what
// a writer cut off mid-row leaves. The writers, the merge, the recovery and
// the report all go through it. The texts written once per row are
// formatted without the C library.
#ifndef FERROW_CONVERTER_ROW_FORMAT_H
#define FERROW_CONVERTER_ROW_FORMAT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "converter/raw_record.h"

// A daily file's name: the date, then the instrument's serial.
constexpr char DAILY_NAME_PATTERN[] = "%04d-%02d-%02d_ZORL_Raw_Data_SN%s.csv";

// A date as an option gives it, "YYYY-MM-DD": years of four digits.
constexpr size_t DATE_TEXT_SIZE = 10;

// Room for a daily file's name, terminator included.
constexpr size_t FILE_NAME_SIZE = 80;

// Room for "YYYY-MM-DD " of any 32-bit year, terminator included.
constexpr size_t DATE_PREFIX_SIZE = 24;

// The most that format_time writes: three 32-bit fields with signs.
constexpr size_t TIME_TEXT_MAX = 3 * 11 + 2;

// The daily file's name for a date and serial, terminated. Returns its
// length.
size_t format_file_name(char* out, int32_t year, int32_t month, int32_t day,
                        const char* serial_text);

// What follows the date in every daily file name of a serial:
// "_ZORL_Raw_Data_SN<serial>.csv".
std::string daily_name_tail(const char* serial_text);

// The day, in days from 1970-01-01, whose daily file of the serial has this
// name: the date as DAILY_NAME_PATTERN writes it (the year in four digits,
// or in more without a leading zero), then daily_name_tail, compared as
// the file system compares names. False for any other name.
bool parse_daily_name(const char* name, const char* serial_text,
                      int64_t* number);

// "YYYY-MM-DD " (the blank included), terminated. Returns its length.
size_t format_date_prefix(char* out, int32_t year, int32_t month, int32_t day);

// A day's daily file name and the date that starts each of its rows.
struct DayNames {
  char name[FILE_NAME_SIZE];
  char date_prefix[DATE_PREFIX_SIZE];
  size_t prefix_size;
};

// The names of a day of the year, which must lie in its year.
void name_day(int32_t year, int32_t day_of_year, const char* serial_text,
              DayNames* names);

// value as printf's "%0<width>d" writes it: zero-filled to width, sign
// counted in the width, wider values in full. Returns one past the last byte.
char* format_padded(char* out, int32_t value, int32_t width);

// "HH:MM:SS", each part as format_padded with width 2. Returns one past the
// last byte; nothing is terminated.
char* format_time(char* out, int32_t hour, int32_t minute, int32_t second);

// The time of day that a row's hour, minute and second give, in seconds:
// hours of 24 and more, minutes of 60 and more and negative parts count as
// they read.
inline int64_t seconds_of_day(int32_t hour, int32_t minute, int32_t second) {
  return int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

// The same for a record's HHMM and seconds, whose row writes them so.
inline int64_t time_of_day(int32_t hhmm, int32_t seconds) {
  return seconds_of_day(hhmm / 100, hhmm % 100, seconds);
}

// A row's bytes up to the comma that ends its timestamp: all of them when
// it has none.
inline size_t stamp_size(const char* row, size_t size) {
  const void* comma = std::memchr(row, ',', size);
  return comma == nullptr
             ? size
             : static_cast<size_t>(static_cast<const char*>(comma) - row);
}

// The line end of every line of a daily file.
constexpr char ROW_END[] = "\r\n";
constexpr size_t ROW_END_SIZE = 2;

// The mark a spreadsheet's "UTF-8" export or an editor puts before a
// file's first line: a daily file may begin with it, as part of its header
// line, and an input, before its first record.
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr size_t BYTE_ORDER_MARK_SIZE = 3;

// True when the bytes [begin, end) begin with BYTE_ORDER_MARK.
inline bool begins_with_mark(const char* begin, const char* end) {
  return static_cast<size_t>(end - begin) >= BYTE_ORDER_MARK_SIZE &&
         std::memcmp(begin, BYTE_ORDER_MARK, BYTE_ORDER_MARK_SIZE) == 0;
}

// The files a run appends lines to.
enum FileKind { DAILY_FILE, REJECT_FILE };

// True when a file of the kind whose last byte is last ends on a finished
// line: LF, or in the reject file, whose lines are the input's, a CR alone
// too.
inline bool ends_line(FileKind kind, char last) {
  return last == '\n' || (kind == REJECT_FILE && last == '\r');
}

// The bytes that go before the first line a run appends to a file that
// holds size bytes: the header line and its line end when a daily file is
// empty; a line end of the file's kind when its last line was cut off
// (ended false), so that nothing is glued to it; otherwise none.
std::string lead_in(FileKind kind, const char* header_line, int64_t size,
                    bool ended);

// The line end of the reject file: a kept line has the one it had as it
// stood, or this one when it had none (the input's last line).
constexpr char KEPT_LINE_END[] = "\n";

// True when the line, as it stood, has no line end (LF, or a CR alone as
// old systems end lines): the input's last line. The reject file keeps it
// with KEPT_LINE_END added, by the same test it applies to its own end.
inline bool lacks_line_end(FieldText raw) {
  return raw.begin == raw.end || !ends_line(REJECT_FILE, raw.end[-1]);
}

// What the reject file adds after a kept line: nothing, or KEPT_LINE_END.
inline const char* kept_line_end(FieldText raw) {
  return lacks_line_end(raw) ? KEPT_LINE_END : "";
}

// The most that format_row writes for a record whose values span
// values_size bytes.
constexpr size_t row_size_limit(size_t values_size, int32_t value_count) {
  return DATE_PREFIX_SIZE + TIME_TEXT_MAX + 1 + values_size +
         static_cast<size_t>(value_count) + ROW_END_SIZE;
}

// The record's row: the date prefix (DATE_PREFIX_SIZE bytes are read, its
// first prefix_size count), time of day, value_count values with empty
// fields for the missing ones, line end. Returns one past the last byte.
char* format_row(char* out, const char* date_prefix, size_t prefix_size,
                 const RawRecord& record, int32_t value_count);

// The daily file's lines, as read back.

// What a day file's bytes are read against: its header, the date that
// starts each of its rows, and the number of values a row has.
struct DayLayout {
  const char* header_line;
  const char* date_prefix;
  size_t prefix_size;
  int32_t value_count;
};

inline bool same_bytes(const char* first, size_t first_size, const char* second,
                       size_t second_size) {
  return first_size == second_size &&
         std::memcmp(first, second, first_size) == 0;
}

// A line's bytes without its line end, CR LF or LF alone.
inline std::string_view line_body(const char* begin, const char* end) {
  if (end != begin && end[-1] == '\n') {
    --end;
    if (end != begin && end[-1] == '\r') --end;
  }
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// Where the row that begins at begin ends, one past its LF, when the bytes
// from begin are a row of the day as this program writes it, or as an
// editor saves it with LF alone, and its LF comes before stop; then its
// time and the size of its timestamp. Null when they are not, or not
// before stop.
const char* row_end(const char* begin, const char* stop,
                    const DayLayout& layout, int64_t* time, uint32_t* stamp);

// Where the line of text that begins at at ends: one past its LF, or at
// the text's end for an unended last line.
inline size_t line_end_from(std::string_view text, size_t at) {
  return std::min(text.find('\n', at), text.size() - 1) + 1;
}

// What a line that a writer cut off mid-row keeps of the whole line: once
// a later write ended it, the line without its ROW_END; as a file's last
// line, unended, all of it. False for a line ended otherwise, or empty.
inline bool cut_off_part(std::string_view line, std::string_view* part) {
  if (!line.empty() && line.back() == '\n') {
    const std::string_view end(ROW_END, ROW_END_SIZE);
    if (line.size() <= end.size() ||
        line.compare(line.size() - end.size(), end.size(), end) != 0) {
      return false;
    }
    line.remove_suffix(end.size());
  }
  *part = line;
  return !line.empty();
}

// True when part is a proper beginning of whole.
inline bool begins_properly(std::string_view whole, std::string_view part) {
  return whole.size() > part.size() && whole.substr(0, part.size()) == part;
}

// True when part is a proper beginning of one of the lines, sorted by
// their bytes (strings or views of them): the whole line that a cut-off
// line was part of.
template <typename SortedLines>
bool begins_one_of(const SortedLines& sorted, std::string_view part) {
  // The lines that begin with part stand together from the first not
  // before it; part itself, if there, is the first of them.
  for (auto at = std::lower_bound(sorted.begin(), sorted.end(), part);
       at != sorted.end() &&
       std::string_view(*at).substr(0, part.size()) == part;
       ++at) {
    if (begins_properly(*at, part)) return true;
  }
  return false;
}

// The header line with its line end.
std::string header_text(const DayLayout& layout);

// What a line of a day file is. A last line without LF is neither the
// header nor a row: both end with one.
enum DayLineKind { DAY_HEADER, DAY_ROW, DAY_OTHER };

// The kind of the line [begin, end), its LF included; for a row, its time
// and the size of its timestamp. header is header_text(layout). The header
// may end in LF alone and begin with a byte-order mark.
DayLineKind kind_of_line(const char* begin, const char* end,
                         const DayLayout& layout, const std::string& header,
                         int64_t* time, uint32_t* stamp);

#endif
