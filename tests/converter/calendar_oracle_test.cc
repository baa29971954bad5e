// Every day of eight centuries against the C library's own calendar. Built
// where the C library has timegm and gmtime_r for years before 1970.
#include <gtest/gtest.h>

#include <ctime>

#include "converter/calendar.h"

namespace {

// The oracle counts seconds from 1 January with timegm and reads the date
// back with gmtime, so it shares nothing with the walk under test.
TEST(Calendar, EveryDayAgreesWithCLibrary) {
  for (int32_t year = 1600; year <= 2400; ++year) {
    std::tm start{};
    start.tm_year = year - 1900;
    start.tm_mday = 1;
    const std::time_t first = timegm(&start);
    ASSERT_NE(first, static_cast<std::time_t>(-1));
    const int32_t length = days_in_year(year);
    std::tm next_year{};
    next_year.tm_year = year + 1 - 1900;
    next_year.tm_mday = 1;
    ASSERT_EQ((timegm(&next_year) - first) / 86400, length) << year;
    for (int32_t day_of_year = 1; day_of_year <= length; ++day_of_year) {
      const std::time_t moment = first + (day_of_year - 1) * 86400;
      std::tm expected{};
      gmtime_r(&moment, &expected);
      int32_t month = 0;
      int32_t day = 0;
      date_from_day_of_year(day_of_year, year, &month, &day);
      ASSERT_EQ(month, expected.tm_mon + 1) << year << '/' << day_of_year;
      ASSERT_EQ(day, expected.tm_mday) << year << '/' << day_of_year;
    }
  }
}

}  // namespace
