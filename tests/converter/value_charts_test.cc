// Tests of the charts' scales, and of charts drawn on a page.
#include "converter/value_charts.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST(ValueCharts, RoundTicks) {
  const struct {
    double low, high;
    std::vector<double> ticks;
  } CASES[] = {
      {0, 100, {0, 20, 40, 60, 80, 100}},
      {-7.5, -6.5, {-7.4, -7.2, -7, -6.8, -6.6}},
      {95.008, 103.981, {96, 98, 100, 102}},
      {-40, 2500, {0, 500, 1000, 1500, 2000, 2500}},
      {0.001, 0.0012, {0.001, 0.00105, 0.0011, 0.00115, 0.0012}},
  };
  for (const auto& c : CASES) {
    // Each case asks round_ticks for about 4 ticks. The expected lists show ticks staying inside
    // [low, high]: for -40..2500 the first tick is 0, not a step below it.
    const std::vector<double> ticks = round_ticks(c.low, c.high, 4);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
    for (size_t i = 0; i < ticks.size(); ++i) {
      // The tolerance allows for decimal steps such as 0.00005, which a double cannot hold
      // exactly.
      EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.low << " " << c.high;
    }
  }
}

// chart_y turns a value into a height from the SVG's top, so low maps to CHART_HEIGHT and high to
// 0. For example, 5 in 0..10 lands at CHART_HEIGHT / 2.
TEST(ValueCharts, HeightsRunUpFromTheBottom) {
  EXPECT_EQ(chart_y(0, 0, 10), CHART_HEIGHT);
  EXPECT_EQ(chart_y(10, 0, 10), 0);
  EXPECT_EQ(chart_y(5, 0, 10), CHART_HEIGHT / 2);
}

// At these edges, high - low can exceed DBL_MAX (for example DBL_MAX - -DBL_MAX). The ticks must
// still number at least two and stay within the range.
TEST(ValueCharts, TicksOfRangesPastADoublesDifference) {
  const struct {
    double low, high;
  } CASES[] = {{-DBL_MAX, DBL_MAX},
               {-1e308, 1e308},
               {-DBL_MAX, 0},
               {0.875 * DBL_MAX, DBL_MAX}};
  for (const auto& c : CASES) {
    const std::vector<double> ticks = round_ticks(c.low, c.high, 4);
    EXPECT_GE(ticks.size(), 2u) << c.low << " " << c.high;
    for (const double tick : ticks) {
      EXPECT_TRUE(tick >= c.low && tick <= c.high) << tick;
    }
  }
  // The ends and the middle of a range two DBL_MAX wide must still land exactly on the chart's
  // bottom, top and centre.
  EXPECT_EQ(chart_y(-DBL_MAX, -DBL_MAX, DBL_MAX), CHART_HEIGHT);
  EXPECT_EQ(chart_y(DBL_MAX, -DBL_MAX, DBL_MAX), 0);
  EXPECT_EQ(chart_y(0, -DBL_MAX, DBL_MAX), CHART_HEIGHT / 2);
}

// The charts of a day whose one column holds values, a row every ten
// minutes from midnight, checked by limits.
std::string charts_of(const std::vector<std::string>& values,
                      const ColumnLimits& limits) {
  const std::vector<ColumnLimits> all = {limits};
  ReportDay day;
  day.number = 16861;
  day.file = "2016-03-01.csv";
  day.figures.interval = 600;
  DayValues& day_values = day.count.values;
  // The chart frame spreads the day's 86400 seconds over CHART_WIDTH pixels for the single column.
  start_day_values(&day_values, 1, all, ChartFrame{CHART_WIDTH, 0, 86400});
  for (size_t i = 0; i < values.size(); ++i) {
    // ROW_SLACK commas follow each value so that reading past the field stays within the buffer.
    // The end pointer passed below stops at the value itself, so those bytes are never part of the
    // row.
    const std::string row = values[i] + std::string(ROW_SLACK, ',');
    // Row i falls at i * 600 seconds.
    add_row_values(&day_values, all, static_cast<int64_t>(i) * 600, row.data(),
                   row.data() + values[i].size());
  }
  // The figures are finished only after every row has been added, and before the page is written.
  finish_day_values(&day_values, all);
  std::FILE* out = std::tmpfile();
  EXPECT_NE(out, nullptr);
  write_value_charts({day}, {"A"}, all, out);
  // The temporary file starts empty, so ftell gives the page's length. rewind is needed before
  // reading it back.
  std::string page(static_cast<size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(&page[0], 1, page.size(), out), page.size());
  std::fclose(out);
  return page;
}

// The heights, from the top of the SVG, of the line's points and of the
// lines across the plot (the ticks' and the limits').
std::vector<double> heights_of(const std::string& page, const char* what) {
  std::vector<double> heights;
  const std::regex pattern(what);
  for (std::sregex_iterator at(page.begin(), page.end(), pattern), end;
       at != end; ++at) {
    // Group 1 of the pattern holds the number, which strtod reads.
    heights.push_back(std::strtod((*at)[1].str().c_str(), nullptr));
  }
  return heights;
}

TEST(ValueCharts, DrawsEveryNumberWithinItsFrame) {
  ColumnLimits wide;
  wide.has_min = wide.has_max = true;
  wide.min = -DBL_MAX;
  wide.max = DBL_MAX;
  ColumnLimits spikes;
  spikes.has_spike = true;
  spikes.spike = 1;
  std::vector<std::string> alternating;
  for (int i = 0; i < 144; ++i)
    alternating.push_back(i % 2 ? "1e308" : "-1e308");
  const struct {
    const char* name;
    std::vector<std::string> values;
    ColumnLimits limits;
    bool top_to_bottom;  // the line reaches the top and the bottom
  } CASES[] = {
      {"a range past a double's difference", alternating, {}, true},
      {"limits past a double's difference", {"1", "2", "3"}, wide, false},
      {"one value a unit does not widen", {"1e20", "1e20"}, {}, false},
      {"the largest double", {"1.7976931348623157e308"}, {}, false},
      {"the smallest double", {"-1.7976931348623157e308"}, {}, false},
      // Neither the number past a double's range nor its mark is drawn.
      {"a spike past a double's range",
       {"0", "0", "1e400", "0", "0"},
       spikes,
       false},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    const std::string page = charts_of(c.values, c.limits);
    // Any "nan" or "inf" in the page would mean a non-finite coordinate was printed.
    EXPECT_EQ(page.find("nan"), std::string::npos);
    EXPECT_EQ(page.find("inf"), std::string::npos);
    // This matches each "x,y" pair in the line's points and keeps y.
    const std::vector<double> points = heights_of(page, "[0-9.]+,(-?[0-9.]+)");
    EXPECT_FALSE(points.empty());
    // top starts at the plot's bottom and bottom at its top, so the first point replaces both.
    double top = CHART_TOP + CHART_HEIGHT;
    double bottom = CHART_TOP;
    for (const double y : points) {
      EXPECT_TRUE(y >= CHART_TOP && y <= CHART_TOP + CHART_HEIGHT) << y;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    if (c.top_to_bottom) {
      EXPECT_EQ(top, CHART_TOP);
      EXPECT_EQ(bottom, CHART_TOP + CHART_HEIGHT);
    }
    const std::vector<double> across = heights_of(page, "y1=\"(-?[0-9.]+)\"");
    EXPECT_FALSE(across.empty());
    for (const double y : across) {
      EXPECT_TRUE(y >= CHART_TOP && y <= CHART_TOP + CHART_HEIGHT) << y;
    }
    for (const double y :
         heights_of(page, "<rect x=\"[0-9]+\" y=\"(-?[0-9.]+)\" width=\"4\"")) {
      // A mark four wide is placed 2 above the height it marks, so its y is checked against the
      // plot's range shifted up by 2.
      EXPECT_TRUE(y >= CHART_TOP - 2 && y <= CHART_TOP + CHART_HEIGHT - 2) << y;
    }
  }
}

}  // namespace
