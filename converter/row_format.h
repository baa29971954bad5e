// Row format: every byte rule of a daily file and of the reject file, in
// one place for the writers and for the recovery that compares against
// them; the texts written once per row are formatted without the C library.
#ifndef FERROW_CONVERTER_ROW_FORMAT_H
#define FERROW_CONVERTER_ROW_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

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

// The bytes that go before the first line a run appends to a file that
// holds size bytes: the header line and its line end when a daily file is
// empty; a line end of the file's kind when its last line was cut off
// (ended false), so that nothing is glued to it; otherwise none.
std::string lead_in(FileKind kind, const char* header_line, int64_t size,
                    bool ended);

// The line end of the reject file: a kept line has the one it had as it
// stood, or this one when it had none (the input's last line).
constexpr char KEPT_LINE_END[] = "\n";

// True when the line, as it stood, has no LF: the input's last line. The
// reject file keeps it with KEPT_LINE_END added.
inline bool lacks_line_end(FieldText raw) {
  return raw.begin == raw.end || raw.end[-1] != '\n';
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

#endif
