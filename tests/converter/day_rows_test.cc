// Tests of the reader of a daily file: which lines are rows, which are not,
// and whether the file is as a merge leaves it.
#include "converter/day_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char HEADER[] = "Date,A,B";
const char PREFIX[] = "2024-03-01 ";
// The same layout as the merge tests: an 11-byte prefix and 2 values per row.
const DayLayout LAYOUT = {HEADER, PREFIX, sizeof PREFIX - 1, 2};

// What read_day_rows should find in one file: row times, the lines it does not take as rows, the
// unended last line, whether a header was seen, and whether the file is as a merge leaves it.
struct ReadCase {
  const char* name;
  const char* file;
  std::vector<int64_t> row_times;  // in the file's order
  // Each foreign line is kept with its own line end, as the cases show.
  std::vector<std::string> foreign;
  const char* torn;
  bool headed;
  bool in_order;
};

// clang-format off
#define ROW(time_and_values) "2024-03-01 " time_and_values "\r\n"
#define HEAD "Date,A,B\r\n"

// Times are seconds from midnight read field by field: -1:-5:-3 gives -3600 - 300 - 3 = -3903,
// 12:75:00 gives 43200 + 4500 = 47700, and 24:00:00 gives 86400.
const ReadCase READ_CASES[] = {
    {"empty", "", {}, {}, "", false, true},
    {"rows in order", HEAD ROW("00:00:01,1,1") ROW("01:00:00,2,2"), {1, 3600}, {}, "", true, true},
    {"repeats and disorder are read as they stand",
     HEAD ROW("01:00:00,2,2") ROW("00:00:01,1,1") ROW("01:00:00,2,2"), {3600, 1, 3600}, {}, "", true, false},
    {"no header", ROW("00:00:01,1,1"), {1}, {}, "", false, false},
    {"a note after the header is in order",
     HEAD "note\r\n" ROW("00:00:01,1,1"), {1}, {"note\r\n"}, "", true, true},
    {"a note among the rows is not",
     HEAD ROW("00:00:01,1,1") "note\r\n", {1}, {"note\r\n"}, "", true, false},
    {"part of a row the file holds, after the header, is not",
     HEAD "2024-03-01 00:00:01,1\r\n" ROW("00:00:01,1,1"), {1}, {"2024-03-01 00:00:01,1\r\n"}, "", true, false},
    {"other days, value counts, line ends and times are not rows",
     HEAD "2024-03-02 00:00:01,1,1\r\n" ROW("00:00:01,1") "2024-03-01 00:00:01,1,1\r\r\n" ROW("0:00:01,1,1"),
     {}, {"2024-03-02 00:00:01,1,1\r\n", "2024-03-01 00:00:01,1\r\n", "2024-03-01 00:00:01,1,1\r\r\n", "2024-03-01 0:00:01,1,1\r\n"}, "", true, true},
    {"lines ending in LF alone are what they are, out of order",
     "Date,A,B\n" ROW("00:00:01,1,1") "2024-03-01 00:00:02,2,2\nnote\n", {1, 2}, {"note\n"}, "", true, false},
    {"a byte-order mark begins the header", "\xEF\xBB\xBF" HEAD ROW("00:00:01,1,1"), {1}, {}, "", true, true},
    {"a row that is part of the next is not in order",
     HEAD ROW("00:00:01,1,1") ROW("00:00:01,1,12"), {1, 1}, {}, "", true, false},
    {"odd times read as they stand",
     HEAD ROW("-1:-5:-3,1,1") ROW("12:75:00,1,1") ROW("24:00:00,1,1"), {-3600 - 300 - 3, 12 * 3600 + 75 * 60, 86400}, {}, "", true, true},
    {"a torn last line", HEAD ROW("00:00:01,1,1") "2024-03-01 00:00:02,2", {1}, {}, "2024-03-01 00:00:02,2", true, false},
};

#undef ROW
#undef HEAD
// clang-format on

TEST(DayRows, Cases) {
  for (const ReadCase& c : READ_CASES) {
    SCOPED_TRACE(c.name);
    DayRows day;
    day.text = c.file;
    // Reads day.text from offset 0; the rows and lines found keep offsets into that text, which
    // bytes_of turns back into bytes.
    read_day_rows(&day, 0, LAYOUT);
    std::vector<int64_t> times;
    for (const DayLine& row : day.rows) times.push_back(row.time);
    EXPECT_EQ(times, c.row_times);
    std::vector<std::string> foreign;
    for (const DayLine& line : day.foreign) {
      foreign.emplace_back(bytes_of(day, line), line.size);
    }
    EXPECT_EQ(foreign, c.foreign);
    // An empty torn line means the file ended with a line end.
    EXPECT_EQ(std::string(bytes_of(day, day.torn), day.torn.size), c.torn);
    EXPECT_EQ(day.headed, c.headed);
    EXPECT_EQ(day.in_order, c.in_order);
    // The size counts every byte of the text, the torn last line included.
    EXPECT_EQ(day.file_size, day.text.size());
  }
}

}  // namespace
