// Value charts: a chart of each value column over the report's range.
#include "converter/value_charts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The colours of the value line, the squares of flagged pixels, the bands behind them, the dashed
// limit lines and the plot's background.
constexpr char LINE_COLOUR[] = "#2b6cb0";
constexpr char MARK_COLOUR[] = "#ff0000";
constexpr char BAND_COLOUR[] = "#ffd966";
constexpr char LIMIT_COLOUR[] = "#e07b00";
constexpr char PLOT_COLOUR[] = "#fbfbf2";

// A day that is not readable or has no chart data gives no points, and write_line starts a new
// polyline after it.
bool has_values(const ReportDay& day) {
  return is_readable(day) && !day.count.values.charts.empty();
}

// "x,y " of a point, to a tenth of a pixel.
void add_point(std::string* points, double x, double y) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f,%.1f ", x, y);
  *points += text;
}

std::string number_label(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The pixel column a second of the range falls in.
double pixel_of(int64_t second, int64_t span) {
  // Linear over the range: with two days, span 172800, second 86400 lands at CHART_WIDTH / 2.
  return static_cast<double>(second) * CHART_WIDTH / static_cast<double>(span);
}

// The range of values the chart shows: the numbers' and the limits'.
void value_range(const std::vector<ReportDay>& days, size_t column,
                 const ColumnLimits& limits, double* low, double* high) {
  // Limits only ever widen the range. If every value is 5 and there are no limits, low and high
  // are both 5, then widened to 4 and 6.
  bool any = false;
  for (const ReportDay& day : days) {
    if (!has_values(day)) continue;
    for (const ChartPixel& pixel : day.count.values.charts[column].pixels) {
      *low = any ? std::min(*low, pixel.min) : pixel.min;
      *high = any ? std::max(*high, pixel.max) : pixel.max;
      any = true;
    }
  }
  if (!any) *low = *high = 0;
  if (limits.has_min) *low = std::min(*low, limits.min);
  if (limits.has_max) *high = std::max(*high, limits.max);
  if (!any && !has_range(limits)) *high = 1;
  if (*low == *high) {
    *low -= 1;
    *high += 1;
  }
  // From 2^53 on a unit may round away and widen nothing: an eighth of the
  // value does, within a double's range.
  if (*low == *high) {
    // 1e17 plus or minus 1 rounds back to 1e17, while an eighth gives 8.75e16 to 1.125e17; the
    // clamps keep values near DBL_MAX finite.
    const double wider = std::fabs(*low) / 8;
    *low = std::max(*low - wider, -DBL_MAX);
    *high = std::min(*high + wider, DBL_MAX);
  }
}

// The line, one polyline for each stretch without a gap: a missing day, or
// more than one and a half intervals between two rows.
void write_line(const std::vector<ReportDay>& days, size_t column, double low,
                double high, std::FILE* out) {
  std::string points;
  const ChartPixel* before = nullptr;
  int64_t interval = 0;
  // Drops the trailing blank of points and writes them as one polyline, then starts afresh; an
  // empty stretch writes nothing.
  const auto flush = [&points, out]() {
    if (points.empty()) return;
    points.pop_back();
    std::fprintf(out, "<polyline points=\"%s\"/>", points.c_str());
    points.clear();
  };
  for (const ReportDay& day : days) {
    if (!has_values(day)) {
      before = nullptr;
      continue;
    }
    // A day's first pixel is compared with the larger of the previous day's interval and its own,
    // as that gap spans both days; after the day, interval goes back to the day's own.
    interval = std::max(interval, day.figures.interval);
    for (const ChartPixel& pixel : day.count.values.charts[column].pixels) {
      // The line breaks where rows lie more than one and a half intervals apart. With interval
      // 600, rows 900 seconds apart stay joined and 901 break. An interval of 0 breaks only at
      // days without values.
      const bool broken =
          before == nullptr ||
          (interval > 0 &&
           2 * (pixel.first_second - before->last_second) > 3 * interval);
      if (broken) flush();
      const double x = CHART_LEFT + pixel.pixel + 0.5;
      const auto y = [low, high](double value) {
        return CHART_TOP + chart_y(value, low, high);
      };
      // Each pixel column gives four points: first, then min and max in the order they came, then
      // last. A column holding many rows thus draws its whole spread and meets its neighbours at
      // the right values.
      add_point(&points, x, y(pixel.first));
      add_point(&points, x, y(pixel.min_first ? pixel.min : pixel.max));
      add_point(&points, x, y(pixel.min_first ? pixel.max : pixel.min));
      add_point(&points, x, y(pixel.last));
      before = &pixel;
    }
    interval = day.figures.interval;
  }
  flush();
}

void write_marks(const std::vector<ReportDay>& days, size_t column, double low,
                 double high, std::FILE* out) {
  for (const ReportDay& day : days) {
    if (!has_values(day)) continue;
    for (const ChartPixel& pixel : day.count.values.charts[column].pixels) {
      if (!pixel.flagged) continue;
      // A 4-pixel square starting one pixel left of the column, centred in height on the marked
      // value.
      std::fprintf(out, "<rect x=\"%d\" y=\"%.1f\" width=\"4\" height=\"4\"/>",
                   CHART_LEFT + pixel.pixel - 1,
                   CHART_TOP + chart_y(pixel.mark, low, high) - 2);
    }
  }
}

void write_bands(const std::vector<ReportDay>& days, size_t column,
                 int64_t span, std::FILE* out) {
  for (const ReportDay& day : days) {
    if (!has_values(day)) continue;
    for (const ChartBand& band : day.count.values.charts[column].bands) {
      const double from = pixel_of(band.from, span);
      const double to = pixel_of(band.to, span);
      // A band fills the plot's height and is at least a pixel wide, so one shorter than a pixel
      // still shows.
      std::fprintf(
          out, "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\"/>",
          CHART_LEFT + from, CHART_TOP, std::max(1.0, to - from), CHART_HEIGHT);
    }
  }
}

// The time axis: the hours of a single day, else dates a few days apart.
void write_time_axis(const std::vector<ReportDay>& days, std::FILE* out) {
  const auto count = static_cast<int64_t>(days.size());
  const int y = CHART_TOP + CHART_HEIGHT + 16;
  if (count == 1) {
    for (int hour = 0; hour <= 24; hour += 6) {
      std::fprintf(out, "<text x=\"%d\" y=\"%d\">%02d:00</text>",
                   CHART_LEFT + hour * CHART_WIDTH / 24, y, hour);
    }
    return;
  }
  // Several days get at most six date labels, each at the start of its day. 10 days give step 2,
  // labelling days 0, 2, 4, 6 and 8; 13 days give step 3, labelling 0, 3, 6, 9 and 12. A single
  // day gets five hour labels instead.
  const int64_t step = std::max<int64_t>(1, (count + 5) / 6);
  for (int64_t at = 0; at < count; at += step) {
    std::fprintf(
        out, "<text x=\"%.1f\" y=\"%d\">%s</text>",
        CHART_LEFT + pixel_of(at * SECONDS_PER_DAY, count * SECONDS_PER_DAY), y,
        date_text(days[static_cast<size_t>(at)].number).c_str());
  }
}

void write_chart(const std::vector<ReportDay>& days, size_t column,
                 const std::string& name, const ColumnLimits& limits,
                 std::FILE* out) {
  const int64_t span = static_cast<int64_t>(days.size()) * SECONDS_PER_DAY;
  double low = 0;
  double high = 0;
  value_range(days, column, limits, &low, &high);
  // SVG paints in document order, so background, bands, grid, limit lines, value line, marks and
  // time labels are written from back to front.
  std::fprintf(out,
               "<figure class=chart><figcaption>%s</figcaption>"
               "<svg width=\"%d\" "
               "height=\"%d\">",
               html_text(name).c_str(), CHART_SVG_WIDTH, CHART_SVG_HEIGHT);
  std::fprintf(out,
               "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
               "fill=\"%s\" stroke=\"#999\"/>",
               CHART_LEFT, CHART_TOP, CHART_WIDTH, CHART_HEIGHT, PLOT_COLOUR);
  std::fprintf(out, "<g fill=\"%s\">", BAND_COLOUR);
  write_bands(days, column, span, out);
  std::fputs("</g><g text-anchor=\"end\">", out);
  // Labels end 4 pixels left of the plot and sit 4 pixels below their grid line, about level with
  // it.
  for (const double tick : round_ticks(low, high, 4)) {
    const double y = CHART_TOP + chart_y(tick, low, high);
    std::fprintf(out,
                 "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"#ddd\"/><text x=\"%d\" y=\"%.1f\">%s</text>",
                 CHART_LEFT, CHART_LEFT + CHART_WIDTH, y, y, CHART_LEFT - 4,
                 y + 4, number_label(tick).c_str());
  }
  std::fputs("</g>", out);
  // Dashed lines for whichever of min and max the limits hold; value_range has already widened the
  // scale to take them in, so they fall inside the plot.
  for (const auto& limit : {std::make_pair(limits.has_min, limits.min),
                            std::make_pair(limits.has_max, limits.max)}) {
    if (!limit.first) continue;
    const double y = CHART_TOP + chart_y(limit.second, low, high);
    std::fprintf(out,
                 "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" "
                 "stroke=\"%s\" stroke-dasharray=\"6 3\"/>",
                 CHART_LEFT, CHART_LEFT + CHART_WIDTH, y, y, LIMIT_COLOUR);
  }
  std::fprintf(out, "<g fill=\"none\" stroke=\"%s\" stroke-width=\"1\">",
               LINE_COLOUR);
  write_line(days, column, low, high, out);
  std::fprintf(out, "</g><g fill=\"%s\">", MARK_COLOUR);
  write_marks(days, column, low, high, out);
  std::fputs("</g><g text-anchor=\"middle\">", out);
  write_time_axis(days, out);
  std::fputs("</g></svg></figure>\n", out);
}

}  // namespace

std::string html_text(const std::string& text) {
  // Escapes the five characters special in HTML text and quoted attributes; other bytes pass as
  // they are, so UTF-8 names are kept. "a<b" becomes "a&lt;b".
  std::string out;
  for (const char byte : text) {
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += byte;
    }
  }
  return out;
}

// A range wider than a double holds, from -1e308 to 1e308, is measured in
// halves: the difference of two halves does not overflow, and halving is
// exact, so that any other range is measured as it always was.
double chart_y(double value, double low, double high) {
  // low maps to CHART_HEIGHT, the bottom, and high to 0, as SVG y grows downward; a value midway
  // maps to CHART_HEIGHT / 2, and values outside the range fall outside the plot.
  const double span = high - low;
  if (std::isfinite(span)) {
    return CHART_HEIGHT - (value - low) / span * CHART_HEIGHT;
  }
  return CHART_HEIGHT -
         (value / 2 - low / 2) / (high / 2 - low / 2) * CHART_HEIGHT;
}

std::vector<double> round_ticks(double low, double high, int count) {
  const double span = high - low;
  // The step starts at the power of ten below span / count and moves to 2, 5, then 10 times it
  // while rough is more than 1.5 steps. low 0, high 37 and count 4 give rough 9.25, step 10 and
  // ticks 0, 10, 20, 30. low 4 and high 6 give rough 0.5, step 0.5 and ticks 4, 4.5, 5, 5.5, 6.
  const double rough =
      std::isfinite(span) ? span / count
                          : std::min((high / 2 - low / 2) / count * 2, DBL_MAX);
  const double power = std::pow(10, std::floor(std::log10(rough)));
  double step = power;
  for (const double times : {2.0, 5.0, 10.0}) {
    if (rough / step <= 1.5 || !std::isfinite(power * times)) break;
    step = power * times;
  }
  std::vector<double> ticks;
  const double first = std::ceil(low / step);
  // Near the largest double the allowance past high overflows, and is none.
  const double top = high + step / 1e6;
  const double last = std::isfinite(top) ? top : high;
  // A handful at most: a bound keeps a range too wide for a double's steps
  // from going on for ever.
  for (int i = 0; i <= 4 * count; ++i) {
    const double tick = (first + i) * step;
    if (!(tick <= last)) break;
    // A tick that comes out as a tiny rounding remainder instead of zero is written as 0, so its
    // label reads "0".
    ticks.push_back(std::fabs(tick) < step / 1e6 ? 0 : tick);
  }
  return ticks;
}

void write_value_charts(const std::vector<ReportDay>& days,
                        const std::vector<std::string>& columns,
                        const std::vector<ColumnLimits>& limits,
                        std::FILE* out) {
  // No days, no heading. Otherwise one chart is drawn per name in columns, the name's index
  // choosing both each day's chart and, through limits_of, its limits.
  if (days.empty()) return;
  std::fputs("<h2>Values</h2>\n", out);
  for (size_t i = 0; i < columns.size(); ++i) {
    write_chart(days, i, columns[i], limits_of(limits, i), out);
  }
}
