// Value figures: what one column's values over a day say.
#include "converter/value_figures.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "converter/byte_scan.h"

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
  // count says when, and the C library then reads the text.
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

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

const ColumnLimits NO_LIMITS;

// Marks for the bytes at at that are no digit, one bit a byte from the
// first where the processor has SSE2 (sixteen bytes), else the high bit of
// each of eight; MARK_SHIFT turns a mark's place into its byte's.
#if defined(__SSE2__)
constexpr int MARK_BITS = 1;
constexpr int MARK_SHIFT = 0;

uint64_t non_digits_at(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // Compared as signed bytes, those past 127 fall below '0'.
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8('0')),
                   _mm_cmpgt_epi8(bytes, _mm_set1_epi8('9')))));
}
#else
constexpr int MARK_BITS = 8;
constexpr int MARK_SHIFT = 3;

uint64_t non_digits_at(const char* at) {
  constexpr uint64_t HIGH = 0xF0F0F0F0F0F0F0F0;
  constexpr uint64_t THREES = 0x3030303030303030;
  const uint64_t word = load_word(at);
  // A digit's high half is 3 and its low half at most 9; a carry here
  // goes only from a byte that is no digit to the bytes after it.
  const uint64_t off = ((word & HIGH) ^ THREES) |
                       (((word + 0x0606060606060606) & HIGH) ^ THREES);
  return (((off & BYTE_LOW_SEVEN) + BYTE_LOW_SEVEN) | off) & ~BYTE_LOW_SEVEN;
}
#endif

// A row's reading looks this far past its end.
static_assert(ROW_SLACK >= COMMA_BLOCK - 1 && ROW_SLACK >= 15,
              "the slack past a row holds the last block read");

// The whole number that word's first count digits (1 to 8) write.
uint64_t digits_value(uint64_t word, uint64_t count) {
  // Shifted up, the digits are the last of eight with zeros before them;
  // then pairs, fours and the eight are summed in place.
  uint64_t digits = (word - 0x3030303030303030) << (8 * (8 - count));
  digits = digits * 10 + (digits >> 8);
  return (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
}

// The places of a field whose number is not whole: read otherwise, or no
// number at all.
constexpr uint32_t NOT_WHOLE = 8;

// A field as read: its kind, and for a number read from one word, its
// digits as a whole number with its sign and how many of them follow the
// point; for any other number, the number.
struct Field {
  ValueKind kind;
  int64_t whole;
  uint32_t places;
  double number;
};

// The field [begin, end) as read_value reads it, apart, so that a field
// read from one word is no variable in memory.
Field read_slowly(const char* begin, const char* end) {
  double number = 0;
  const ValueKind kind = read_value(begin, end, &number);
  return Field{kind, 0, NOT_WHOLE, number};
}

// The field [begin, end) of a row, as read_value reads it. Most fields a
// logger writes, a sign and then up to eight digits and a point, are read
// from one word.
inline Field read_field(const char* begin, const char* end) {
  const bool negative = *begin == '-';
  const char* at = begin + (*begin == '-' || *begin == '+' ? 1 : 0);
  const auto size = static_cast<uint64_t>(end - at);
  if (size - 1 < 8) {
    const uint64_t word = load_word(at);
    const uint64_t marks =
        non_digits_at(at) & (~uint64_t{0} >> (64 - MARK_BITS * size));
    uint64_t digits = word;
    uint64_t count = size;
    uint64_t places = 0;
    bool read = marks == 0;
    if (!read && (marks & (marks - 1)) == 0 && size > 1) {
      // One byte that is no digit: a point, which the digits close over.
      const auto point =
          static_cast<uint64_t>(__builtin_ctzll(marks) >> MARK_SHIFT);
      const uint64_t before = (uint64_t{1} << (8 * point)) - 1;
      read = ((word >> (8 * point)) & 0xFF) == '.';
      digits = (word & before) | ((word >> 8) & ~before);
      count = size - 1;
      places = size - 1 - point;
    }
    if (read) {
      // The sign goes on without a branch, which would be a guess: signs
      // come as they please.
      const auto whole = static_cast<int64_t>(digits_value(digits, count));
      const int64_t minus = -static_cast<int64_t>(negative);
      return Field{VALUE_NUMBER, (whole ^ minus) - minus,
                   static_cast<uint32_t>(places), 0};
    }
  }
  return read_slowly(begin, end);
}

// A whole number at places as the double nearest to it, as read_value
// reads its digits (a zero without its sign, which no figure tells apart).
double whole_number(int64_t whole, uint32_t places) {
  return static_cast<double>(whole) / EXACT_POWERS[places];
}

double number_of(const Field& field) {
  return field.places < NOT_WHOLE ? whole_number(field.whole, field.places)
                                  : field.number;
}

// Adds value to sum, keeping in error what each addition rounds away, so
// that the mean of a day of large values close together keeps its last
// digits.
void add_compensated(double* sum, double* error, double value) {
  const double total = *sum + value;
  if (std::isfinite(total)) {
    *error += std::fabs(*sum) >= std::fabs(value) ? (*sum - total) + value
                                                  : (value - total) + *sum;
  }
  *sum = total;
}

// Numbers from LARGE on are summed apart, times SCALED_DOWN: 2^63 numbers,
// far more than a range holds, sum below 2^1023 either way.
constexpr double LARGE = 0x1p960;
constexpr double SCALED_DOWN = 0x1p-128;
constexpr double SCALED_UP = 0x1p128;

void add_to_sum(ValueSum* sum, double value) {
  if (std::fabs(value) < LARGE) {
    add_compensated(&sum->sum, &sum->error, value);
  } else {
    add_compensated(&sum->large, &sum->large_error, value * SCALED_DOWN);
  }
}

// What adding a value found of the rows before it, for the chart.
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

// The run going on ends before row: the longest so far if none before it
// was as long, the earliest winning a tie. Its rows.
uint64_t end_run(ColumnFigures* column, uint64_t row) {
  const uint64_t rows = row - column->run_start;
  if (rows > column->flat_rows) {
    column->flat_rows = rows;
    column->flat_from = column->run_from;
  }
  return rows;
}

// Whether field, a number, is the value of the run going on.
bool goes_on(const ColumnFigures& column, const Field& field) {
  if (field.places == column.run_places) {
    return field.whole == column.run_whole;
  }
  const double run = column.run_places < NOT_WHOLE
                         ? whole_number(column.run_whole, column.run_places)
                         : column.run_value;
  return number_of(field) == run;
}

// The field, whose text is [begin, end), in the row after the day's rows
// so far, added to the column's figures. Every value of tens of millions
// passes here: the counts that follow from others are left to the day's
// end, the checks are made only where limits ask, and a whole number at
// the column's scale is figured as one.
template <bool CHARTED, bool CHECKED>
void add_read(ColumnFigures* column, const ColumnLimits& limits,
              const DayValues& day, int64_t time, const Field& field,
              const char* begin, const char* end, Added* added) {
  const bool is_number = field.kind == VALUE_NUMBER;
  WholeNumbers& whole = column->whole;
  if (whole.scale == NO_SCALE && field.places < NOT_WHOLE) {
    whole.scale = field.places;
  }
  const bool is_whole = field.places == whole.scale;
  const bool checked = CHECKED && (limits.has_spike || has_range(limits));
  const double value = CHARTED || checked || !is_whole ? number_of(field) : 0.0;
  if (CHECKED && limits.has_spike) {
    // The row before is a spike once this one, its second neighbour, is
    // known to be a number. The neighbours' mean is taken of their halves,
    // whose sum does not overflow where theirs would; halving is exact, so
    // that above a double's normal range the mean is the one their sum
    // would give.
    const bool spike =
        is_number && column->last_is_number && column->before_is_number &&
        std::fabs(column->last - (column->before / 2 + value / 2)) >
            limits.spike;
    if (spike) ++column->spikes;
    if (CHARTED) {
      added->spike_before = spike;
      added->spike = column->last;
    }
    column->before_is_number = column->last_is_number;
    column->before = column->last;
    column->last_is_number = is_number;
    column->last = value;
  }
  // A run goes on at the same number; run_value is no number while none
  // goes on.
  if (!is_number || !goes_on(*column, field)) {
    const uint64_t rows = end_run(column, day.rows);
    if (CHARTED && rows > 0) {
      added->run_ended = true;
      added->ended_rows = rows;
      added->ended_from = column->run_from;
      added->ended_to = day.last_time;
    }
    column->run_start = is_number ? day.rows : day.rows + 1;
    column->run_from = time;
    column->run_places = is_whole ? field.places : NO_SCALE;
    column->run_whole = field.whole;
    column->run_value = is_number ? value : NOT_A_NUMBER;
  }
  if (!is_number) {
    if (field.kind == VALUE_EMPTY) ++column->empty;
    if (field.kind == VALUE_OTHER) ++column->other;
    return;
  }
  if (CHARTED) {
    added->number = true;
    added->value = value;
  }
  if (is_whole) {
    // A day's rows, one a second, of at most eight digits sum far inside
    // 63 bits.
    if (field.whole < whole.min) {
      whole.min = field.whole;
      whole.min_row = day.rows;
      whole.min_text.assign(begin, end);
    }
    if (field.whole > whole.max) {
      whole.max = field.whole;
      whole.max_row = day.rows;
      whole.max_text.assign(begin, end);
    }
    whole.sum += field.whole;
  } else {
    // min and max are no number before the first: no comparison holds.
    if (!(value >= column->min)) {
      column->min = value;
      column->min_row = day.rows;
      column->min_text.assign(begin, end);
    }
    if (!(value <= column->max)) {
      column->max = value;
      column->max_row = day.rows;
      column->max_text.assign(begin, end);
    }
    add_to_sum(&column->sum, value);
  }
  if (CHECKED && has_range(limits)) {
    const bool out = (limits.has_min && value < limits.min) ||
                     (limits.has_max && value > limits.max);
    if (out) ++column->out_of_range;
    if (CHARTED) added->out_of_range = out;
  }
}

// The whole numbers' figures joined to the others': the smaller minimum,
// or the earlier of two equal ones, and so on.
void join_whole(ColumnFigures* column) {
  WholeNumbers& whole = column->whole;
  if (whole.scale == NO_SCALE) return;
  const double low = whole_number(whole.min, whole.scale);
  const double high = whole_number(whole.max, whole.scale);
  if (!(low >= column->min) ||
      (low == column->min && whole.min_row < column->min_row)) {
    column->min = low;
    column->min_text = whole.min_text;
  }
  if (!(high <= column->max) ||
      (high == column->max && whole.max_row < column->max_row)) {
    column->max = high;
    column->max_text = whole.max_text;
  }
  add_to_sum(&column->sum, whole_number(whole.sum, whole.scale));
  whole = WholeNumbers();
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
  // A number past a double's range is not drawn, nor its mark.
  if (added.spike_before && std::isfinite(added.spike) &&
      !chart->pixels.empty()) {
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

// The row's fields, [begin, end) of a row with ROW_SLACK past it, added
// to the day's columns, and drawn on their charts when CHARTED; CHECKED:
// the limits check some column.
template <bool CHARTED, bool CHECKED>
void add_fields(DayValues* values, const std::vector<ColumnLimits>& limits,
                int64_t time, const char* begin, const char* end) {
  ColumnFigures* columns = values->columns.data();
  const size_t count = values->columns.size();
  CommaCursor commas{};
  start_commas(&commas, begin, end);
  const char* field = begin;
  for (size_t i = 0; i < count; ++i) {
    // The last column's field, and those a row lacks, end at its end.
    const char* stop = i + 1 < count ? next_comma(&commas) : end;
    const Field read = read_field(field, stop);
    const ColumnLimits& column_limits =
        CHECKED ? limits_of(limits, i) : NO_LIMITS;
    Added added{};
    add_read<CHARTED, CHECKED>(&columns[i], column_limits, *values, time, read,
                               field, stop, &added);
    if (CHARTED) {
      chart_value(&values->charts[i], values->frame, column_limits, time,
                  added);
    }
    field = stop == end ? end : stop + 1;
  }
}

}  // namespace

double mean_of(const ValueSum& sum, uint64_t count) {
  const auto numbers = static_cast<double>(count);
  const double small = (sum.sum + sum.error) / numbers;
  if (sum.large == 0 && sum.large_error == 0) return small;
  const double mean =
      small + (sum.large + sum.large_error) / numbers * SCALED_UP;
  // Finite numbers' mean lies within their range, but the last rounding
  // may carry it past the largest double; a number past a double's range
  // (read as infinite) leaves it infinite.
  if (std::isinf(mean) && std::isfinite(sum.large)) {
    return std::copysign(DBL_MAX, mean);
  }
  return mean;
}

double mean_of(const ColumnFigures& column) {
  return mean_of(column.sum, column.numbers);
}

void start_day_values(DayValues* values, size_t count,
                      const std::vector<ColumnLimits>& limits,
                      const ChartFrame& frame) {
  values->checked = false;
  for (const ColumnLimits& column : limits) {
    values->checked = values->checked || has_range(column) ||
                      column.has_spike || column.has_flat;
  }
  values->columns.assign(count, ColumnFigures{});
  values->frame = frame;
  values->charts.assign(frame.width > 0 ? count : 0, ColumnChart{});
  values->rows = 0;
  values->last_time = 0;
}

void add_row_values(DayValues* values, const std::vector<ColumnLimits>& limits,
                    int64_t time, const char* begin, const char* end) {
  const bool charted = !values->charts.empty();
  if (values->checked) {
    if (charted) {
      add_fields<true, true>(values, limits, time, begin, end);
    } else {
      add_fields<false, true>(values, limits, time, begin, end);
    }
  } else if (charted) {
    add_fields<true, false>(values, limits, time, begin, end);
  } else {
    add_fields<false, false>(values, limits, time, begin, end);
  }
  values->last_time = time;
  ++values->rows;
}

void finish_day_values(DayValues* values,
                       const std::vector<ColumnLimits>& limits) {
  for (size_t i = 0; i < values->columns.size(); ++i) {
    ColumnFigures& column = values->columns[i];
    column.rows = values->rows;
    column.numbers = column.rows - column.empty - column.other;
    join_whole(&column);
    const int64_t run_from = column.run_from;
    const uint64_t run_rows = end_run(&column, values->rows);
    if (i < values->charts.size() && run_rows > 0) {
      chart_run(&values->charts[i], values->frame, limits_of(limits, i),
                run_rows, run_from, values->last_time);
    }
  }
}
