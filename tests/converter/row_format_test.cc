// Tests of the row texts, with the C library's printf as the oracle.
#include "converter/row_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "converter/calendar.h"

namespace {

std::string printf_padded(int32_t value, int32_t width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*d", static_cast<int>(width),
                static_cast<int>(value));
  return text;
}

const int32_t PADDED_VALUES[] = {
    0,
    5,
    9,
    10,
    99,
    100,
    101,
    -1,
    -5,
    -9,
    -10,
    -99,
    -100,
    2400,
    12345,
    2147483647,
    -2147483647 - 1,
};

TEST(RowFormat, PaddedMatchesPrintf) {
  for (int32_t width : {2, 4}) {
    for (int32_t value : PADDED_VALUES) {
      SCOPED_TRACE(testing::Message() << value << " width " << width);
      char text[32];
      char* end = format_padded(text, value, width);
      EXPECT_EQ(std::string(text, end), printf_padded(value, width));
    }
  }
}

struct TimeCase {
  int32_t hour, minute, second;
  const char* text;
};

const TimeCase TIME_CASES[] = {
    {12, 30, 5, "12:30:05"},     {0, 0, 0, "00:00:00"},
    {23, 59, 59, "23:59:59"},    {24, 0, 0, "24:00:00"},
    {12, 75, 101, "12:75:101"},  {-1, -5, -3, "-1:-5:-3"},
    {-12, -34, 7, "-12:-34:07"}, {100, 0, 60, "100:00:60"},
};

TEST(RowFormat, Time) {
  for (const TimeCase& c : TIME_CASES) {
    SCOPED_TRACE(c.text);
    char text[TIME_TEXT_MAX];
    char* end = format_time(text, c.hour, c.minute, c.second);
    EXPECT_EQ(std::string(text, end), c.text);
  }
}

// Every hour, minute and second in the two-digit table, and just past it,
// against printf.
TEST(RowFormat, TimeMatchesPrintfAcrossTheTable) {
  for (int32_t part = -101; part <= 101; ++part) {
    char text[TIME_TEXT_MAX];
    char* end = format_time(text, part, 59 - part, part * 3);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d",
                  static_cast<int>(part), static_cast<int>(59 - part),
                  static_cast<int>(part * 3));
    EXPECT_EQ(std::string(text, end), expected) << part;
  }
}

TEST(RowFormat, NamesAndDatePrefix) {
  char name[FILE_NAME_SIZE];
  EXPECT_EQ(format_file_name(name, 2014, 5, 25, "107"), 34u);
  EXPECT_STREQ(name, "2014-05-25_ZORL_Raw_Data_SN107.csv");
  format_file_name(name, 2147483647, 12, 31, "1057");
  EXPECT_STREQ(name, "2147483647-12-31_ZORL_Raw_Data_SN1057.csv");

  char prefix[DATE_PREFIX_SIZE];
  EXPECT_EQ(format_date_prefix(prefix, 2016, 2, 29), 11u);
  EXPECT_STREQ(prefix, "2016-02-29 ");
}

// A name parses back to the day it was formatted for, for every year the
// converter writes; any other name is no daily file.
TEST(RowFormat, DailyNamesParseBack) {
  const struct {
    int32_t year, month, day;
  } DAYS[] = {{1901, 1, 1},   {2014, 5, 25}, {2016, 2, 29},
              {9999, 12, 31}, {10000, 1, 1}, {2147483647, 12, 31}};
  for (const auto& d : DAYS) {
    for (const char* serial : {"107", "1057"}) {
      char name[FILE_NAME_SIZE];
      format_file_name(name, d.year, d.month, d.day, serial);
      int64_t number = -1;
      ASSERT_TRUE(parse_daily_name(name, serial, &number)) << name;
      EXPECT_EQ(number, day_number(d.year, d.month, d.day)) << name;
    }
  }
  const char* const OTHERS[] = {
      "2014-05-25_ZORL_Raw_Data_SN1057.csv",  // another serial
      "2014-05-25_ZORL_Raw_Data_SN107.csv~",
      "x2014-05-25_ZORL_Raw_Data_SN107.csv",
      "214-05-25_ZORL_Raw_Data_SN107.csv",
      "02014-05-25_ZORL_Raw_Data_SN107.csv",  // %04d writes no such zero
      "2014-5-25_ZORL_Raw_Data_SN107.csv",
      "2014-05-5_ZORL_Raw_Data_SN107.csv",
      "2015-02-29_ZORL_Raw_Data_SN107.csv",
      "2014-13-01_ZORL_Raw_Data_SN107.csv",
      "2014-05-00_ZORL_Raw_Data_SN107.csv",
      "2147483648-01-01_ZORL_Raw_Data_SN107.csv",
      "99999999999999999999-01-01_ZORL_Raw_Data_SN107.csv",
      "_ZORL_Raw_Data_SN107.csv",
      "",
  };
  for (const char* name : OTHERS) {
    int64_t number = -1;
    EXPECT_FALSE(parse_daily_name(name, "107", &number)) << name;
  }
}

// What a writer cut off mid-row leaves, ended by a later write or left as
// the last line, is told apart from lines that only look alike.
TEST(RowFormat, CutOffLines) {
  const std::vector<std::string> ROWS = {"2014-05-25 12:00:00,1,2\r\n",
                                         "2014-05-25 12:00:01,3,4\r\n"};
  const struct {
    const char* line;
    bool cut_off;
  } CASES[] = {
      {"2014-05-25 12:00:00,1\r\n", true},      // ended by a later write
      {"2014-05-25 12:00:01,3", true},          // the file's unended last line
      {"2014-05-25 12:00:00,1\n", false},       // an LF alone: not ours
      {"2014-05-25 12:00:00,9\r\n", false},     // begins no row
      {"2014-05-25 12:00:00,1,2,\r\n", false},  // longer than the row
      {"\r\n", false},
      {"", false},
  };
  for (const auto& c : CASES) {
    std::string_view part;
    const bool cut = cut_off_part(c.line, &part) && begins_one_of(ROWS, part);
    EXPECT_EQ(cut, c.cut_off) << c.line;
  }
}

}  // namespace
