// Tests of what a column's values over a day say, read back from the day's
// file, with figures worked out by hand.
#include "converter/value_figures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converter/day_figures.h"
#include "converter/limits_file.h"
#include "converter/values_report.h"

namespace {

const char HEADER[] = "Date,A,B";
const char PREFIX[] = "2016-02-29 ";
const DayLayout LAYOUT = {HEADER, PREFIX, sizeof PREFIX - 1, 2};
const std::string HEAD = std::string(HEADER) + "\r\n";

// A row whose first column holds value; the second is always empty.
std::string row(const char* time, const char* value) {
  return std::string(PREFIX) + time + "," + value + ",\r\n";
}

// Rows a second apart from midnight, one for each value.
std::string rows(const std::vector<const char*>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "00:00:%02zu", i);
    text += row(time, values[i]);
  }
  return text;
}

DayValues values_of(const std::string& file,
                    const std::vector<ColumnLimits>& limits) {
  std::FILE* stream = std::tmpfile();
  EXPECT_NE(stream, nullptr);
  EXPECT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
  std::rewind(stream);
  DayCounting counting;
  counting.limits = &limits;
  DayCount count;
  uint64_t bytes = 0;
  int error = 0;
  EXPECT_TRUE(count_day_file(stream, file.size(), LAYOUT, &counting, &count,
                             &bytes, &error));
  std::fclose(stream);
  return count.values;
}

TEST(ValueFigures, KindsOfValue) {
  const struct {
    const char* text;
    ValueKind kind;
    double number;
  } CASES[] = {
      {"", VALUE_EMPTY, 0},
      {"1", VALUE_NUMBER, 1},
      {"-7", VALUE_NUMBER, -7},
      {"+2.5", VALUE_NUMBER, 2.5},
      {"1.", VALUE_NUMBER, 1},
      {".5", VALUE_NUMBER, 0.5},
      {"1e3", VALUE_NUMBER, 1000},
      {"2.5E-3", VALUE_NUMBER, 0.0025},
      {"1e+2", VALUE_NUMBER, 100},
      {"0.1", VALUE_NUMBER, 0.1},
      // Past the fast path: more digits than a double holds, and large
      // exponents, are the C library's nearest double.
      {"12345678901234567890123", VALUE_NUMBER, 12345678901234567890123.0},
      {"1e300", VALUE_NUMBER, 1e300},
      {"4.9e-324", VALUE_NUMBER, 4.9e-324},
      {".", VALUE_OTHER, 0},
      {"+", VALUE_OTHER, 0},
      {"1e", VALUE_OTHER, 0},
      {"e5", VALUE_OTHER, 0},
      {"1.2.3", VALUE_OTHER, 0},
      {"NAN", VALUE_OTHER, 0},
      {"inf", VALUE_OTHER, 0},
      {" 1", VALUE_OTHER, 0},
      {"1 ", VALUE_OTHER, 0},
      {"0x10", VALUE_OTHER, 0},
      {"--1", VALUE_OTHER, 0},
      {"1e+", VALUE_OTHER, 0},
      // Around the word a row's fields are read from.
      {"12345678", VALUE_NUMBER, 12345678},
      {"123456789", VALUE_NUMBER, 123456789},
      {"-1234.567", VALUE_NUMBER, -1234.567},
      {"1234.5678", VALUE_NUMBER, 1234.5678},
      {"0.0000001", VALUE_NUMBER, 1e-7},
      {"-.5", VALUE_NUMBER, -0.5},
      {"-", VALUE_OTHER, 0},
      {"1..2", VALUE_OTHER, 0},
      {"1a", VALUE_OTHER, 0},
      {"1-", VALUE_OTHER, 0},
      {"\xfa"
       "5",
       VALUE_OTHER, 0},
      {"5\xfa", VALUE_OTHER, 0},
  };
  for (const auto& c : CASES) {
    const std::string text = c.text;
    double number = 0;
    EXPECT_EQ(read_value(text.data(), text.data() + text.size(), &number),
              c.kind)
        << text;
    if (c.kind == VALUE_NUMBER) {
      EXPECT_EQ(number, c.number) << text;
    }
    // In a row, as a field before a comma and as the last, with bytes
    // after the row that could be read as more of it; the row lacks the
    // third field.
    const std::string row = text + "," + text;
    const std::string bytes =
        row + std::string(4, '9') + ",9.9,-9" + std::string(ROW_SLACK, ',');
    DayValues values;
    start_day_values(&values, 3, {}, ChartFrame{});
    add_row_values(&values, {}, 0, bytes.data(), bytes.data() + row.size());
    finish_day_values(&values, {});
    EXPECT_EQ(values.columns[2].empty, 1U) << text;
    values.columns.pop_back();
    for (const ColumnFigures& column : values.columns) {
      EXPECT_EQ(column.numbers, c.kind == VALUE_NUMBER ? 1U : 0U) << text;
      EXPECT_EQ(column.empty, c.kind == VALUE_EMPTY ? 1U : 0U) << text;
      EXPECT_EQ(column.other, c.kind == VALUE_OTHER ? 1U : 0U) << text;
      if (c.kind == VALUE_NUMBER) {
        EXPECT_EQ(column.min, c.number) << text;
        EXPECT_EQ(column.max_text, text);
      }
    }
  }
}

struct ColumnCase {
  const char* name;
  std::string file;
  ColumnLimits limits;
  // Expected, worked out by hand, for the first column.
  uint64_t rows, numbers, empty, other;
  const char* min;
  const char* max;
  double mean;
  uint64_t flat_rows;
  int64_t flat_from;
  uint64_t out_of_range, spikes;
};

ColumnLimits range(double min, double max) {
  ColumnLimits limits;
  limits.has_min = limits.has_max = true;
  limits.min = min;
  limits.max = max;
  return limits;
}

ColumnLimits spike(double size) {
  ColumnLimits limits;
  limits.has_spike = true;
  limits.spike = size;
  return limits;
}

TEST(ValueFigures, HandWorkedColumns) {
  // clang-format off
  const std::vector<ColumnCase> cases = {
      // Every run is one row long: the earliest is the longest.
      {"all numbers", HEAD + rows({"1", "2", "3", "4"}), {},
       4, 4, 0, 0, "1", "4", 2.5, 1, 0, 0, 0},
      {"empties and text", HEAD + rows({"", "abc", "NAN", "1.2.3", " ", "5"}),
       {}, 6, 1, 1, 4, "5", "5", 5, 1, 5, 0, 0},
      // One number four ways: min and max keep the first text.
      {"equal numbers written differently",
       HEAD + rows({"1", "1.0", "+1", "1e0"}), {},
       4, 4, 0, 0, "1", "1", 1, 4, 0, 0, 0},
      // Numbers at the scale of the first (here none after the point) and
      // the others: the first text at min or max is kept across them, and
      // a run goes on from one to the other.
      {"a scale and the others",
       HEAD + rows({"2", "1.0", "1", "3e0", "3"}), {},
       5, 5, 0, 0, "1.0", "3e0", 2, 2, 1, 0, 0},
      {"the others and a scale",
       HEAD + rows({"1.0", "1", "2", "3", "3e0"}), {},
       5, 5, 0, 0, "1.0", "3", 2, 2, 0, 0, 0},
      {"flat at the start", HEAD + rows({"7", "7", "7", "1", "2"}), {},
       5, 5, 0, 0, "1", "7", 4.8, 3, 0, 0, 0},
      {"flat in the middle", HEAD + rows({"1", "7", "7", "7", "2"}), {},
       5, 5, 0, 0, "1", "7", 4.8, 3, 1, 0, 0},
      {"flat at the end", HEAD + rows({"1", "2", "7", "7", "7"}), {},
       5, 5, 0, 0, "1", "7", 4.8, 3, 2, 0, 0},
      {"a tie goes to the earlier", HEAD + rows({"5", "5", "1", "6", "6"}), {},
       5, 5, 0, 0, "1", "6", 4.6, 2, 0, 0, 0},
      {"text ends a run", HEAD + rows({"5", "5", "x", "5", "5", "5"}), {},
       6, 5, 0, 1, "5", "5", 5, 3, 3, 0, 0},
      // Rows 0 and 6 differ from their one neighbour by 100, but have no
      // two; row 3 differs from its neighbours' mean, 0, by 100. Rows 2
      // and 4 differ from theirs, 50, by 50: not more than 60.
      {"spikes", HEAD + rows({"100", "0", "0", "100", "0", "0", "100"}),
       spike(60), 7, 7, 0, 0, "0", "100", 300.0 / 7, 2, 1, 0, 1},
      // Neighbours whose sum overflows a double, whose mean does not: no
      // spike; and one 2e308 from its neighbours, more than a double holds.
      {"neighbours past a double's range",
       HEAD + rows({"1e308", "1e308", "1e308", "-1e308", "1e308", "1e308"}),
       spike(1), 6, 6, 0, 0, "-1e308", "1e308", 1e308 / 1.5, 3, 0, 0, 3},
      {"a neighbour that is no number", HEAD + rows({"0", "x", "100", "0"}),
       spike(60), 4, 3, 0, 1, "0", "100", 100.0 / 3, 1, 0, 0, 0},
      // 0 and 10 are the limits themselves: only the values beyond count.
      {"at the limits exactly",
       HEAD + rows({"0", "10", "-0.0001", "10.0001", "5"}), range(0, 10),
       5, 5, 0, 0, "-0.0001", "10.0001", 5, 1, 0, 2, 0},
      // The second row at 00:00:01 is not taken, whatever it holds.
      {"a row repeated with other values",
       HEAD + row("00:00:00", "1") + row("00:00:01", "2") +
           row("00:00:01", "9") + row("00:00:02", "3"),
       {}, 3, 3, 0, 0, "1", "3", 2, 1, 0, 0, 0},
      // In time order 5, 7, 5, 5 (the file's order, 7, 5, 5, 5, would
      // give a run of three); the 9 at 00:00:00 again is not taken.
      {"rows out of order",
       HEAD + row("00:00:01", "7") + row("00:00:00", "5") +
           row("00:00:02", "5") + row("00:00:03", "5") + row("00:00:00", "9"),
       {}, 4, 4, 0, 0, "5", "7", 5.5, 2, 2, 0, 0},
      // Numbers whose sum overflows a double, whose mean does not.
      {"a sum past a double's range",
       HEAD + rows({"1.5e308", "1.5e308", "-1.5e308"}), {},
       3, 3, 0, 0, "-1.5e308", "1.5e308", 5e307, 2, 0, 0, 0},
      {"the largest double",
       HEAD + rows({"1.7976931348623157e308", "1.7976931348623157e308",
                    "1.7976931348623157e308"}), {},
       3, 3, 0, 0, "1.7976931348623157e308", "1.7976931348623157e308",
       1.7976931348623157e308, 3, 0, 0, 0},
      {"large and small numbers", HEAD + rows({"1e308", "3", "-1e308", "1"}),
       {}, 4, 4, 0, 0, "-1e308", "1e308", 1, 1, 0, 0, 0},
      // 24:00:00 lies after the day, and a line with a value too few is no
      // row of it.
      {"rows not of the day",
       HEAD + row("00:00:00", "1") + row("24:00:00", "8") +
           std::string(PREFIX) + "00:00:01,8\r\n",
       {}, 1, 1, 0, 0, "1", "1", 1, 1, 0, 0, 0},
  };
  // clang-format on
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DayValues values = values_of(c.file, {c.limits, ColumnLimits{}});
    ASSERT_EQ(values.columns.size(), 2u);
    const ColumnFigures& column = values.columns[0];
    EXPECT_EQ(column.rows, c.rows);
    EXPECT_EQ(column.numbers, c.numbers);
    EXPECT_EQ(column.empty, c.empty);
    EXPECT_EQ(column.other, c.other);
    EXPECT_EQ(column.min_text, c.min);
    EXPECT_EQ(column.max_text, c.max);
    EXPECT_DOUBLE_EQ(mean_of(column), c.mean);
    EXPECT_EQ(column.flat_rows, c.flat_rows);
    EXPECT_EQ(column.flat_from, c.flat_from);
    EXPECT_EQ(column.out_of_range, c.out_of_range);
    EXPECT_EQ(column.spikes, c.spikes);
    // The second column, empty in every row taken, as a short record's.
    EXPECT_EQ(values.columns[1].empty, c.rows);
    EXPECT_EQ(values.columns[1].numbers, 0u);
  }
}

// The report's days of the files, one a day from 2016-03-01.
std::vector<ReportDay> days_of(const std::vector<std::string>& files) {
  std::vector<ReportDay> days(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    days[i].number = 16861 + static_cast<int64_t>(i);
    days[i].file = "day.csv";
    days[i].count.values = values_of(files[i], {});
  }
  return days;
}

std::string values_csv(const std::vector<ReportDay>& days) {
  std::FILE* out = std::tmpfile();
  EXPECT_NE(out, nullptr);
  write_values_csv(days, {"A", "B"}, {}, out);
  std::string text(static_cast<size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(&text[0], 1, text.size(), out), text.size());
  std::fclose(out);
  return text;
}

TEST(ValuesReport, MeanOfASumPastADoublesRange) {
  const std::vector<ReportDay> days =
      days_of({HEAD + rows({"1.5e308", "1.5e308", "-1.5e308"}),
               HEAD + rows({"1.5e308", "1.5e308"}), HEAD + rows({"1.5e308"})});
  EXPECT_NE(values_csv(days).find(
                "2016-03-01,A,3,3,0,0,-1.5e308,1.5e308,5e+307,2,00:00:00,,\n"),
            std::string::npos)
      << values_csv(days);
  const std::vector<RangeColumn> range = range_columns(days, {});
  ASSERT_EQ(range.size(), 2u);
  EXPECT_DOUBLE_EQ(mean_of(range[0].sum, range[0].figures.numbers), 1e308);
}

TEST(LimitsFile, ReadsAndRefuses) {
  const std::vector<std::string> columns = {"V1 (mV)", "V3(mV)"};
  std::vector<ColumnLimits> limits;
  std::string fault;
  ASSERT_TRUE(
      parse_limits("column,min,max,spike,flat\r\nV3(mV),-5,1e3,,360\r\n\r\n",
                   columns, &limits, &fault))
      << fault;
  EXPECT_FALSE(has_range(limits[0]) || limits[0].has_spike ||
               limits[0].has_flat);
  EXPECT_TRUE(limits[1].has_min && limits[1].has_max && !limits[1].has_spike);
  EXPECT_EQ(limits[1].min, -5);
  EXPECT_EQ(limits[1].max, 1000);
  EXPECT_EQ(limits[1].flat, 360u);
  const struct {
    const char* text;
    const char* fault;
  } FAULTS[] = {
      {"", "1: expected the header 'column,min,max,spike,flat'"},
      {"column,min,max\n",
       "1: expected the header 'column,min,max,spike,flat'"},
      {"column,min,max,spike,flat\nV2 (mV),,,,\n",
       "2: unknown column 'V2 (mV)'"},
      {"column,min,max,spike,flat\nV1 (mV),,,,\nV1 (mV),1,,,\n",
       "3: column 'V1 (mV)' named again"},
      {"column,min,max,spike,flat\nV1 (mV),1..2,,,\n",
       "2: invalid min '1..2': use a number"},
      {"column,min,max,spike,flat\nV1 (mV),,high,,\n",
       "2: invalid max 'high': use a number"},
      {"column,min,max,spike,flat\nV1 (mV),,,-,\n",
       "2: invalid spike '-': use a number"},
      // Past a double's range a number reads as infinite: no limit.
      {"column,min,max,spike,flat\nV1 (mV),-1e400,,,\n",
       "2: invalid min '-1e400': use a number from -1.79e308 to 1.79e308"},
      {"column,min,max,spike,flat\nV1 (mV),,1.8e308,,\n",
       "2: invalid max '1.8e308': use a number from -1.79e308 to 1.79e308"},
      {"column,min,max,spike,flat\nV1 (mV),,,1e999999,\n",
       "2: invalid spike '1e999999': use a number from -1.79e308 to 1.79e308"},
      {"column,min,max,spike,flat\nV1 (mV),,,,0\n",
       "2: invalid flat '0': use a whole number of rows, at least 1"},
      {"column,min,max,spike,flat\nV1 (mV),5,4,,\n", "2: min 5 is above max 4"},
      {"column,min,max,spike,flat\nV1 (mV),5,4\n",
       "2: expected 5 cells (column,min,max,spike,flat), found 3"},
  };
  for (const auto& c : FAULTS) {
    EXPECT_FALSE(parse_limits(c.text, columns, &limits, &fault)) << c.text;
    EXPECT_EQ(fault, c.fault) << c.text;
  }
  using std::string_literals::operator""s;
  // A fault quotes a cell's bytes that a terminal would not show as
  // themselves escaped, and a backslash doubled.
  const std::string header = "column,min,max,spike,flat\n";
  const struct {
    std::string line;
    const char* fault;
  } UNPRINTABLE[] = {
      {"V1 (mV),0\0,,,"s, "2: invalid min '0\\0': use a number"},
      {"V1 (mV)\xFF,,,,", "2: unknown column 'V1 (mV)\\xFF'"},
      {"V1 (mV),,,,\x1B[31m1",
       "2: invalid flat '\\x1B[31m1': use a whole number of rows, at least 1"},
      {"V1 (mV),,\t5\r,,", "2: invalid max '\\x095\\x0D': use a number"},
      {"V\\1,,,,", "2: unknown column 'V\\\\1'"},
  };
  for (const auto& c : UNPRINTABLE) {
    EXPECT_FALSE(parse_limits(header + c.line + "\n", columns, &limits, &fault))
        << c.fault;
    EXPECT_EQ(fault, c.fault);
  }
  EXPECT_EQ(value_columns("Timestamp, V1 (mV), V3(mV)"), columns);
}

}  // namespace
