// Value charts: a chart of each value column over the report's range, as
// inline SVG for the report's page, drawn from at most four points per
// pixel column (the first, last, smallest and largest there), which draw
// the line that every point would.
#ifndef FERROW_CONVERTER_VALUE_CHARTS_H
#define FERROW_CONVERTER_VALUE_CHARTS_H

#include <cstdio>
#include <string>
#include <vector>

#include "converter/archive_report.h"
#include "converter/value_figures.h"

// Text for HTML: the five characters that could end an element or an
// attribute written as their references.
std::string html_text(const std::string& text);

// The pixel columns of a chart's plot.
constexpr int32_t CHART_WIDTH = 1000;

// The charts' layout in pixels, for a test to find what they draw: the
// plot's left edge and height in its SVG, and the SVG's whole size.
constexpr int CHART_LEFT = 64;
constexpr int CHART_TOP = 8;
constexpr int CHART_HEIGHT = 160;
constexpr int CHART_SVG_WIDTH = CHART_LEFT + CHART_WIDTH + 16;
constexpr int CHART_SVG_HEIGHT = CHART_TOP + CHART_HEIGHT + 24;

// A value's height on a plot of CHART_HEIGHT pixels from low to high.
double chart_y(double value, double low, double high);

// Round values between low and high to label an axis with, about count of
// them: multiples of 1, 2 or 5 times a power of ten.
std::vector<double> round_ticks(double low, double high, int count);

// A heading, then for each value column (named by columns) a chart of its
// numbers over the days, time across and value up: the line broken where a
// gap or a missing day lies, values out of range and spikes marked red,
// flat runs the limits flag as a band, and the limits as lines.
void write_value_charts(const std::vector<ReportDay>& days,
                        const std::vector<std::string>& columns,
                        const std::vector<ColumnLimits>& limits,
                        std::FILE* out);

#endif
