// Day rows: the one reader of a daily file.
#include "converter/day_rows.h"

#include <algorithm>
#include <cstring>

#include "converter/byte_scan.h"
#include "converter/platform.h"
#include "converter/row_format.h"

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

bool is_fragment(const DayRows& day, const DayLine& line,
                 const std::vector<std::string_view>& rows,
                 const std::string& header) {
  std::string_view part;
  if (!cut_off_part(std::string_view(bytes_of(day, line), line.size), &part)) {
    return false;
  }
  return begins_properly(header, part) || begins_one_of(rows, part);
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
  if (lines->buffer.size() < pending + DAY_BLOCK_SIZE + LINE_SLACK) {
    lines->buffer.resize(std::max(2 * lines->buffer.size(),
                                  pending + DAY_BLOCK_SIZE + LINE_SLACK));
  }
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(
      lines->buffer.size() - pending - LINE_SLACK, lines->left));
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
