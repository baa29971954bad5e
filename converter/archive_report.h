// Archive report: how complete each day of a folder of daily files is, read
// back from the files, as a table for a terminal, CSV or a page.
#ifndef FERROW_CONVERTER_ARCHIVE_REPORT_H
#define FERROW_CONVERTER_ARCHIVE_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/day_figures.h"
#include "converter/options.h"
#include "converter/profile.h"
#include "converter/progress.h"
#include "converter/run_report.h"

// One day of the range.
struct ReportDay {
  int64_t number = 0;  // days from 1970-01-01
  std::string file;    // its daily file's name; empty: none
  std::string error;   // why the file could not be read; empty: it was
  DayCount count;      // times kept only while the interval is not known
  DayFigures figures;
};

// The days of the range with their figures, read from the daily files in
// directory (null: here). False when a file could not be read, each such
// day still in days with its error and a message on errors, or when the
// folder could not be used, told in failure as a conversion's -C is. The
// bytes read are shown on progress. With values, each day's values are
// read too, as ValueReading says.
struct ValueReading {
  std::vector<ColumnLimits> limits;  // one for each value column
  int32_t chart_width;               // the charts' pixels; 0: none drawn
};
bool read_archive(const char* directory, const ConverterProfile& profile,
                  const ReportRange& range, const ValueReading* values,
                  std::vector<ReportDay>* days, std::FILE* errors,
                  Progress* progress, Failure* failure);

// "YYYY-MM-DD" of a day number.
std::string date_text(int64_t number);

// A time of day in seconds as "HH:MM:SS"; hours past 23 and times before
// midnight (with a minus) as they stand.
std::string clock_text(int64_t seconds);

// The dates as one line's list, "2016-02-27, 2016-03-01", the first ten
// of them, then ", ..." when there are more.
std::string date_list(const std::vector<int64_t>& numbers);

// Tenths of a percent as "99.9".
std::string percent_text(int64_t permille);

// The figures of a day as the report writes them: empty where the day has
// none.
struct DayTexts {
  std::string rows, first, last, interval, expected, available, gaps, longest,
      longest_from, repeated, conflicting, out_of_order, other;
};
DayTexts day_texts(const ReportDay& day);

// What the days of a report come to.
struct ReportSummary {
  size_t complete = 0;     // every expected time there
  size_t partial = 0;      // a file, not complete
  size_t missing = 0;      // no file
  size_t no_interval = 0;  // a file read, but no interval to measure it by
  size_t known = 0;        // days whose availability is known, missing ones too
  int64_t available_permille = 0;  // over the known days
  // Days holding repeated rows, conflicting rows, rows out of order.
  std::vector<int64_t> repeated, conflicting, out_of_order;
};
ReportSummary summarize(const std::vector<ReportDay>& days);

// "5 days, 2016-02-27 to 2016-03-02: 1 complete, 3 partial, 1 missing",
// then ", 1 without an interval" when some are, and when it is known,
// "; 79.5 % available over all days". days is not empty.
std::string summary_text(const std::vector<ReportDay>& days,
                         const ReportSummary& summary);

// True when the day has a file that could be read: its figures are known.
bool is_readable(const ReportDay& day);

// True when the day holds repeated, conflicting or out-of-order rows: what
// plain runs over overlapping downloads leave, and a merge puts right.
bool is_disordered(const ReportDay& day);

// The report as CSV, one line per day under the header line.
void write_report_csv(const std::vector<ReportDay>& days, std::FILE* out);

// The report as a table for a terminal, then a summary.
void write_report_text(const std::vector<ReportDay>& days,
                       const ConverterProfile& profile, std::FILE* out);

#endif
