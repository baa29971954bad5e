// Day figures: how complete one daily file is, read back from its lines.
#include "converter/day_figures.h"

#include <algorithm>
#include <string_view>

namespace {

// Repeats and conflicts among the rows at the given times, sorted: rows at
// one timestamp stand side by side in the order of their bytes, since a
// comma, which ends every timestamp, sorts before every byte a time is
// written with.
void count_alike(const DayRows& day, const std::vector<int64_t>& times,
                 DayCount* count) {
  std::vector<std::string_view> rows;
  for (const DayLine& row : day.rows) {
    if (std::binary_search(times.begin(), times.end(), row.time)) {
      rows.emplace_back(bytes_of(day, row), row.size);
    }
  }
  std::sort(rows.begin(), rows.end());
  uint64_t distinct_rows = 0;
  uint64_t distinct_stamps = 0;
  std::string_view last_stamp;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && rows[i] == rows[i - 1]) continue;
    ++distinct_rows;
    const std::string_view stamp = rows[i].substr(0, rows[i].find(','));
    if (distinct_stamps == 0 || stamp != last_stamp) ++distinct_stamps;
    last_stamp = stamp;
  }
  count->repeated = rows.size() - distinct_rows;
  count->conflicting = distinct_rows - distinct_stamps;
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

void count_day(const DayRows& day, DayCount* count) {
  std::vector<int64_t> times = std::move(count->times);
  times.clear();
  *count = DayCount();
  count->rows = day.rows.size();
  count->other_lines = day.foreign.size() + (day.torn.size != 0 ? 1 : 0) +
                       day.headers - (day.headed ? 1 : 0);
  // A row after every row before it can be the same as none of them. The
  // others, few in a day written in order, are the only ones whose time
  // may be held twice: only rows at their times are compared.
  std::vector<int64_t> again;
  for (size_t i = 0; i < day.rows.size(); ++i) {
    const int64_t time = day.rows[i].time;
    if (i == 0 || time > count->last) {
      times.push_back(time);
    } else {
      again.push_back(time);
    }
    if (i > 0 && time < day.rows[i - 1].time) ++count->out_of_order;
    count->first = i == 0 ? time : std::min(count->first, time);
    count->last = i == 0 ? time : std::max(count->last, time);
  }
  if (!again.empty()) {
    std::sort(again.begin(), again.end());
    again.erase(std::unique(again.begin(), again.end()), again.end());
    count_alike(day, again, count);
    const size_t ascending = times.size();
    times.insert(times.end(), again.begin(), again.end());
    std::inplace_merge(times.begin(),
                       times.begin() + static_cast<std::ptrdiff_t>(ascending),
                       times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
  }
  std::vector<int64_t> steps;
  steps.reserve(times.size());
  for (size_t i = 1; i < times.size(); ++i) {
    steps.push_back(times[i] - times[i - 1]);
  }
  count->own_interval = most_common(&steps);
  times.erase(std::remove_if(times.begin(), times.end(),
                             [](int64_t time) {
                               return time < 0 || time >= SECONDS_PER_DAY;
                             }),
              times.end());
  count->times = std::move(times);
}

DayFigures figure_day(const DayCount& count, int64_t interval) {
  DayFigures figures;
  if (interval <= 0) return figures;
  figures.interval = interval;
  figures.expected_rows = SECONDS_PER_DAY / interval;
  if (figures.expected_rows > 0) {
    const auto held = static_cast<int64_t>(count.times.size());
    figures.available_permille =
        std::min<int64_t>(1000, held * 1000 / figures.expected_rows);
  }
  int64_t from = 0;  // midnight, then each time of the day
  const auto span_to = [&figures, &from, interval](int64_t time) {
    const int64_t span = time - from;
    if (2 * span > 3 * interval) {
      ++figures.gaps;
      // No row in (from, time): the quarters from the one holding from to
      // the one holding the last second before time.
      for (int64_t bin = from / GAP_BIN_SECONDS;
           bin <= (time - 1) / GAP_BIN_SECONDS && bin < GAP_BINS; ++bin) {
        figures.gap_bins.set(static_cast<size_t>(bin));
      }
      if (span > figures.longest_gap) {
        figures.longest_gap = span;
        figures.longest_gap_from = from;
      }
    }
    from = time;
  };
  for (const int64_t time : count.times) span_to(time);
  span_to(SECONDS_PER_DAY);
  return figures;
}
