// Tests of the calendar at hand-picked edges; calendar_oracle_test.cc holds
// the comparison with the C library.
#include "converter/calendar.h"

#include <gtest/gtest.h>

namespace {

// leap is 0 or 1 so that it can be added to 365 below.
struct LeapCase {
  int32_t year;
  int32_t leap;
};

// Covers each branch of the rule: years divisible by 400 are leap (2000, 2400), other centuries
// are not (1900, 2100), and other years divisible by 4 are leap.
const LeapCase LEAP_CASES[] = {
    {2000, 1}, {1900, 0}, {2100, 0}, {2400, 1}, {2024, 1},
    {2023, 0}, {2016, 1}, {1904, 1}, {2001, 0},
};

TEST(Calendar, LeapYear) {
  for (const LeapCase& c : LEAP_CASES) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(is_leap_year(c.year), c.leap);
    EXPECT_EQ(days_in_year(c.year), 365 + c.leap);
  }
}

struct DayCase {
  int32_t year, day_of_year, month, day;
};

// Day 60 is 29 February in a leap year and 1 March otherwise; 1900 and 2100 check the common
// century years.
const DayCase DAY_CASES[] = {
    {2014, 1, 1, 1},     {2014, 31, 1, 31},   {2014, 32, 2, 1},
    {2014, 145, 5, 25},  {2000, 60, 2, 29},   {2004, 60, 2, 29},
    {2016, 60, 2, 29},   {1900, 60, 3, 1},    {2001, 60, 3, 1},
    {2100, 60, 3, 1},    {2015, 365, 12, 31}, {2016, 365, 12, 30},
    {2016, 366, 12, 31}, {2016, 61, 3, 1},    {2015, 59, 2, 28},
};

TEST(Calendar, MonthAndDay) {
  for (const DayCase& c : DAY_CASES) {
    SCOPED_TRACE(testing::Message() << c.year << '/' << c.day_of_year);
    int32_t month = 0;
    int32_t day = 0;
    date_from_day_of_year(c.day_of_year, c.year, &month, &day);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
  }
}

// A leap year's February must not leak into the next common year.
TEST(Calendar, LeapDayLeavesLaterYearsAlone) {
  int32_t month = 0;
  int32_t day = 0;
  date_from_day_of_year(60, 2016, &month, &day);
  // The call for 2017 comes right after the leap year's, and MONTH_LENGTHS[1] is then checked to
  // still be 28, so any change the leap year made to the shared table would show.
  date_from_day_of_year(60, 2017, &month, &day);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(day, 1);
  EXPECT_EQ(MONTH_LENGTHS[1], 28);
}

}  // namespace
