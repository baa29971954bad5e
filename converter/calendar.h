// Calendar: day of the year to month and day, Gregorian leap-year rule.
#ifndef FERROW_CONVERTER_CALENDAR_H
#define FERROW_CONVERTER_CALENDAR_H

#include <cstdint>

// Days in each month of a common year, January first.
extern const int32_t MONTH_LENGTHS[12];

// 1 when the year has a 29 February, else 0.
int32_t is_leap_year(int32_t year);

// 366 for a leap year, 365 otherwise.
int32_t days_in_year(int32_t year);

// Month (1..12) and day of month for a day of the year.
// Requires 1 <= day_of_year <= days_in_year(year).
void date_from_day_of_year(int32_t day_of_year, int32_t year, int32_t* month,
                           int32_t* day);

// Days from 1970-01-01 to a date, negative before it, and back: days in a
// row of dates are numbers in a row.
int64_t day_number(int32_t year, int32_t month, int32_t day);
void date_of_day_number(int64_t number, int32_t* year, int32_t* month,
                        int32_t* day);

// True when the date exists: month 1..12, day within its month.
bool is_date(int32_t year, int32_t month, int32_t day);

// The day number of the "YYYY-MM-DD" that text starts with, a date that
// exists; false otherwise. Reads no byte past the first that does not fit,
// so a shorter text ending in NUL is safe.
bool read_date_text(const char* text, int64_t* number);

#endif
