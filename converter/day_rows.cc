// Day rows: the one reader of a daily file.
#include "converter/day_rows.h"

#include <algorithm>
#include <cstring>

#include "converter/row_format.h"

namespace {

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// One part of a time of day as format_padded writes it with width 2, and
// nothing else: the bytes must be the ones the value is written as.
bool read_part(const char** at, const char* end, int32_t* value) {
  const char* begin = *at;
  const char* digits = begin < end && *begin == '-' ? begin + 1 : begin;
  const char* stop = digits;
  while (stop < end && stop - digits <= 10 && is_digit(*stop)) {
    ++stop;
  }
  if (stop == digits || stop - digits > 10) return false;
  int64_t magnitude = 0;
  for (const char* digit = digits; digit < stop; ++digit) {
    magnitude = magnitude * 10 + (*digit - '0');
  }
  const int64_t signed_value = digits == begin ? magnitude : -magnitude;
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) return false;
  *value = static_cast<int32_t>(signed_value);
  char written[TIME_TEXT_MAX];
  const char* written_end = format_padded(written, *value, 2);
  *at = stop;
  return same_bytes(begin, static_cast<size_t>(stop - begin), written,
                    static_cast<size_t>(written_end - written));
}

int32_t two_digits(const char* at) {
  return (at[0] - '0') * 10 + (at[1] - '0');
}

// "HH:MM:SS" of two digits each, the time of nearly every row, read without
// the general path's writing back.
bool read_plain_time(const char** at, const char* end, int32_t* hour,
                     int32_t* minute, int32_t* second) {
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

bool read_row(const char* begin, const char* end, const DayLayout& layout,
              int64_t* time, uint32_t* stamp) {
  const size_t size = static_cast<size_t>(end - begin);
  if (size < layout.prefix_size + ROW_END_SIZE ||
      std::memcmp(begin, layout.date_prefix, layout.prefix_size) != 0 ||
      std::memcmp(end - ROW_END_SIZE, ROW_END, ROW_END_SIZE) != 0) {
    return false;
  }
  const char* body_end = end - ROW_END_SIZE;
  const char* at = begin + layout.prefix_size;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  if (!read_plain_time(&at, body_end, &hour, &minute, &second) &&
      (!read_part(&at, body_end, &hour) ||
       !read_separator(&at, body_end, ':') ||
       !read_part(&at, body_end, &minute) ||
       !read_separator(&at, body_end, ':') ||
       !read_part(&at, body_end, &second))) {
    return false;
  }
  if (at == body_end || *at != ',' ||
      std::memchr(at, '\r', static_cast<size_t>(body_end - at)) != nullptr) {
    return false;
  }
  *stamp = static_cast<uint32_t>(at - begin);
  // The comma after the time of day, then one before each value but the
  // first: as many fields after it as the row has values, and no more. A
  // plain count, which the compiler does many bytes at a time.
  if (std::count(at + 1, body_end, ',') != layout.value_count - 1) {
    return false;
  }
  *time = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return true;
}

std::string header_text(const DayLayout& layout) {
  return std::string(layout.header_line) + ROW_END;
}

bool comes_before(const DayRows& day, const DayLine& first,
                  const DayLine& second) {
  if (first.time != second.time) return first.time < second.time;
  const int order = std::memcmp(bytes_of(day, first), bytes_of(day, second),
                                std::min(first.size, second.size));
  return order != 0 ? order < 0 : first.size < second.size;
}

std::vector<std::string_view> rows_by_bytes(const DayRows& day,
                                            const std::vector<DayLine>& more) {
  std::vector<std::string_view> rows;
  rows.reserve(day.rows.size() + more.size());
  for (const std::vector<DayLine>* lines : {&day.rows, &more}) {
    for (const DayLine& row : *lines) {
      rows.emplace_back(bytes_of(day, row), row.size);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

namespace {

bool begins(std::string_view whole, std::string_view part) {
  return whole.size() > part.size() && whole.compare(0, part.size(), part) == 0;
}

}  // namespace

bool is_fragment(const DayRows& day, const DayLine& line,
                 const std::vector<std::string_view>& rows,
                 const std::string& header) {
  std::string_view body(bytes_of(day, line), line.size);
  if (&line != &day.torn) {
    const std::string_view end(ROW_END, ROW_END_SIZE);
    if (body.size() < end.size() ||
        body.compare(body.size() - end.size(), end.size(), end) != 0) {
      return false;
    }
    body.remove_suffix(end.size());
  }
  if (body.empty()) return false;
  if (begins(header, body)) return true;
  auto at = std::lower_bound(rows.begin(), rows.end(), body);
  return at != rows.end() && begins(*at, body);
}

bool has_fragment(const DayRows& day, const std::vector<DayLine>& more,
                  const std::string& header) {
  if (day.foreign.empty() && day.torn.size == 0) return false;
  const std::vector<std::string_view> rows = rows_by_bytes(day, more);
  for (const DayLine& line : day.foreign) {
    if (is_fragment(day, line, rows, header)) return true;
  }
  return day.torn.size != 0 && is_fragment(day, day.torn, rows, header);
}

void read_day_rows(DayRows* day, size_t offset, const DayLayout& layout) {
  const std::string header = header_text(layout);
  const char* const data = day->text.data();
  const char* const end = data + day->text.size();
  const char* line = data + offset;
  while (line < end) {
    const void* found =
        std::memchr(line, '\n', static_cast<size_t>(end - line));
    const auto at = static_cast<size_t>(line - data);
    if (found == nullptr) {
      day->torn = {0, at, static_cast<uint32_t>(end - line), 0};
      day->in_order = false;
      break;
    }
    const char* next = static_cast<const char*>(found) + 1;
    const auto size = static_cast<uint32_t>(next - line);
    DayLine held = {0, at, size, 0};
    if (same_bytes(line, size, header.data(), header.size())) {
      // A header after the first line is one more copy of the header.
      if (line != data) day->in_order = false;
      day->headed = day->headed || line == data;
      ++day->headers;
    } else if (read_row(line, next, layout, &held.time, &held.stamp)) {
      if (!day->rows.empty() && !comes_before(*day, day->rows.back(), held)) {
        day->in_order = false;
      }
      day->rows.push_back(held);
    } else {
      if (!day->rows.empty()) day->in_order = false;
      day->foreign.push_back(held);
    }
    line = next;
  }
  if (!day->text.empty() && !day->headed) day->in_order = false;
  day->file_size = day->text.size();
  // Part of a row right after the header leaves the file out of order when
  // the file holds the whole row.
  if (day->in_order && has_fragment(*day, {}, header)) day->in_order = false;
}
