// Day merge: one day's rows, those its file held and those a run gives it,
// kept in time order with one row per timestamp and nothing of the file
// lost.
#include "converter/day_merge.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "converter/field_cursor.h"
#include "converter/row_format.h"

namespace {

const char* bytes_of(const DayMerge& merge, const HeldRow& row) {
  return merge.text.data() + row.offset;
}

// The order of a day's rows: by time, then by their bytes.
bool comes_before(const DayMerge& merge, const HeldRow& first,
                  const HeldRow& second) {
  if (first.time != second.time) return first.time < second.time;
  const int order = std::memcmp(bytes_of(merge, first), bytes_of(merge, second),
                                std::min(first.size, second.size));
  return order != 0 ? order < 0 : first.size < second.size;
}

bool same_bytes(const char* first, size_t first_size, const char* second,
                size_t second_size) {
  return first_size == second_size &&
         std::memcmp(first, second, first_size) == 0;
}

bool same_row(const DayMerge& merge, const HeldRow& row, const char* bytes,
              size_t size) {
  return same_bytes(bytes_of(merge, row), row.size, bytes, size);
}

bool same_stamp(const DayMerge& merge, const HeldRow& row, const char* bytes,
                size_t stamp) {
  return same_bytes(bytes_of(merge, row), row.stamp, bytes, stamp);
}

// A row's bytes up to the comma after its time of day.
size_t stamp_size(const char* row, size_t size) {
  const void* comma = std::memchr(row, ',', size);
  return comma == nullptr
             ? size
             : static_cast<size_t>(static_cast<const char*>(comma) - row);
}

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

// True when the line [begin, end), its LF included, is a row of the day as
// this program writes it; then its time and the size of its timestamp.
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
  // first: as many fields after it as the row has values, and no more.
  FieldCursor values;
  start_fields(&values, at + 1, body_end);
  FieldText span;
  if (take_fields(&values, ',', layout.value_count, &span) !=
          layout.value_count ||
      values.next != nullptr) {
    return false;
  }
  *time = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return true;
}

std::string header_text(const DayLayout& layout) {
  return std::string(layout.header_line) + ROW_END;
}

// The first of the file's rows at or after time.
size_t first_at(DayMerge* merge, int64_t time) {
  const std::vector<HeldRow>& rows = merge->rows;
  size_t at = merge->cursor;
  // Rows mostly come in time order: the search ends where the last one
  // ended, or a row or two after it.
  for (int step = 0; step < 2 && at < rows.size() && rows[at].time < time;
       ++step) {
    ++at;
  }
  if (at > rows.size() || (at < rows.size() && rows[at].time < time) ||
      (at > 0 && rows[at - 1].time >= time)) {
    at = static_cast<size_t>(
        std::lower_bound(rows.begin(), rows.end(), time,
                         [](const HeldRow& row, int64_t value) {
                           return row.time < value;
                         }) -
        rows.begin());
  }
  merge->cursor = at;
  return at;
}

// What a held row with the same time makes of the new one.
MergeOutcome against(const DayMerge& merge, const HeldRow& held,
                     const char* row, size_t size, size_t stamp,
                     MergeOutcome so_far) {
  if (same_row(merge, held, row, size)) return ROW_DUPLICATE;
  if (so_far == ROW_ADDED && same_stamp(merge, held, row, stamp)) {
    return ROW_CONFLICT;
  }
  return so_far;
}

MergeOutcome against_added(DayMerge* merge, const char* row, size_t size,
                           size_t stamp, int64_t time, MergeOutcome outcome) {
  const std::vector<HeldRow>& added = merge->added;
  if (merge->added_in_order) {
    // Rows given in order are searched as the file's are; one after the
    // last given, the common case, needs no search.
    if (added.empty() || added.back().time < time) return outcome;
    auto at = std::lower_bound(
        added.begin(), added.end(), time,
        [](const HeldRow& held, int64_t value) { return held.time < value; });
    for (; at != added.end() && at->time == time; ++at) {
      outcome = against(*merge, *at, row, size, stamp, outcome);
      if (outcome == ROW_DUPLICATE) return outcome;
    }
    return outcome;
  }
  const auto same_time = merge->added_at.equal_range(time);
  for (auto at = same_time.first; at != same_time.second; ++at) {
    outcome = against(*merge, added[at->second], row, size, stamp, outcome);
    if (outcome == ROW_DUPLICATE) return outcome;
  }
  return outcome;
}

void add_row(DayMerge* merge, const char* row, size_t size, size_t stamp,
             int64_t time) {
  const HeldRow held = {time, merge->text.size(), static_cast<uint32_t>(size),
                        static_cast<uint32_t>(stamp)};
  merge->text.append(row, size);
  std::vector<HeldRow>& added = merge->added;
  if (merge->added_in_order && !added.empty() &&
      !comes_before(*merge, added.back(), held)) {
    // Out of order from here on: rows are found by time from now on.
    merge->added_in_order = false;
    for (size_t i = 0; i < added.size(); ++i) {
      merge->added_at.emplace(added[i].time, i);
    }
  }
  if (!merge->added_in_order) merge->added_at.emplace(time, added.size());
  added.push_back(held);
}

// The rows the day will hold, the file's and, with_added, those given, in
// the order of their bytes: the rows a line begins are then side by side.
std::vector<std::string_view> rows_by_bytes(const DayMerge& merge,
                                            bool with_added) {
  std::vector<std::string_view> rows;
  rows.reserve(merge.rows.size() + (with_added ? merge.added.size() : 0));
  for (const HeldRow& row : merge.rows) {
    rows.emplace_back(bytes_of(merge, row), row.size);
  }
  if (with_added) {
    for (const HeldRow& row : merge.added) {
      rows.emplace_back(bytes_of(merge, row), row.size);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool begins(std::string_view whole, std::string_view part) {
  return whole.size() > part.size() && whole.compare(0, part.size(), part) == 0;
}

// True when the line begins the header or a row but is not all of it:
// what a writer cut off mid-row leaves, whether it still ends the file or
// a later write put the line end of rows after it. The whole row or header
// holds every byte of it. A line with another line end was not written so.
bool is_fragment(const DayMerge& merge, const HeldRow& line,
                 const std::vector<std::string_view>& rows,
                 const std::string& header) {
  std::string_view body(bytes_of(merge, line), line.size);
  if (&line != &merge.torn) {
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

// True when a foreign or torn line is a fragment of the header or of a row
// the day holds, with_added: or will hold once the rows given are in.
bool has_fragment(const DayMerge& merge, const std::string& header,
                  bool with_added) {
  if (merge.foreign.empty() && merge.torn.size == 0) return false;
  const std::vector<std::string_view> rows = rows_by_bytes(merge, with_added);
  for (const HeldRow& line : merge.foreign) {
    if (is_fragment(merge, line, rows, header)) return true;
  }
  return merge.torn.size != 0 && is_fragment(merge, merge.torn, rows, header);
}

void append_row(std::string* out, const DayMerge& merge, const HeldRow& row) {
  out->append(bytes_of(merge, row), row.size);
}

// Reads the lines of merge->text from offset on, after those read before.
void read_lines(DayMerge* merge, size_t offset, const DayLayout& layout) {
  const std::string header = header_text(layout);
  const char* const data = merge->text.data();
  const char* const end = data + merge->text.size();
  const char* line = data + offset;
  while (line < end) {
    const void* found =
        std::memchr(line, '\n', static_cast<size_t>(end - line));
    const auto at = static_cast<size_t>(line - data);
    if (found == nullptr) {
      merge->torn = {0, at, static_cast<uint32_t>(end - line), 0};
      merge->in_order = false;
      break;
    }
    const char* next = static_cast<const char*>(found) + 1;
    const auto size = static_cast<uint32_t>(next - line);
    HeldRow held = {0, at, size, 0};
    if (same_bytes(line, size, header.data(), header.size())) {
      // A header after the first line is one more copy of the header.
      if (line != data) merge->in_order = false;
      merge->headed = merge->headed || line == data;
    } else if (read_row(line, next, layout, &held.time, &held.stamp)) {
      if (!merge->rows.empty() &&
          !comes_before(*merge, merge->rows.back(), held)) {
        merge->in_order = false;
      }
      merge->rows.push_back(held);
    } else {
      if (!merge->rows.empty()) merge->in_order = false;
      merge->foreign.push_back(held);
    }
    line = next;
  }
  if (!merge->text.empty() && !merge->headed) merge->in_order = false;
  merge->file_size = merge->text.size();
  if (merge->in_order && has_fragment(*merge, header, false)) {
    merge->in_order = false;
  }
  if (merge->in_order) return;
  std::vector<HeldRow>& rows = merge->rows;
  // Rows alike under the order are the same bytes, so no order among them
  // needs keeping.
  std::sort(rows.begin(), rows.end(),
            [merge](const HeldRow& first, const HeldRow& second) {
              return comes_before(*merge, first, second);
            });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [merge](const HeldRow& first, const HeldRow& second) {
                           return same_row(*merge, first,
                                           bytes_of(*merge, second),
                                           second.size);
                         }),
             rows.end());
}

}  // namespace

void load_day(DayMerge* merge, std::string text, const DayLayout& layout) {
  *merge = DayMerge();
  merge->text = std::move(text);
  read_lines(merge, 0, layout);
}

void extend_day(DayMerge* merge, const char* more, size_t size,
                const DayLayout& layout) {
  merge->text.append(more, size);
  read_lines(merge, merge->file_size, layout);
}

int64_t last_row_time(const DayMerge& merge) {
  return merge.rows.empty() ? INT64_MIN : merge.rows.back().time;
}

MergeOutcome compare_row(const char* held, size_t held_size, const char* row,
                         size_t size) {
  if (same_bytes(held, held_size, row, size)) return ROW_DUPLICATE;
  return same_bytes(held, stamp_size(held, held_size), row,
                    stamp_size(row, size))
             ? ROW_CONFLICT
             : ROW_ADDED;
}

MergeOutcome find_row(DayMerge* merge, const char* row, size_t size,
                      int64_t time) {
  const size_t stamp = stamp_size(row, size);
  MergeOutcome outcome = ROW_ADDED;
  const std::vector<HeldRow>& rows = merge->rows;
  for (size_t at = first_at(merge, time);
       at < rows.size() && rows[at].time == time; ++at) {
    outcome = against(*merge, rows[at], row, size, stamp, outcome);
    if (outcome == ROW_DUPLICATE) return outcome;
  }
  return against_added(merge, row, size, stamp, time, outcome);
}

MergeOutcome offer_row(DayMerge* merge, const char* row, size_t size,
                       int64_t time) {
  const MergeOutcome outcome = find_row(merge, row, size, time);
  if (outcome == ROW_ADDED) {
    add_row(merge, row, size, stamp_size(row, size), time);
  }
  return outcome;
}

bool needs_rewrite(const DayMerge& merge) {
  return !merge.in_order || !merge.added.empty();
}

bool only_appends(const DayMerge& merge, const DayLayout& layout) {
  return merge.in_order && merge.file_size != 0 && merge.added_in_order &&
         !merge.added.empty() &&
         (merge.rows.empty() ||
          comes_before(merge, merge.rows.back(), merge.added.front())) &&
         !has_fragment(merge, header_text(layout), true);
}

std::string added_text(const DayMerge& merge) {
  std::string out;
  for (const HeldRow& row : merge.added) append_row(&out, merge, row);
  return out;
}

std::string merged_text(const DayMerge& merge, const DayLayout& layout) {
  const std::string header = header_text(layout);
  std::string out;
  out.reserve(header.size() + merge.text.size() + ROW_END_SIZE);
  out += header;
  // Lines that only begin a row of the day or the header go, wherever they
  // stand: the whole line holds them.
  std::vector<std::string_view> rows;
  if (!merge.foreign.empty() || merge.torn.size != 0) {
    rows = rows_by_bytes(merge, true);
  }
  for (const HeldRow& line : merge.foreign) {
    if (!is_fragment(merge, line, rows, header)) append_row(&out, merge, line);
  }
  if (merge.torn.size != 0 && !is_fragment(merge, merge.torn, rows, header)) {
    append_row(&out, merge, merge.torn);
    out += ROW_END;
  }
  std::vector<HeldRow> added = merge.added;
  if (!merge.added_in_order) {
    std::sort(added.begin(), added.end(),
              [&merge](const HeldRow& first, const HeldRow& second) {
                return comes_before(merge, first, second);
              });
  }
  auto row = merge.rows.begin();
  auto given = added.begin();
  while (row != merge.rows.end() || given != added.end()) {
    const bool take_given =
        row == merge.rows.end() ||
        (given != added.end() && comes_before(merge, *given, *row));
    append_row(&out, merge, take_given ? *given++ : *row++);
  }
  return out;
}
