// Values report: what the values of each column say, over each day and
// over the range, as CSV or as a table after the completeness table.
#ifndef FERROW_CONVERTER_VALUES_REPORT_H
#define FERROW_CONVERTER_VALUES_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "converter/archive_report.h"
#include "converter/value_figures.h"

// The header line of the values CSV.
constexpr char VALUES_CSV_HEADER[] =
    "date,column,rows,numbers,empty,other,min,max,mean,flat_rows,flat_from,"
    "out_of_range,spikes";

// One line per day read and per value column, in the header's order:
// columns names them, limits holds their checks.
void write_values_csv(const std::vector<ReportDay>& days,
                      const std::vector<std::string>& columns,
                      const std::vector<ColumnLimits>& limits, std::FILE* out);

// A column's figures over the range, each day's added in date order.
struct RangeColumn {
  ColumnFigures figures;  // min and max the first in time order
  ValueSum sum;           // of the numbers
  int64_t min_day = 0;
  int64_t max_day = 0;
  int64_t flat_day = 0;
  // The days where the column has no number, values out of range, spikes,
  // and a flat run the limits flag.
  std::vector<int64_t> no_number, out_of_range, spikes, flat;
};

std::vector<RangeColumn> range_columns(const std::vector<ReportDay>& days,
                                       const std::vector<ColumnLimits>& limits);

// The table of the columns over the range, then a line for each flag that
// some day raises.
void write_values_text(const std::vector<ReportDay>& days,
                       const std::vector<std::string>& columns,
                       const std::vector<ColumnLimits>& limits, std::FILE* out);

#endif
