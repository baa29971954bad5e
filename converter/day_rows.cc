// Day rows: the one reader of a daily file.
#include "converter/day_rows.h"

#include <algorithm>
#include <cstring>

#include "converter/byte_scan.h"
#include "converter/platform.h"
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

const char* row_end(const char* begin, const char* stop,
                    const DayLayout& layout, int64_t* time, uint32_t* stamp) {
  if (static_cast<size_t>(stop - begin) < layout.prefix_size + ROW_END_SIZE ||
      std::memcmp(begin, layout.date_prefix, layout.prefix_size) != 0) {
    return nullptr;
  }
  const char* at = begin + layout.prefix_size;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  if (!read_plain_time(&at, stop, &hour, &minute, &second) &&
      (!read_part(&at, stop, &hour) || !read_separator(&at, stop, ':') ||
       !read_part(&at, stop, &minute) || !read_separator(&at, stop, ':') ||
       !read_part(&at, stop, &second))) {
    return nullptr;
  }
  if (at == stop || *at != ',') return nullptr;
  // The comma after the time of day, then one before each value but the
  // first: as many fields after it as the row has values, and no more, up
  // to the CR LF that ends the row.
  int64_t commas = 0;
  const char* end = first_break(begin, at, stop, &commas);
  if (commas != layout.value_count || end == stop) return nullptr;
  if (*end == '\r') {
    if (stop - end < 2 || std::memcmp(end, ROW_END, ROW_END_SIZE) != 0) {
      return nullptr;
    }
    ++end;
  }
  *stamp = static_cast<uint32_t>(at - begin);
  *time = seconds_of_day(hour, minute, second);
  return end + 1;
}

std::string header_text(const DayLayout& layout) {
  return std::string(layout.header_line) + ROW_END;
}

bool comes_before(const DayRows& day, const DayLine& first,
                  const DayLine& second) {
  return comes_before(
      first.time, std::string_view(bytes_of(day, first), first.size),
      second.time, std::string_view(bytes_of(day, second), second.size));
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

namespace {

// True when a line ends in LF alone, not in CR LF.
bool ends_alone(const char* begin, const char* end) {
  return end - begin < 2 || end[-2] != '\r';
}

}  // namespace

DayLineKind kind_of_line(const char* begin, const char* end,
                         const DayLayout& layout, const std::string& header,
                         int64_t* time, uint32_t* stamp) {
  const char* const text =
      begins_with_mark(begin, end) ? begin + BYTE_ORDER_MARK_SIZE : begin;
  if (end != text && end[-1] == '\n' &&
      line_body(text, end) ==
          std::string_view(header.data(), header.size() - ROW_END_SIZE)) {
    return DAY_HEADER;
  }
  return row_end(begin, end, layout, time, stamp) == end ? DAY_ROW : DAY_OTHER;
}

namespace {

// True when a row comes after the one before it as a merge writes them:
// later in the order, and neither a part of the other.
bool is_after(const DayRows& day, const DayLine& before, const DayLine& row) {
  return comes_before(day, before, row) && !are_parts(day, before, row);
}

}  // namespace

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
    if (ends_alone(line, next)) {
      day->lone_line_ends = true;
      day->in_order = false;
    }
    switch (kind_of_line(line, next, layout, header, &held.time, &held.stamp)) {
      case DAY_HEADER:
        // A header after the first line is one more copy of the header.
        if (line != data) day->in_order = false;
        if (line == data) {
          day->headed = true;
          day->marked = begins_with_mark(line, next);
        }
        break;
      case DAY_ROW:
        if (!day->rows.empty() && !is_after(*day, day->rows.back(), held)) {
          day->in_order = false;
        }
        day->rows.push_back(held);
        break;
      case DAY_OTHER:
        if (!day->rows.empty()) day->in_order = false;
        day->foreign.push_back(held);
        break;
    }
    line = next;
  }
  if (!day->text.empty() && !day->headed) day->in_order = false;
  day->file_size = day->text.size();
  // Part of a row right after the header leaves the file out of order when
  // the file holds the whole row.
  if (day->in_order && has_fragment(*day, {}, header)) day->in_order = false;
}

namespace {

// Large enough that reading costs one call per many lines, small enough to
// stay in the cache while its lines are taken apart.
constexpr size_t DAY_BLOCK_SIZE = size_t{256} << 10;

// Moves the bytes not handed out to the front, makes room for a block
// (twice the room when one line fills the buffer) and reads into it.
void read_block(DayFileLines* lines) {
  const size_t pending = lines->tail - lines->head;
  if (lines->head > 0 && pending > 0) {
    std::memmove(&lines->buffer[0], &lines->buffer[lines->head], pending);
  }
  lines->head = 0;
  lines->tail = pending;
  if (lines->buffer.size() < pending + DAY_BLOCK_SIZE) {
    lines->buffer.resize(
        std::max(2 * lines->buffer.size(), pending + DAY_BLOCK_SIZE));
  }
  const size_t wanted = static_cast<size_t>(
      std::min<uint64_t>(lines->buffer.size() - pending, lines->left));
  clear_error();
  const size_t got = wanted == 0 ? 0
                                 : std::fread(&lines->buffer[pending], 1,
                                              wanted, lines->stream);
  lines->tail += got;
  lines->left -= got;
  if (got < wanted || lines->left == 0) {
    lines->at_end = true;
    if (std::ferror(lines->stream) != 0) lines->error = last_error();
  }
}

}  // namespace

void start_day_file_lines(DayFileLines* lines, std::FILE* stream,
                          uint64_t limit) {
  lines->stream = stream;
  lines->head = 0;
  lines->tail = 0;
  lines->left = limit;
  lines->at_end = false;
  lines->error = 0;
}

bool next_day_file_line(DayFileLines* lines, const DayLayout& layout,
                        const std::string& header, DayFileLine* line) {
  for (;;) {
    const char* start = lines->buffer.data() + lines->head;
    const char* stop = lines->buffer.data() + lines->tail;
    // Nearly every line is a row: reading it finds its end as well.
    const char* end = row_end(start, stop, layout, &line->time, &line->stamp);
    line->kind = DAY_ROW;
    if (end == nullptr) {
      end = static_cast<const char*>(
          std::memchr(start, '\n', static_cast<size_t>(stop - start)));
      if (end != nullptr) {
        ++end;
        line->kind =
            kind_of_line(start, end, layout, header, &line->time, &line->stamp);
      } else if (lines->error == 0 && lines->at_end && start != stop) {
        end = stop;
        line->kind = DAY_OTHER;
      }
    }
    if (end != nullptr) {
      line->begin = start;
      line->end = end;
      lines->head = static_cast<size_t>(end - lines->buffer.data());
      return true;
    }
    if (lines->error != 0 || lines->at_end) return false;
    read_block(lines);
  }
}
