// Day figures: how complete one daily file is, read back from its lines.
#include "converter/day_figures.h"

#include <algorithm>
#include <string_view>

#include "converter/platform.h"
#include "converter/row_format.h"

namespace {

// Repeats and conflicts among rows, sorted: rows at one timestamp stand side
// by side in the order of their bytes, since a comma, which ends every
// timestamp, sorts before every byte a time is written with.
void count_alike(std::vector<std::string_view>* rows, DayCount* count) {
  std::sort(rows->begin(), rows->end());
  uint64_t distinct_rows = 0;
  uint64_t distinct_stamps = 0;
  std::string_view last_stamp;
  for (size_t i = 0; i < rows->size(); ++i) {
    const std::string_view row = (*rows)[i];
    if (i > 0 && row == (*rows)[i - 1]) continue;
    ++distinct_rows;
    const std::string_view stamp =
        row.substr(0, stamp_size(row.data(), row.size()));
    if (distinct_stamps == 0 || stamp != last_stamp) ++distinct_stamps;
    last_stamp = stamp;
  }
  count->repeated = rows->size() - distinct_rows;
  count->conflicting = distinct_rows - distinct_stamps;
}

// The rows of the file read again from its start up to size, those at times
// (sorted), counted for repeats and conflicts.
bool count_rows_at(std::FILE* stream, uint64_t size,
                   const std::vector<int64_t>& times, const DayLayout& layout,
                   const std::string& header, DayFileLines* lines,
                   DayCount* count, int* error) {
  if (!seek_to(stream, 0)) {
    *error = last_error();
    return false;
  }
  std::string kept;
  std::vector<std::pair<size_t, size_t>> spans;
  start_day_file_lines(lines, stream, size);
  DayFileLine line = {};
  while (next_day_file_line(lines, layout, header, &line)) {
    // A row is the same row whichever line end an editor left it.
    if (line.kind == DAY_ROW &&
        std::binary_search(times.begin(), times.end(), line.time)) {
      const std::string_view body = line_body(line.begin, line.end);
      spans.emplace_back(kept.size(), body.size());
      kept.append(body.data(), body.size());
    }
  }
  if (lines->error != 0) {
    *error = lines->error;
    return false;
  }
  std::vector<std::string_view> rows;
  rows.reserve(spans.size());
  for (const auto& span : spans) {
    rows.emplace_back(kept.data() + span.first, span.second);
  }
  count_alike(&rows, count);
  return true;
}

bool in_day(int64_t time) { return time >= 0 && time < SECONDS_PER_DAY; }

// A row's values are read where the line reader hands them out.
static_assert(LINE_SLACK >= ROW_SLACK, "a line leaves room to read past it");

// The values of the file's rows up to size, the first row at each time of
// the day, added in time order: for a day whose rows are not in order.
bool add_values_in_order(std::FILE* stream, uint64_t size,
                         const DayLayout& layout, const std::string& header,
                         DayCounting* counting, DayCount* count, int* error) {
  if (!seek_to(stream, 0)) {
    *error = last_error();
    return false;
  }
  // The values of each row, one after another in text.
  struct Taken {
    int64_t time;
    size_t begin, end;
  };
  std::vector<Taken> rows;
  std::string text;
  DayFileLines* lines = &counting->lines;
  start_day_file_lines(lines, stream, size);
  DayFileLine line = {};
  while (next_day_file_line(lines, layout, header, &line)) {
    if (line.kind != DAY_ROW || !in_day(line.time)) continue;
    const std::string_view values =
        line_body(line.begin, line.end).substr(line.stamp + 1);
    rows.push_back({line.time, text.size(), text.size() + values.size()});
    text.append(values.data(), values.size());
  }
  text.append(ROW_SLACK, '\0');
  if (lines->error != 0) {
    *error = lines->error;
    return false;
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Taken& first, const Taken& second) {
                     return first.time < second.time;
                   });
  start_day_values(&count->values, static_cast<size_t>(layout.value_count),
                   *counting->limits, counting->frame);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && rows[i].time == rows[i - 1].time) continue;
    add_row_values(&count->values, *counting->limits, rows[i].time,
                   text.data() + rows[i].begin, text.data() + rows[i].end);
  }
  return true;
}

// Adds the values of a row of the day that comes after every row before
// it. False, the values then to be taken in a second pass, once a time of
// the day comes that no row before held, after a later one.
bool add_values_in_step(DayCount* count,
                        const std::vector<ColumnLimits>& limits,
                        const DayFileLine& line, bool after_all,
                        const std::vector<int64_t>& times) {
  if (!in_day(line.time)) return true;
  if (!after_all) {
    return std::binary_search(times.begin(), times.end(), line.time);
  }
  const std::string_view body = line_body(line.begin, line.end);
  add_row_values(&count->values, limits, line.time,
                 body.data() + line.stamp + 1, body.data() + body.size());
  return true;
}

// The rows at the times of again, those not after every row before them,
// compared for repeats and conflicts in a second pass; their times then
// join times (ascending), each once.
bool add_times_again(std::FILE* stream, uint64_t size, const DayLayout& layout,
                     const std::string& header, DayCounting* counting,
                     DayCount* count, std::vector<int64_t>* times, int* error) {
  std::vector<int64_t>& again = counting->again;
  std::sort(again.begin(), again.end());
  again.erase(std::unique(again.begin(), again.end()), again.end());
  if (!count_rows_at(stream, size, again, layout, header, &counting->lines,
                     count, error)) {
    return false;
  }
  const size_t ascending = times->size();
  times->insert(times->end(), again.begin(), again.end());
  std::inplace_merge(times->begin(),
                     times->begin() + static_cast<std::ptrdiff_t>(ascending),
                     times->end());
  times->erase(std::unique(times->begin(), times->end()), times->end());
  return true;
}

}  // namespace

int64_t most_common(std::vector<int64_t>* steps) {
  if (steps->empty()) return 0;
  // Nearly every day steps by one interval almost throughout: a step more
  // than half of them take is the most common, with no sort.
  const int64_t first = steps->front();
  const auto first_count =
      static_cast<size_t>(std::count(steps->begin(), steps->end(), first));
  if (2 * first_count > steps->size()) return first;
  std::sort(steps->begin(), steps->end());
  int64_t best = 0;
  size_t best_run = 0;
  for (size_t at = 0; at < steps->size();) {
    size_t end = at;
    while (end < steps->size() && (*steps)[end] == (*steps)[at]) ++end;
    if (end - at > best_run) {
      best = (*steps)[at];
      best_run = end - at;
    }
    at = end;
  }
  return best;
}

void take_steps(const std::vector<int64_t>& times,
                std::vector<int64_t>* steps) {
  steps->clear();
  for (size_t i = 1; i < times.size(); ++i) {
    steps->push_back(times[i] - times[i - 1]);
  }
}

// The day's own interval, from its distinct times (ascending), and then
// only the times that lie in the day.
void settle_times(std::vector<int64_t>* steps, std::vector<int64_t>* times,
                  DayCount* count) {
  take_steps(*times, steps);
  // A step longer than a day gives no expected row: such a day, as one of
  // a single time, is measured by the interval of the other days.
  count->own_interval = most_common(steps);
  if (count->own_interval > SECONDS_PER_DAY) count->own_interval = 0;
  times->erase(std::remove_if(times->begin(), times->end(),
                              [](int64_t time) { return !in_day(time); }),
               times->end());
  count->wanders =
      count->own_interval > 0 && !at_exact_steps(*times, count->own_interval);
  if (count->wanders) {
    take_steps(*times, steps);
    count->own_interval = slot_interval(*times, steps);
  }
}

bool count_day_file(std::FILE* stream, uint64_t limit, const DayLayout& layout,
                    DayCounting* counting, DayCount* count, uint64_t* bytes,
                    int* error) {
  DayFileLines* lines = &counting->lines;
  std::vector<int64_t> times = std::move(count->times);
  times.clear();
  *count = DayCount();
  *bytes = 0;
  const std::string header = header_text(layout);
  // A row after every row before it can be the same as none of them. The
  // others, few in a day written in order, are the only ones whose time
  // may be held twice.
  std::vector<int64_t>& again = counting->again;
  again.clear();
  int64_t previous = 0;
  const std::vector<ColumnLimits>* limits = counting->limits;
  // Values are added as the rows come while they come in order.
  bool values_in_order = limits != nullptr;
  if (limits != nullptr) {
    start_day_values(&count->values, static_cast<size_t>(layout.value_count),
                     *limits, counting->frame);
  }
  start_day_file_lines(lines, stream, limit);
  DayFileLine line = {};
  while (next_day_file_line(lines, layout, header, &line)) {
    const bool first_line = *bytes == 0;
    *bytes += static_cast<uint64_t>(line.end - line.begin);
    const int64_t time = line.time;
    switch (line.kind) {
      case DAY_HEADER:
        // The header that starts the file is no other line; any copy is.
        if (!first_line) ++count->other_lines;
        break;
      case DAY_OTHER:
        ++count->other_lines;
        break;
      case DAY_ROW: {
        const bool after_all = count->rows == 0 || time > count->last;
        if (after_all) {
          times.push_back(time);
        } else {
          again.push_back(time);
        }
        values_in_order =
            values_in_order &&
            add_values_in_step(count, *limits, line, after_all, times);
        if (count->rows > 0 && time < previous) ++count->out_of_order;
        count->first = count->rows == 0 ? time : std::min(count->first, time);
        count->last = count->rows == 0 ? time : std::max(count->last, time);
        previous = time;
        ++count->rows;
        break;
      }
    }
  }
  if (lines->error != 0) {
    *error = lines->error;
    return false;
  }
  if (limits != nullptr && !values_in_order &&
      !add_values_in_order(stream, *bytes, layout, header, counting, count,
                           error)) {
    return false;
  }
  if (limits != nullptr) finish_day_values(&count->values, *limits);
  if (!again.empty() && !add_times_again(stream, *bytes, layout, header,
                                         counting, count, &times, error)) {
    return false;
  }
  settle_times(&counting->steps, &times, count);
  count->times = std::move(times);
  return true;
}

namespace {

// Marks the quarters of an hour that the span [from, to) without a row
// touches, and keeps it when it is the longest gap yet.
void add_gap(DayFigures* figures, int64_t from, int64_t to) {
  ++figures->gaps;
  for (int64_t bin = from / GAP_BIN_SECONDS;
       bin <= (to - 1) / GAP_BIN_SECONDS && bin < GAP_BINS; ++bin) {
    figures->gap_bins.set(static_cast<size_t>(bin));
  }
  if (to - from > figures->longest_gap) {
    figures->longest_gap = to - from;
    figures->longest_gap_from = from;
  }
}

void figure_exact(const DayCount& count, DayFigures* figures) {
  const int64_t interval = figures->interval;
  if (figures->expected_rows > 0) {
    const auto held = static_cast<int64_t>(count.times.size());
    figures->available_permille =
        std::min<int64_t>(1000, held * 1000 / figures->expected_rows);
  }
  int64_t from = 0;  // midnight, then each time of the day
  const auto span_to = [figures, &from, interval](int64_t time) {
    if (2 * (time - from) > 3 * interval) add_gap(figures, from, time);
    from = time;
  };
  for (const int64_t time : count.times) span_to(time);
  span_to(SECONDS_PER_DAY);
}

void figure_slots(const DayCount& count, DayFigures* figures) {
  const int64_t interval = figures->interval;
  const int64_t slots = figures->expected_rows;
  int64_t held = 0;
  int64_t next = 0;  // the first slot not yet known to hold a row
  for (const int64_t time : count.times) {
    const int64_t slot = time / interval;
    if (slot >= slots) break;  // the part of a slot the day ends in
    if (slot < next) continue;
    if (slot > next) add_gap(figures, next * interval, slot * interval);
    ++held;
    next = slot + 1;
  }
  if (next < slots) add_gap(figures, next * interval, slots * interval);
  if (slots > 0) figures->available_permille = held * 1000 / slots;
}

}  // namespace

bool at_exact_steps(const std::vector<int64_t>& times, int64_t interval) {
  if (interval <= 1) return true;
  // The one remainder that more than half of them may share, found in one
  // pass (a majority vote), then counted.
  int64_t candidate = 0;
  size_t votes = 0;
  for (const int64_t time : times) {
    const int64_t remainder = time % interval;
    if (votes == 0) candidate = remainder;
    votes = remainder == candidate ? votes + 1 : votes - 1;
  }
  const auto shared = static_cast<size_t>(std::count_if(
      times.begin(), times.end(),
      [=](int64_t time) { return time % interval == candidate; }));
  return 2 * shared > times.size();
}

int64_t slot_interval(const std::vector<int64_t>& times,
                      std::vector<int64_t>* steps) {
  if (steps->empty()) return 0;
  const auto middle =
      steps->begin() + static_cast<std::ptrdiff_t>(steps->size() / 2);
  std::nth_element(steps->begin(), middle, steps->end());
  const int64_t longest = std::min(*middle * 3 / 2, SECONDS_PER_DAY / 2);
  const size_t allowed = times.size() / 100;
  for (int64_t interval = longest; interval > 1; --interval) {
    if (SECONDS_PER_DAY % interval != 0) continue;
    size_t shared = 0;
    for (size_t i = 1; i < times.size() && shared <= allowed; ++i) {
      if (times[i] / interval == times[i - 1] / interval) ++shared;
    }
    if (shared <= allowed) return interval;
  }
  return 1;
}

DayFigures figure_day(const DayCount& count, int64_t interval) {
  DayFigures figures;
  if (interval <= 0) return figures;
  figures.interval = interval;
  figures.expected_rows = SECONDS_PER_DAY / interval;
  if (count.wanders) {
    figure_slots(count, &figures);
  } else {
    figure_exact(count, &figures);
  }
  return figures;
}
