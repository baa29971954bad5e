// Calendar: day of the year to month and day, Gregorian leap-year rule.
#include "converter/calendar.h"

const int32_t MONTH_LENGTHS[12] = {31, 28, 31, 30, 31, 30,
                                   31, 31, 30, 31, 30, 31};

// Divisible by 4 but not by 100, or divisible by 400: 2024 gives 1, 1900 gives 0, 2000 gives 1.
int32_t is_leap_year(int32_t year) {
  if (year % 4 == 0 && year % 100 != 0) return 1;
  return year % 400 == 0 ? 1 : 0;
}

int32_t days_in_year(int32_t year) { return 365 + is_leap_year(year); }

void date_from_day_of_year(int32_t day_of_year, int32_t year, int32_t* month,
                           int32_t* day) {
  int32_t lengths[12];
  for (int i = 0; i < 12; ++i) lengths[i] = MONTH_LENGTHS[i];
  // February takes the leap day, so day 60 is 29 February in a leap year and 1 March otherwise.
  lengths[1] += is_leap_year(year);

  int32_t remaining = day_of_year;
  int32_t i = 0;
  // Each pass subtracts a whole month. The bound of 11 keeps December as the last month. Day 60 of
  // a leap year leaves 29 after January, which is not above 29, so month 2, day 29.
  while (i < 11 && remaining > lengths[i]) {
    remaining -= lengths[i];
    ++i;
  }
  *month = i + 1;
  *day = remaining;
}

// Counted in eras of 400 years, each the same 146097 days, from a year that
// starts in March, so that a leap day ends it.
int64_t day_number(int32_t year, int32_t month, int32_t day) {
  // January and February count as the end of the previous year, which starts in March.
  const int64_t march_year = int64_t{year} - (month <= 2 ? 1 : 0);
  // Subtracting 399 before dividing rounds negative years down, so the era is the floor of the
  // year over 400.
  const int64_t era = (march_year >= 0 ? march_year : march_year - 399) / 400;
  const int64_t year_of_era = march_year - era * 400;
  // Gives the days before each month counted from March: 0 for March, (153+2)/5 = 31 for April.
  const int64_t day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 1970-01-01 gives era 4 and day of era 135080, and 4 × 146097 + 135080 = 719468, so it maps to
  // 0.
  return era * 146097 + day_of_era - 719468;
}

void date_of_day_number(int64_t number, int32_t* year, int32_t* month,
                        int32_t* day) {
  const int64_t shifted = number + 719468;
  // The floor division for negative numbers mirrors the one in day_number.
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t day_of_era = shifted - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula in day_number.
  const int64_t march_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int32_t>(day_of_year - (153 * march_month + 2) / 5 + 1);
  *month = static_cast<int32_t>(march_month < 10 ? march_month + 3
                                                 : march_month - 9);
  *year = static_cast<int32_t>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

bool is_date(int32_t year, int32_t month, int32_t day) {
  if (month < 1 || month > 12 || day < 1) return false;
  // The month is checked first, so the index stays within 0..11.
  return day <=
         MONTH_LENGTHS[month - 1] + (month == 2 ? is_leap_year(year) : 0);
}

bool read_date_text(const char* text, int64_t* number) {
  int32_t parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  const char* at = text;
  for (int part = 0; part < 3; ++part) {
    if (part > 0 && *at++ != '-') return false;
    for (int digit = 0; digit < widths[part]; ++digit, ++at) {
      // Stops at the first non-digit, NUL included, before reading further.
      if (*at < '0' || *at > '9') return false;
      parts[part] = parts[part] * 10 + (*at - '0');
    }
  }
  if (!is_date(parts[0], parts[1], parts[2])) return false;
  *number = day_number(parts[0], parts[1], parts[2]);
  return true;
}
