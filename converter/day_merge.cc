// Day merge: one day's rows, those its file held and those a run gives it,
// kept in time order with one row per timestamp and nothing of the file
// lost.
#include "converter/day_merge.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "converter/row_format.h"

namespace {

bool same_row(const DayMerge& merge, const DayLine& row, const char* bytes,
              size_t size) {
  return same_bytes(bytes_of(merge, row), row.size, bytes, size);
}

// The first of the file's rows at or after time.
size_t first_at(DayMerge* merge, int64_t time) {
  const std::vector<DayLine>& rows = merge->rows;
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
                         [](const DayLine& row, int64_t value) {
                           return row.time < value;
                         }) -
        rows.begin());
  }
  merge->cursor = at;
  return at;
}

// How far an outcome settles a row, among those its held rows give: a
// row it equals, then a row it is a part of, then one it conflicts with,
// then parts of it.
int weight(MergeOutcome outcome) {
  switch (outcome) {
    case ROW_DUPLICATE:
      return 4;
    case ROW_PART:
      return 3;
    case ROW_CONFLICT:
      return 2;
    case ROW_COMPLETES:
      return 1;
    case ROW_ADDED:
      break;
  }
  return 0;
}

// What a held row with the same time makes of the new one.
MergeOutcome against(const DayMerge& merge, const DayLine& held,
                     const char* row, size_t size, MergeOutcome so_far) {
  const MergeOutcome here =
      compare_row(bytes_of(merge, held), held.size, row, size);
  return weight(here) > weight(so_far) ? here : so_far;
}

MergeOutcome against_added(DayMerge* merge, const char* row, size_t size,
                           int64_t time, MergeOutcome outcome) {
  const std::vector<DayLine>& added = merge->added;
  if (merge->added_in_order) {
    // Rows given in order are searched as the file's are; one after the
    // last given, the common case, needs no search.
    if (added.empty() || added.back().time < time) return outcome;
    auto at = std::lower_bound(
        added.begin(), added.end(), time,
        [](const DayLine& held, int64_t value) { return held.time < value; });
    for (; at != added.end() && at->time == time; ++at) {
      outcome = against(*merge, *at, row, size, outcome);
      if (outcome == ROW_DUPLICATE) return outcome;
    }
    return outcome;
  }
  const auto same_time = merge->added_at.equal_range(time);
  for (auto at = same_time.first; at != same_time.second; ++at) {
    outcome = against(*merge, added[at->second], row, size, outcome);
    if (outcome == ROW_DUPLICATE) return outcome;
  }
  return outcome;
}

void add_row(DayMerge* merge, const char* row, size_t size, size_t stamp,
             int64_t time) {
  const DayLine held = {time, merge->text.size(), static_cast<uint32_t>(size),
                        static_cast<uint32_t>(stamp)};
  merge->text.append(row, size);
  std::vector<DayLine>& added = merge->added;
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

void append_row(std::string* out, const DayMerge& merge, const DayLine& row) {
  out->append(bytes_of(merge, row), row.size);
}

// Reads the file's lines from offset on; rows out of order are ordered,
// repeats dropped.
void read_lines(DayMerge* merge, size_t offset, const DayLayout& layout) {
  read_day_rows(merge, offset, layout);
  if (merge->in_order) return;
  std::vector<DayLine>& rows = merge->rows;
  // Rows alike under the order are the same bytes, so no order among them
  // needs keeping.
  std::sort(rows.begin(), rows.end(),
            [merge](const DayLine& first, const DayLine& second) {
              return comes_before(*merge, first, second);
            });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [merge](const DayLine& first, const DayLine& second) {
                           return same_row(*merge, first,
                                           bytes_of(*merge, second),
                                           second.size);
                         }),
             rows.end());
}

// True when the file's torn last line, with a line end, reads as a row.
bool would_be_row(const DayMerge& merge, const DayLayout& layout) {
  std::string ended(bytes_of(merge, merge.torn), merge.torn.size);
  ended += ROW_END;
  int64_t time = 0;
  uint32_t stamp = 0;
  return row_end(ended.data(), ended.data() + ended.size(), layout, &time,
                 &stamp) == ended.data() + ended.size();
}

}  // namespace

void load_day(DayMerge* merge, std::string text, const DayLayout& layout) {
  // The lists keep their memory for the next day read: a day of one-second
  // rows is megabytes of them, and fresh memory costs a fault per page.
  std::vector<DayLine> rows = std::move(merge->rows);
  std::vector<DayLine> foreign = std::move(merge->foreign);
  std::vector<DayLine> added = std::move(merge->added);
  rows.clear();
  foreign.clear();
  added.clear();
  *merge = DayMerge();
  merge->rows = std::move(rows);
  merge->foreign = std::move(foreign);
  merge->added = std::move(added);
  merge->text = std::move(text);
  read_lines(merge, 0, layout);
  if (!merge->lone_line_ends) return;
  // Read again with every line end CR LF, so that a row compares with the
  // rows given as the row it is; the file is out of order, and is written
  // anew so.
  std::string ended;
  ended.reserve(merge->text.size() + merge->text.size() / 16);
  for (size_t at = 0; at < merge->text.size(); ++at) {
    const char byte = merge->text[at];
    if (byte == '\n' && (at == 0 || merge->text[at - 1] != '\r')) {
      ended += '\r';
    }
    ended += byte;
  }
  load_day(merge, std::move(ended), layout);
  merge->in_order = false;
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
  if (!same_bytes(held, stamp_size(held, held_size), row,
                  stamp_size(row, size))) {
    return ROW_ADDED;
  }
  const std::string_view held_body = line_body(held, held + held_size);
  const std::string_view body = line_body(row, row + size);
  if (is_part_of(body, held_body)) return ROW_PART;
  return is_part_of(held_body, body) ? ROW_COMPLETES : ROW_CONFLICT;
}

MergeOutcome find_row(DayMerge* merge, const char* row, size_t size,
                      int64_t time) {
  MergeOutcome outcome = ROW_ADDED;
  const std::vector<DayLine>& rows = merge->rows;
  for (size_t at = first_at(merge, time);
       at < rows.size() && rows[at].time == time; ++at) {
    outcome = against(*merge, rows[at], row, size, outcome);
    if (outcome == ROW_DUPLICATE) return outcome;
  }
  return against_added(merge, row, size, time, outcome);
}

MergeOutcome offer_row(DayMerge* merge, const char* row, size_t size,
                       int64_t time) {
  const MergeOutcome outcome = find_row(merge, row, size, time);
  if (outcome == ROW_ADDED || outcome == ROW_COMPLETES) {
    add_row(merge, row, size, stamp_size(row, size), time);
  }
  if (outcome == ROW_COMPLETES) merge->completed = true;
  return outcome;
}

bool needs_rewrite(const DayMerge& merge) {
  return !merge.in_order || !merge.added.empty();
}

bool only_appends(const DayMerge& merge, const DayLayout& layout) {
  return merge.in_order && merge.file_size != 0 && merge.added_in_order &&
         !merge.added.empty() && !merge.completed &&
         (merge.rows.empty() ||
          comes_before(merge, merge.rows.back(), merge.added.front())) &&
         !has_fragment(merge, merge.added, header_text(layout));
}

std::string added_text(const DayMerge& merge) {
  std::string out;
  for (const DayLine& row : merge.added) append_row(&out, merge, row);
  return out;
}

namespace {

// Adds bytes to the pieces of a merged text: lines side by side in the
// day's text are one piece.
void take(std::vector<std::string_view>* out, const char* bytes, size_t size) {
  if (!out->empty() && out->back().data() + out->back().size() == bytes) {
    out->back() =
        std::string_view(out->back().data(), out->back().size() + size);
  } else {
    out->emplace_back(bytes, size);
  }
}

void take_line(std::vector<std::string_view>* out, const DayMerge& merge,
               const DayLine& line) {
  take(out, bytes_of(merge, line), line.size);
}

// The lines that are no rows, but for a torn line that a line end would
// make a row (*torn_last): it stays last, as it stood, since ended it would
// pass for a row with its last value cut short. Lines that only begin a
// row of the day or the header go, wherever they stand: the whole line
// holds them. Returns how many went.
size_t take_foreign(const DayMerge& merge, const DayLayout& layout,
                    std::vector<std::string_view>* out, bool* torn_last) {
  *torn_last = false;
  if (merge.foreign.empty() && merge.torn.size == 0) return 0;
  size_t parts = 0;
  const std::string header = header_text(layout);
  const std::vector<std::string_view> rows = rows_by_bytes(merge, merge.added);
  for (const DayLine& line : merge.foreign) {
    if (is_fragment(merge, line, rows, header)) {
      ++parts;
    } else {
      take_line(out, merge, line);
    }
  }
  if (merge.torn.size != 0) {
    if (is_fragment(merge, merge.torn, rows, header)) {
      ++parts;
    } else if (would_be_row(merge, layout)) {
      *torn_last = true;
    } else {
      take_line(out, merge, merge.torn);
      take(out, ROW_END, ROW_END_SIZE);
    }
  }
  return parts;
}

// The rows there and the rows added, in order. A row that begins the one
// before or after it is a part of it and goes: the rows that begin with a
// row's bytes stand together in the order, beside it. Returns how many
// went.
size_t take_rows(const DayMerge& merge, std::vector<std::string_view>* out) {
  std::vector<DayLine> sorted;
  if (!merge.added_in_order) {
    sorted = merge.added;
    std::sort(sorted.begin(), sorted.end(),
              [&merge](const DayLine& first, const DayLine& second) {
                return comes_before(merge, first, second);
              });
  }
  const std::vector<DayLine>& added =
      merge.added_in_order ? merge.added : sorted;
  size_t parts = 0;
  const DayLine* before = nullptr;
  const DayLine* now = nullptr;
  const auto settle = [&](const DayLine* next) {
    if (now != nullptr) {
      const bool part =
          (before != nullptr &&
           is_part_of(body_of(merge, *now), body_of(merge, *before))) ||
          (next != nullptr &&
           is_part_of(body_of(merge, *now), body_of(merge, *next)));
      if (part) {
        ++parts;
      } else {
        take_line(out, merge, *now);
      }
    }
    before = now;
    now = next;
  };
  auto row = merge.rows.begin();
  auto given = added.begin();
  while (row != merge.rows.end() || given != added.end()) {
    const bool take_given =
        row == merge.rows.end() ||
        (given != added.end() && comes_before(merge, *given, *row));
    settle(take_given ? &*given++ : &*row++);
  }
  settle(nullptr);
  return parts;
}

}  // namespace

size_t merged_text(const DayMerge& merge, const DayLayout& layout,
                   std::vector<std::string_view>* out) {
  out->clear();
  if (merge.marked) take(out, BYTE_ORDER_MARK, BYTE_ORDER_MARK_SIZE);
  take(out, layout.header_line, std::strlen(layout.header_line));
  take(out, ROW_END, ROW_END_SIZE);
  bool torn_last = false;
  const size_t parts =
      take_foreign(merge, layout, out, &torn_last) + take_rows(merge, out);
  if (torn_last) take_line(out, merge, merge.torn);
  return parts;
}
