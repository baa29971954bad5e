// Limits file: the ranges, spike sizes and flat-run lengths that the
// report's values are checked against, a line per column.
#ifndef FERROW_CONVERTER_LIMITS_FILE_H
#define FERROW_CONVERTER_LIMITS_FILE_H

#include <string>
#include <vector>

#include "converter/value_figures.h"

// The header line a limits file begins with.
constexpr char LIMITS_HEADER[] = "column,min,max,spike,flat";

// The value columns' names in a header line: every field after the first
// (the timestamp), without the blanks around it.
std::vector<std::string> value_columns(const char* header_line);

// Reads the limits of the named columns from the CSV text: its header,
// then at most one line per column. An empty cell sets nothing. False with
// the fault, "LINE: what", for a wrong header or number of cells, an
// unknown column or one named twice, a number that does not read (flat: a
// whole number of rows, at least 1) or lies past a double's range, or a
// min above the max.
bool parse_limits(const std::string& text,
                  const std::vector<std::string>& columns,
                  std::vector<ColumnLimits>* limits, std::string* fault);

#endif
