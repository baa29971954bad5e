// Row format: the texts of a daily file, formatted without the C library
// where they are written once per row.
#include "converter/row_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "converter/byte_scan.h"
#include "converter/calendar.h"
#include "converter/platform.h"

namespace {

// "00" to "99" back to back: one copy per part of a time of day.
struct TwoDigits {
  // Two bytes per value and no terminator, so the digits of v start at offset 2 * v.
  char text[200];
};

// Built at compile time: for i = 47 the loop sets text[94] to '4' and text[95] to '7'.
constexpr TwoDigits make_two_digits() {
  TwoDigits table{};
  for (size_t i = 0; i < 100; ++i) {
    table.text[2 * i] = static_cast<char>('0' + i / 10);
    table.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}

constexpr TwoDigits TWO_DIGITS = make_two_digits();

// The range the table covers; format_time takes the table path only when all three parts pass.
bool is_two_digit(int32_t value) { return value >= 0 && value <= 99; }

// The value must be 0 to 99, or the copy reads past the table; the two bytes are not terminated.
char* put_two_digits(char* out, int32_t value) {
  std::memcpy(out, TWO_DIGITS.text + 2 * static_cast<size_t>(value), 2);
  return out + 2;
}

}  // namespace

// Returns snprintf's count, or 0 when snprintf reports an error.
size_t format_file_name(char* out, int32_t year, int32_t month, int32_t day,
                        const char* serial_text) {
  const int length = std::snprintf(
      out, FILE_NAME_SIZE, DAILY_NAME_PATTERN, static_cast<int>(year),
      static_cast<int>(month), static_cast<int>(day), serial_text);
  return length < 0 ? 0 : static_cast<size_t>(length);
}

// The date 2000-01-01 fills exactly DATE_TEXT_SIZE bytes under the pattern, so what follows it is
// the part every name of the serial shares.
std::string daily_name_tail(const char* serial_text) {
  char name[FILE_NAME_SIZE];
  format_file_name(name, 2000, 1, 1, serial_text);
  return name + DATE_TEXT_SIZE;
}

// Reads the name back in the order the pattern writes it: year digits, "-MM", "-DD", then the
// tail.
bool parse_daily_name(const char* name, const char* serial_text,
                      int64_t* number) {
  const char* at = name;
  int64_t year = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    year = year * 10 + (*at - '0');
    // Stops as soon as the year passes INT32_MAX, so a long run of digits cannot overflow the
    // 64-bit sum.
    if (year > INT32_MAX) return false;
  }
  const auto digits = at - name;
  // %04d writes at least four digits and never pads a wider year, so "02024" is refused and each
  // date has one spelling.
  if (digits < 4 || (digits > 4 && name[0] == '0')) return false;
  int32_t parts[2] = {0, 0};
  // Month, then day: each must be "-" and two digits, so "2024-03-07_..." gives {3, 7} and leaves
  // at on the underscore.
  for (int32_t& part : parts) {
    if (at[0] != '-' || at[1] < '0' || at[1] > '9' || at[2] < '0' ||
        at[2] > '9') {
      return false;
    }
    part = (at[1] - '0') * 10 + (at[2] - '0');
    at += 3;
  }
  const auto year_number = static_cast<int32_t>(year);
  // Checked only after parsing, so that impossible dates such as month 13 are refused and the rest
  // must match the serial's tail.
  if (!is_date(year_number, parts[0], parts[1]) ||
      !same_name(at, daily_name_tail(serial_text).c_str())) {
    return false;
  }
  *number = day_number(year_number, parts[0], parts[1]);
  return true;
}

// Same count handling as format_file_name; DATE_PREFIX_SIZE leaves room for any 32-bit year and
// the blank.
size_t format_date_prefix(char* out, int32_t year, int32_t month, int32_t day) {
  const int length = std::snprintf(
      out, DATE_PREFIX_SIZE, "%04d-%02d-%02d ", static_cast<int>(year),
      static_cast<int>(month), static_cast<int>(day));
  return length < 0 ? 0 : static_cast<size_t>(length);
}

// The day of the year is turned into a month and day first, so the name and the row prefix always
// describe the same date.
void name_day(int32_t year, int32_t day_of_year, const char* serial_text,
              DayNames* names) {
  int32_t month = 0;
  int32_t day = 0;
  date_from_day_of_year(day_of_year, year, &month, &day);
  format_file_name(names->name, year, month, day, serial_text);
  // format_row relies on this length to know how much of the copied prefix array is text.
  names->prefix_size = format_date_prefix(names->date_prefix, year, month, day);
}

// Examples: an empty daily file gives the header plus CR LF; a non-empty file whose last line
// ended gives ""; a cut-off reject file gives LF.
std::string lead_in(FileKind kind, const char* header_line, int64_t size,
                    bool ended) {
  // Tested before ended, because an empty file has no last byte to judge; an empty reject file
  // gets nothing.
  if (size == 0) {
    return kind == DAILY_FILE ? std::string(header_line) + ROW_END : "";
  }
  if (ended) return "";
  return kind == DAILY_FILE ? ROW_END : KEPT_LINE_END;
}

// With width 2: 7 gives "07", -5 gives "-5" (the sign takes one place of the width), and 123 gives
// "123".
char* format_padded(char* out, int32_t value, int32_t width) {
  // Widened first, so that the most negative value has a magnitude.
  int64_t magnitude = value;
  if (magnitude < 0) {
    *out++ = '-';
    magnitude = -magnitude;
    --width;
  }
  // The largest magnitude is 2147483648, which has ten digits, so twelve bytes is enough.
  char digits[12];
  int32_t count = 0;
  // The do-while loop writes one "0" for zero; digits are stored lowest first and emitted in
  // reverse.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // No fill when the value is already as wide as the width or wider.
  for (int32_t fill = width - count; fill > 0; --fill) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Both paths give the same bytes for parts from 0 to 99; the table path only skips the division
// loop.
char* format_time(char* out, int32_t hour, int32_t minute, int32_t second) {
  if (is_two_digit(hour) && is_two_digit(minute) && is_two_digit(second)) {
    out = put_two_digits(out, hour);
    *out++ = ':';
    out = put_two_digits(out, minute);
    *out++ = ':';
    return put_two_digits(out, second);
  }
  out = format_padded(out, hour, 2);
  *out++ = ':';
  out = format_padded(out, minute, 2);
  *out++ = ':';
  return format_padded(out, second, 2);
}

char* format_row(char* out, const char* date_prefix, size_t prefix_size,
                 const RawRecord& record, int32_t value_count) {
  // The whole prefix array is copied, a fixed size that compiles to a few
  // moves; only its text counts.
  std::memcpy(out, date_prefix, DATE_PREFIX_SIZE);
  // The pointer advances only past the text, so the time overwrites the extra bytes that were
  // copied.
  out += prefix_size;
  // For example, hhmm 1305 and seconds 9 give "13:05:09".
  out = format_time(out, record.hhmm / 100, record.hhmm % 100, record.seconds);
  *out++ = ',';
  const auto values_size =
      static_cast<size_t>(record.values.end - record.values.begin);
  if (values_size > 0) {
    std::memcpy(out, record.values.begin, values_size);
    out += values_size;
  }
  // Missing values become empty fields: every row has all its columns.
  const int32_t present = record.value_fields > 0 ? record.value_fields : 1;
  // With value_count 5 and 3 fields present, 2 commas are added. With 0 fields, the count is taken
  // as 1, giving 4 commas and five empty fields after the time's comma.
  for (int32_t i = present; i < value_count; ++i) *out++ = ',';
  std::memcpy(out, ROW_END, ROW_END_SIZE);
  return out + ROW_END_SIZE;
}

namespace {

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// One part of a time of day as format_padded writes it with width 2, and
// nothing else: the bytes must be the ones the value is written as.
bool read_part(const char** at, const char* end, int32_t* value) {
  // Accepts an optional minus and 1 to 10 digits.
  const char* begin = *at;
  const char* digits = begin < end && *begin == '-' ? begin + 1 : begin;
  const char* stop = digits;
  // Scans at most 11 digits, enough to tell that a run is too long without reading all of it.
  while (stop < end && stop - digits <= 10 && is_digit(*stop)) {
    ++stop;
  }
  if (stop == digits || stop - digits > 10) return false;
  int64_t magnitude = 0;
  for (const char* digit = digits; digit < stop; ++digit) {
    magnitude = magnitude * 10 + (*digit - '0');
  }
  const int64_t signed_value = digits == begin ? magnitude : -magnitude;
  // Ten digits fit in int64, so this check alone keeps the value in range.
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) return false;
  *value = static_cast<int32_t>(signed_value);
  char written[TIME_TEXT_MAX];
  // Writing the value back refuses every other spelling: "7", "007", "-0" and "-00" differ from
  // "07" and "00", while "123" and "-5" match.
  const char* written_end = format_padded(written, *value, 2);
  *at = stop;
  return same_bytes(begin, static_cast<size_t>(stop - begin), written,
                    static_cast<size_t>(written_end - written));
}

// The caller has already checked that both bytes are digits.
int32_t two_digits(const char* at) {
  return (at[0] - '0') * 10 + (at[1] - '0');
}

// "HH:MM:SS" of two digits each, the time of nearly every row, read without
// the general path's writing back.
bool read_plain_time(const char** at, const char* end, int32_t* hour,
                     int32_t* minute, int32_t* second) {
  // Nine bytes are needed, counting the comma after the seconds. On a miss, at is left untouched,
  // so the general path starts from the same byte. On a match, at is left on the comma, which
  // row_end tests next.
  const char* time = *at;
  if (end - time < 9 || !is_digit(time[0]) || !is_digit(time[1]) ||
      time[2] != ':' || !is_digit(time[3]) || !is_digit(time[4]) ||
      time[5] != ':' || !is_digit(time[6]) || !is_digit(time[7]) ||
      time[8] != ',') {
    return false;
  }
  *hour = two_digits(time);
  *minute = two_digits(time + 3);
  *second = two_digits(time + 6);
  *at = time + 8;
  return true;
}

bool read_separator(const char** at, const char* end, char separator) {
  if (*at == end || **at != separator) return false;
  ++*at;
  return true;
}

}  // namespace

const char* row_end(const char* begin, const char* stop,
                    const DayLayout& layout, int64_t* time, uint32_t* stamp) {
  // There must be room for the prefix and CR LF, and the prefix must be this day's, byte for byte.
  if (static_cast<size_t>(stop - begin) < layout.prefix_size + ROW_END_SIZE ||
      std::memcmp(begin, layout.date_prefix, layout.prefix_size) != 0) {
    return nullptr;
  }
  const char* at = begin + layout.prefix_size;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  // The fast form is tried first; the general form also takes parts outside 0 to 99, such as
  // "123:00:00".
  if (!read_plain_time(&at, stop, &hour, &minute, &second) &&
      (!read_part(&at, stop, &hour) || !read_separator(&at, stop, ':') ||
       !read_part(&at, stop, &minute) || !read_separator(&at, stop, ':') ||
       !read_part(&at, stop, &second))) {
    return nullptr;
  }
  // The time must be followed directly by a comma.
  if (at == stop || *at != ',') return nullptr;
  // The comma after the time of day, then one before each value but the
  // first: as many fields after it as the row has values, and no more, up
  // to the CR LF that ends the row.
  int64_t commas = 0;
  const char* end = first_break(begin, at, stop, &commas);
  // The commas must match the layout's value count exactly. A break at stop means no line end came
  // before stop.
  if (commas != layout.value_count || end == stop) return nullptr;
  // A CR must be followed by LF. A line ending in LF alone is also accepted, since editors may
  // save it that way.
  if (*end == '\r') {
    if (stop - end < 2 || std::memcmp(end, ROW_END, ROW_END_SIZE) != 0) {
      return nullptr;
    }
    ++end;
  }
  *stamp = static_cast<uint32_t>(at - begin);
  *time = seconds_of_day(hour, minute, second);
  // One past the LF, so a caller can start the next row there.
  return end + 1;
}

std::string header_text(const DayLayout& layout) {
  return std::string(layout.header_line) + ROW_END;
}

DayLineKind kind_of_line(const char* begin, const char* end,
                         const DayLayout& layout, const std::string& header,
                         int64_t* time, uint32_t* stamp) {
  // The byte-order mark is skipped only for the header test; row_end still starts at begin, so a
  // row after a mark is DAY_OTHER.
  const char* const text =
      begins_with_mark(begin, end) ? begin + BYTE_ORDER_MARK_SIZE : begin;
  // The line must end in LF, and its body is compared without its line end, so a header ending in
  // LF alone or in CR LF both match.
  if (end != text && end[-1] == '\n' &&
      line_body(text, end) ==
          std::string_view(header.data(), header.size() - ROW_END_SIZE)) {
    return DAY_HEADER;
  }
  // The line is a row only if row_end stops exactly at end, so the line holds one whole row and
  // nothing more.
  return row_end(begin, end, layout, time, stamp) == end ? DAY_ROW : DAY_OTHER;
}
