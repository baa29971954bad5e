// Value figures: what one column's values over a day say, row by row in
// time order: how many are numbers, empty or other, their range and mean,
// the longest run at one value, and the values a limits file flags.
#ifndef FERROW_CONVERTER_VALUE_FIGURES_H
#define FERROW_CONVERTER_VALUE_FIGURES_H

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// What a value's text is. A number is an optional sign, digits with an
// optional decimal point and fraction (one digit at least in all), an
// optional exponent (e or E, an optional sign, digits), and nothing else.
enum ValueKind { VALUE_NUMBER, VALUE_EMPTY, VALUE_OTHER };

// The kind of the text [begin, end); for a number, its value, the double
// nearest to it (infinite past the double's range).
ValueKind read_value(const char* begin, const char* end, double* number);

// A column's limits, each set or not.
struct ColumnLimits {
  bool has_min = false;
  bool has_max = false;
  bool has_spike = false;
  bool has_flat = false;
  double min = 0;
  double max = 0;
  double spike = 0;   // the most a value may differ from its neighbours' mean
  uint64_t flat = 0;  // rows at one value from which a run is flagged
};

inline bool has_range(const ColumnLimits& limits) {
  return limits.has_min || limits.has_max;
}

// The limits of the column at index; none set where limits holds none.
inline const ColumnLimits& limits_of(const std::vector<ColumnLimits>& limits,
                                     size_t index) {
  static const ColumnLimits NONE;
  return index < limits.size() ? limits[index] : NONE;
}

// A column's scale before its first number of up to eight digits.
constexpr uint32_t NO_SCALE = UINT32_MAX;

// While a day is read, a column's numbers of up to eight digits at the
// scale of the first of them (its digits after the point), each as a whole
// number times ten to the scale: their sum, exact, and their range, kept
// apart from the other numbers' until the day's end. Tens of millions of
// values pass here, and whole numbers are figured without a division.
struct WholeNumbers {
  uint32_t scale = NO_SCALE;  // set: a number came at it
  int64_t sum = 0;
  int64_t min = INT64_MAX;
  int64_t max = INT64_MIN;
  uint64_t min_row = 0;  // of the day's rows, the first at min
  uint64_t max_row = 0;
  std::string min_text;
  std::string max_text;
};

// A sum of numbers that cannot overflow while they are finite: those of
// 2^960 or more apart, scaled down by 2^128 (which is exact), each part
// with the compensation for what each addition rounded away. A sum of
// numbers below 2^960 alone is the sum a double would have.
struct ValueSum {
  double sum = 0;
  double error = 0;
  double large = 0;  // times 2^128
  double large_error = 0;
};

// The mean of count numbers of sum; count must be more than 0.
double mean_of(const ValueSum& sum, uint64_t count);

// One column's figures over the rows taken so far, with what the next row
// needs of the ones before it.
struct ColumnFigures {
  uint64_t rows = 0;  // with numbers, set at the day's end
  uint64_t numbers = 0;
  uint64_t empty = 0;
  uint64_t other = 0;
  // The range, no number before the first number; while the day is read,
  // of the numbers that are not whole.
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();
  std::string min_text;  // the first text in time order at min
  std::string max_text;
  uint64_t min_row = 0;  // while the day is read
  uint64_t max_row = 0;
  ValueSum sum;  // of the numbers
  WholeNumbers whole;
  uint64_t flat_rows = 0;  // the longest run at one value; 0: none
  int64_t flat_from = 0;   // the time of its first row
  uint64_t out_of_range = 0;
  uint64_t spikes = 0;
  // The run going on, from the day's row run_start on, at run_whole (a
  // whole number) or run_value (no number while none goes on), and the two
  // rows before the next, kept where the limits check spikes.
  uint64_t run_start = 0;
  int64_t run_from = 0;
  uint32_t run_places = NO_SCALE;  // of a whole run_whole; NO_SCALE: none
  int64_t run_whole = 0;
  double run_value = std::numeric_limits<double>::quiet_NaN();
  bool before_is_number = false;
  bool last_is_number = false;
  double before = 0;
  double last = 0;
};

// The mean of the numbers; numbers must be more than 0.
double mean_of(const ColumnFigures& column);

// True when the column's longest flat run is one the limits flag.
inline bool is_flagged_flat(const ColumnFigures& column,
                            const ColumnLimits& limits) {
  return limits.has_flat && column.numbers > 0 &&
         column.flat_rows >= limits.flat;
}

// Where a day lies on a chart of the report's range, width pixels across:
// seconds from the range's start to the day's, and the range's seconds.
struct ChartFrame {
  int32_t width = 0;  // 0: no chart
  int64_t offset = 0;
  int64_t span = 0;
};

// A pixel column of a column's chart: the first, last, smallest and
// largest number there, which are enough to draw the line that every
// point would draw, and whether a value there is out of range or a spike.
struct ChartPixel {
  int32_t pixel;
  double first, last, min, max;
  bool min_first;        // the smallest came before the largest
  int64_t first_second;  // from the range's start
  int64_t last_second;
  bool flagged;  // a value here is out of range or a spike: mark
  double mark;
};

// A flagged flat run, from its first row's second to its last's.
struct ChartBand {
  int64_t from, to;
};

struct ColumnChart {
  std::vector<ChartPixel> pixels;  // in time order
  std::vector<ChartBand> bands;
};

// Every value column of a day, in the header's order, with their charts
// when the frame has a width.
struct DayValues {
  std::vector<ColumnFigures> columns;
  ChartFrame frame;
  std::vector<ColumnChart> charts;
  bool checked = false;   // the limits set something for some column
  uint64_t rows = 0;      // taken so far
  int64_t last_time = 0;  // of the last of them
};

// Starts a day of count columns with limits, drawn in frame.
void start_day_values(DayValues* values, size_t count,
                      const std::vector<ColumnLimits>& limits,
                      const ChartFrame& frame);

// Bytes past a row's end that add_row_values may read, a word at a time;
// what they hold is no part of the row.
constexpr size_t ROW_SLACK = 64;

// Adds a row's values, the bytes after its timestamp's comma up to its
// line end, [begin, end): as many fields as columns, comma-separated.
// ROW_SLACK bytes past end must be there to read.
void add_row_values(DayValues* values, const std::vector<ColumnLimits>& limits,
                    int64_t time, const char* begin, const char* end);

// Ends the day: each column's rows and numbers are set, and a flat run
// that reaches the end is a run of the day.
void finish_day_values(DayValues* values,
                       const std::vector<ColumnLimits>& limits);

#endif
