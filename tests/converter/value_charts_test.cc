// Tests of the charts' scales.
#include "converter/value_charts.h"

#include <gtest/gtest.h>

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
    const std::vector<double> ticks = round_ticks(c.low, c.high, 4);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12) << c.low << " " << c.high;
    }
  }
}

TEST(ValueCharts, HeightsRunUpFromTheBottom) {
  EXPECT_EQ(chart_y(0, 0, 10), CHART_HEIGHT);
  EXPECT_EQ(chart_y(10, 0, 10), 0);
  EXPECT_EQ(chart_y(5, 0, 10), CHART_HEIGHT / 2);
}

}  // namespace
