// Report page: the archive report as one self-contained HTML page, a
// calendar of the days coloured by how complete they are, a strip of the
// hours for each day with gaps, and the table.
#ifndef FERROW_CONVERTER_REPORT_PAGE_H
#define FERROW_CONVERTER_REPORT_PAGE_H

#include <cstdio>
#include <vector>

#include "converter/archive_report.h"
#include "converter/profile.h"
#include "converter/value_figures.h"

// The shade a day is drawn in: every expected time there, 99 % or more, 90 %
// or more, 50 % or more, above 0, none or no file; its figures unknown when
// its file could not be read or it gives no interval.
enum DayShade {
  SHADE_COMPLETE,
  SHADE_99,
  SHADE_90,
  SHADE_50,
  SHADE_SOME,
  SHADE_MISSING,
  SHADE_UNKNOWN
};

DayShade shade_of(const ReportDay& day);

// The page, with title naming folder, the folder the days were read from.
// With limits, the days' values were read, and the page ends with a chart
// of each value column, checked by them.
void write_report_html(const std::vector<ReportDay>& days,
                       const ConverterProfile& profile, const char* folder,
                       const std::vector<ColumnLimits>* limits, std::FILE* out);

#endif
