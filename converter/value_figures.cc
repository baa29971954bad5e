// Value figures: what one column's values over a day say.
#include "converter/value_figures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The powers of ten that a double holds exactly.
constexpr double EXACT_POWERS[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MOST_EXACT_POWER = 22;
constexpr uint64_t MOST_EXACT_MANTISSA = uint64_t{1} << 53;

}  // namespace

ValueKind read_value(const char* begin, const char* end, double* number) {
  if (begin == end) return VALUE_EMPTY;
  const char* at = begin;
  const bool negative = *at == '-';
  if (*at == '+' || *at == '-') ++at;
  // The digits go into one whole number, which wraps past 19 of them: the
  // count says when, and the C library then reads the text. Tens of
  // millions of values pass here, so the loop keeps to locals.
  uint64_t mantissa = 0;
  const char* digits = at;
  for (; at < end && is_digit(*at); ++at) {
    mantissa = mantissa * 10 + static_cast<uint64_t>(*at - '0');
  }
  auto count = static_cast<int>(at - digits);
  int scale = 0;
  if (at < end && *at == '.') {
    const char* fraction = ++at;
    for (; at < end && is_digit(*at); ++at) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*at - '0');
    }
    scale = -static_cast<int>(at - fraction);
    count -= scale;
  }
  if (count == 0) return VALUE_OTHER;
  if (at < end && (*at == 'e' || *at == 'E')) {
    ++at;
    const bool below = at < end && *at == '-';
    if (at < end && (*at == '+' || *at == '-')) ++at;
    if (at == end || !is_digit(*at)) return VALUE_OTHER;
    int exponent = 0;
    for (; at < end && is_digit(*at); ++at) {
      if (exponent < 100000) exponent = exponent * 10 + (*at - '0');
    }
    scale += below ? -exponent : exponent;
  }
  if (at != end) return VALUE_OTHER;
  // A whole number a double holds exactly, times or over a power of ten
  // it holds exactly, is one rounding away from the nearest double; else
  // the C library works it out.
  if (count <= 19 && mantissa <= MOST_EXACT_MANTISSA &&
      scale >= -MOST_EXACT_POWER && scale <= MOST_EXACT_POWER) {
    const auto whole = static_cast<double>(mantissa);
    *number =
        scale < 0 ? whole / EXACT_POWERS[-scale] : whole * EXACT_POWERS[scale];
    if (negative) *number = -*number;
  } else {
    *number = std::strtod(std::string(begin, end).c_str(), nullptr);
  }
  return VALUE_NUMBER;
}

namespace {

// What adding a value found of the rows before it.
struct Added {
  bool number;
  double value;
  bool out_of_range;
  bool spike_before;  // the row before is a spike, of this value:
  double spike;
  bool run_ended;  // a run ended with the row before: its rows, times
  uint64_t ended_rows;
  int64_t ended_from, ended_to;
};

// A number's share of the figures: the range, the sum and the run it goes
// on (goes_on) or starts.
void add_number(ColumnFigures* column, int64_t time, double value,
                const char* begin, const char* end, bool goes_on) {
  if (column->numbers == 0 || value < column->min) {
    column->min = value;
    column->min_text.assign(begin, end);
  }
  if (column->numbers == 0 || value > column->max) {
    column->max = value;
    column->max_text.assign(begin, end);
  }
  ++column->numbers;
  // Compensated, so that the mean of a day of large values close together
  // keeps its last digits.
  const double sum = column->sum + value;
  if (std::isfinite(sum)) {
    column->sum_error += std::fabs(column->sum) >= std::fabs(value)
                             ? (column->sum - sum) + value
                             : (value - sum) + column->sum;
  }
  column->sum = sum;
  if (goes_on) {
    ++column->run_rows;
  } else {
    column->run_rows = 1;
    column->run_from = time;
    column->run_value = value;
  }
  if (column->run_rows > column->flat_rows) {
    column->flat_rows = column->run_rows;
    column->flat_from = column->run_from;
  }
}

Added add_read(ColumnFigures* column, const ColumnLimits& limits, int64_t time,
               const char* begin, const char* end) {
  Added added{};
  double value = 0;
  const ValueKind kind = read_value(begin, end, &value);
  const bool is_number = kind == VALUE_NUMBER;
  added.number = is_number;
  added.value = value;
  ++column->rows;
  // The row before is a spike once this one, its second neighbour, is
  // known to be a number.
  added.spike_before =
      limits.has_spike && is_number && column->last_is_number &&
      column->before_is_number &&
      std::fabs(column->last - (column->before + value) / 2) > limits.spike;
  if (added.spike_before) {
    ++column->spikes;
    added.spike = column->last;
  }
  column->before_is_number = column->last_is_number;
  column->before = column->last;
  column->last_is_number = is_number;
  column->last = value;
  if (kind == VALUE_EMPTY) ++column->empty;
  if (kind == VALUE_OTHER) ++column->other;
  const bool goes_on =
      is_number && column->run_rows > 0 && value == column->run_value;
  if (!goes_on && column->run_rows > 0) {
    added.run_ended = true;
    added.ended_rows = column->run_rows;
    added.ended_from = column->run_from;
    added.ended_to = column->last_time;
  }
  column->last_time = time;
  if (!is_number) {
    column->run_rows = 0;
    return added;
  }
  add_number(column, time, value, begin, end, goes_on);
  added.out_of_range = (limits.has_min && value < limits.min) ||
                       (limits.has_max && value > limits.max);
  if (added.out_of_range) ++column->out_of_range;
  return added;
}

// A flagged flat run as a band of the chart; one that begins in the pixel
// column where the band before ends, or the next, widens it, so that a
// day holds no more bands than pixel columns.
void chart_run(ColumnChart* chart, const ChartFrame& frame,
               const ColumnLimits& limits, uint64_t rows, int64_t from,
               int64_t to) {
  if (!limits.has_flat || rows < limits.flat) return;
  const ChartBand band{frame.offset + from, frame.offset + to};
  if (!chart->bands.empty() &&
      band.from * frame.width / frame.span <=
          chart->bands.back().to * frame.width / frame.span + 1) {
    chart->bands.back().to = band.to;
    return;
  }
  chart->bands.push_back(band);
}

// The row's value on the column's chart, into the pixel column it falls
// in, and the marks that adding it found of the rows before.
void chart_value(ColumnChart* chart, const ChartFrame& frame,
                 const ColumnLimits& limits, int64_t time, const Added& added) {
  if (added.spike_before && !chart->pixels.empty()) {
    chart->pixels.back().flagged = true;
    chart->pixels.back().mark = added.spike;
  }
  if (added.run_ended) {
    chart_run(chart, frame, limits, added.ended_rows, added.ended_from,
              added.ended_to);
  }
  if (!added.number || !std::isfinite(added.value)) return;
  const int64_t second = frame.offset + time;
  const auto pixel = static_cast<int32_t>(second * frame.width / frame.span);
  const double value = added.value;
  if (chart->pixels.empty() || chart->pixels.back().pixel != pixel) {
    chart->pixels.push_back({pixel, value, value, value, value, true, second,
                             second, added.out_of_range, value});
    return;
  }
  ChartPixel& at = chart->pixels.back();
  // The one of the two set last comes second.
  if (value < at.min) {
    at.min = value;
    at.min_first = false;
  }
  if (value > at.max) {
    at.max = value;
    at.min_first = true;
  }
  at.last = value;
  at.last_second = second;
  if (added.out_of_range) {
    at.flagged = true;
    at.mark = value;
  }
}

}  // namespace

double mean_of(const ColumnFigures& column) {
  return (column.sum + column.sum_error) / static_cast<double>(column.numbers);
}

void start_day_values(DayValues* values, size_t count,
                      const ChartFrame& frame) {
  values->columns.assign(count, ColumnFigures{});
  values->frame = frame;
  values->charts.assign(frame.width > 0 ? count : 0, ColumnChart{});
}

void add_row_values(DayValues* values, const std::vector<ColumnLimits>& limits,
                    int64_t time, const char* begin, const char* end) {
  const bool charted = !values->charts.empty();
  const char* field = begin;
  for (size_t i = 0; i < values->columns.size(); ++i) {
    const auto* comma = static_cast<const char*>(
        std::memchr(field, ',', static_cast<size_t>(end - field)));
    const char* stop = comma == nullptr ? end : comma;
    const ColumnLimits& column_limits = limits_of(limits, i);
    const Added added =
        add_read(&values->columns[i], column_limits, time, field, stop);
    if (charted) {
      chart_value(&values->charts[i], values->frame, column_limits, time,
                  added);
    }
    field = comma == nullptr ? end : comma + 1;
  }
}

void finish_day_values(DayValues* values,
                       const std::vector<ColumnLimits>& limits) {
  for (size_t i = 0; i < values->charts.size(); ++i) {
    const ColumnFigures& column = values->columns[i];
    if (column.run_rows > 0) {
      chart_run(&values->charts[i], values->frame, limits_of(limits, i),
                column.run_rows, column.run_from, column.last_time);
    }
  }
}
