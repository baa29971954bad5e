// Report page: the archive report as one self-contained HTML page.
#include "converter/report_page.h"

#include <string>

#include "converter/calendar.h"
#include "converter/limits_file.h"
#include "converter/value_charts.h"

namespace {

// Class names and colours of the shades, in DayShade's order. The colours
// run from green to red so that a missing day stands out, and the legend
// names them all.
struct ShadeStyle {
  // Each name serves as a CSS class: the style block gives it its colour, and calendar cells and
  // legend swatches carry it.
  const char* name;
  const char* colour;
  const char* legend;
};

// Indexed directly by the value shade_of returns, so it needs one entry for each of DayShade's
// seven values, in the enum's order.
const ShadeStyle SHADES[] = {
    {"s0", "#1a9641", "complete"},     {"s1", "#a6d96a", "99 % or more"},
    {"s2", "#ffffbf", "90 % or more"}, {"s3", "#fdae61", "50 % or more"},
    {"s4", "#f46d43", "above 0 %"},    {"s5", "#d7191c", "missing"},
    {"s6", "#9e9e9e", "unknown"},
};

// The page's whole style. Sizes are fixed in pixels so that the calendar
// lies where a test looks for it: a cell is 12 pixels with 2 between, seven
// to a row of a month; a year's row is the months side by side.
const char STYLE[] =
    "body{margin:0;padding:8px;font:13px/1.4 sans-serif;color:#222}"
    "h1{margin:0;height:32px;font-size:18px;line-height:32px;overflow:hidden;"
    "white-space:nowrap}"
    ".cal{margin:0}"
    ".yr{display:flex;height:92px}"
    ".yl{width:48px;flex:none;font-weight:bold;line-height:14px}"
    ".mo{width:98px;flex:none;margin-right:8px}"
    ".mn{height:14px;font-size:11px;line-height:14px;overflow:hidden}"
    ".days{display:grid;grid-template-columns:repeat(7,12px);"
    "grid-auto-rows:12px;gap:2px}"
    ".days i{display:block;width:12px;height:12px}"
    ".days i.o{background:#eee}"
    ".days i.m{box-shadow:inset 0 0 0 2px #000}"
    ".key{margin:8px 0;display:flex;flex-wrap:wrap;gap:12px}"
    ".key span{display:inline-flex;align-items:center;gap:4px}"
    ".key i{display:inline-block;width:12px;height:12px}"
    ".strips{margin:8px 0}"
    ".sr{display:flex;align-items:center;gap:8px;height:16px}"
    ".sd{width:80px;font-size:11px}"
    ".strip{width:480px;height:10px;background:#a6d96a;display:grid;"
    "grid-template-columns:repeat(96,1fr)}"
    ".strip b{background:#d7191c;grid-row:1}"
    ".hours{width:480px;margin-left:88px;display:flex;"
    "justify-content:space-between;font-size:10px}"
    "table{border-collapse:collapse;margin-top:8px;font-size:12px}"
    "th,td{border:1px solid #ccc;padding:1px 4px;text-align:right}"
    "th{background:#f4f4f4}"
    "td:nth-child(2){text-align:left}";

// What the charts of the values add to it.
const char CHART_STYLE[] =
    "figure{margin:12px 0 0}figcaption{font-weight:bold}"
    "svg{display:block;font:11px sans-serif}";

// Indexed by month number minus one, for months 1 to 12.
const char* const MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The hover title of a day's cell: its figures in words.
std::string title_of(const ReportDay& day) {
  // A missing file takes precedence over a read error, and both stop before any figures; after
  // that, each figure whose text is empty is left out.
  std::string title = date_text(day.number);
  if (day.file.empty()) return title + ": no file";
  if (!day.error.empty()) return title + ": cannot read: " + day.error;
  const DayTexts t = day_texts(day);
  title += ": " + t.rows + " rows";
  if (!t.available.empty()) title += ", " + t.available + " % available";
  if (!t.first.empty()) title += ", " + t.first + " to " + t.last;
  if (!t.interval.empty()) title += ", every " + t.interval + " s";
  if (!t.gaps.empty()) {
    // Singular only when the gap count text is exactly "1".
    title += ", " + t.gaps + (t.gaps == "1" ? " gap" : " gaps");
    if (!t.longest.empty()) {
      title += " (longest " + t.longest + " s from " + t.longest_from + ")";
    }
  }
  // A count is added only when its text is not "0": a repeated count of "3" adds ", 3 repeated".
  const struct {
    const std::string* count;
    const char* what;
  } MARKS[] = {{&t.repeated, " repeated"},
               {&t.conflicting, " conflicting"},
               {&t.out_of_order, " out of order"},
               {&t.other, " other lines"}};
  for (const auto& mark : MARKS) {
    if (*mark.count != "0") title += ", " + *mark.count + mark.what;
  }
  return title;
}

void write_calendar(const std::vector<ReportDay>& days, std::FILE* out) {
  // Called only with days not empty, since front and back are read. The lookup below relies on
  // days holding one entry per consecutive day number, in order.
  int32_t first_year = 0;
  int32_t last_year = 0;
  int32_t month = 0;
  int32_t date = 0;
  // Only the years are kept; month and date are scratch outputs. Whole years are drawn from
  // January of the first to December of the last.
  date_of_day_number(days.front().number, &first_year, &month, &date);
  date_of_day_number(days.back().number, &last_year, &month, &date);
  std::fputs("<div class=cal>\n", out);
  for (int32_t year = first_year; year <= last_year; ++year) {
    std::fprintf(out, "<div class=yr><div class=yl>%d</div>", year);
    for (int32_t m = 1; m <= 12; ++m) {
      std::fprintf(out, "<div class=mo><div class=mn>%s</div><div class=days>",
                   MONTH_NAMES[m - 1]);
      // February gains a day when is_leap_year is true, its bool adding 1.
      const int32_t length =
          MONTH_LENGTHS[m - 1] + (m == 2 ? is_leap_year(year) : 0);
      for (int32_t d = 1; d <= length; ++d) {
        const int64_t number = day_number(year, m, d);
        // Days outside the reported range become grey placeholders, so each month's grid still
        // starts on its first day.
        if (number < days.front().number || number > days.back().number) {
          std::fputs("<i class=o></i>", out);
          continue;
        }
        // The day's offset from the first day is its index: if the first day is number N, day N+5
        // is days[5].
        const ReportDay& day =
            days[static_cast<size_t>(number - days.front().number)];
        // A disordered day adds class m, an inset black border, on top of its shade. The title
        // goes through html_text because it may hold a file's error text.
        std::fprintf(out, "<i class=\"%s%s\" title=\"%s\"></i>",
                     SHADES[shade_of(day)].name, is_disordered(day) ? " m" : "",
                     html_text(title_of(day)).c_str());
      }
      std::fputs("</div></div>", out);
    }
    std::fputs("</div>\n", out);
  }
  std::fputs("</div>\n<div class=key>", out);
  for (const ShadeStyle& shade : SHADES) {
    std::fprintf(out, "<span><i class=%s></i>%s</span>", shade.name,
                 shade.legend);
  }
  // The legend's swatch sets its border inline, because the .days i.m rule only reaches cells
  // inside the calendar.
  std::fputs(
      "<span><i class=m style=\"box-shadow:inset 0 0 0 2px #000\"></i>"
      "repeated, conflicting or out-of-order rows</span></div>\n",
      out);
}

// For each day with gaps, the 24 hours with the quarters a gap touches.
void write_strips(const std::vector<ReportDay>& days, std::FILE* out) {
  // The heading and the hour scale are written only once some day has gaps. Days without a file,
  // or that could not be read, are skipped.
  bool any = false;
  for (const ReportDay& day : days) {
    const std::bitset<GAP_BINS>& bins = day.figures.gap_bins;
    if (day.file.empty() || !day.error.empty() || bins.none()) continue;
    if (!any) {
      std::fputs(
          "<h2>Where the gaps lie</h2>\n<div class=strips>\n<div "
          "class=hours><span>00:00</span><span>06:00</span><span>12:00</span>"
          "<span>18:00</span><span>24:00</span></div>\n",
          out);
      any = true;
    }
    std::fprintf(out, "<div class=sr><span class=sd>%s</span><div class=strip>",
                 date_text(day.number).c_str());
    // Quarters side by side are one mark, from its first to past its last.
    for (size_t bin = 0; bin < bins.size(); ++bin) {
      if (!bins[bin]) continue;
      size_t end = bin;
      while (end + 1 < bins.size() && bins[end + 1]) ++end;
      std::fprintf(out, "<b style=grid-column:%zu/%zu></b>", bin + 1, end + 2);
      bin = end;
    }
    std::fputs("</div></div>\n", out);
  }
  if (any) std::fputs("</div>\n", out);
}

void write_table(const std::vector<ReportDay>& days, std::FILE* out) {
  // The 15 headers match the date, the file and the 13 figures written below, in the same order.
  std::fputs(
      "<table>\n<tr><th>date<th>file<th>rows<th>first<th>last<th>interval "
      "(s)<th>expected<th>available (%)<th>gaps<th>longest gap (s)<th>from"
      "<th>repeated<th>conflicting<th>out of order<th>other lines</tr>\n",
      out);
  for (const ReportDay& day : days) {
    const DayTexts t = day_texts(day);
    // A read error is shown in the file cell rather than in a column of its own.
    std::fprintf(
        out, "<tr><td>%s<td>%s", date_text(day.number).c_str(),
        html_text(day.error.empty() ? day.file
                                    : day.file + ": cannot read: " + day.error)
            .c_str());
    for (const std::string* figure :
         {&t.rows, &t.first, &t.last, &t.interval, &t.expected, &t.available,
          &t.gaps, &t.longest, &t.longest_from, &t.repeated, &t.conflicting,
          &t.out_of_order, &t.other}) {
      std::fprintf(out, "<td>%s", figure->c_str());
    }
    std::fputs("</tr>\n", out);
  }
  std::fputs("</table>\n", out);
}

}  // namespace

// A day with a file but no expected rows cannot give a share, so it is unknown. The thresholds are
// in permille: 995 gives SHADE_99, 1000 gives SHADE_COMPLETE, and 0 with a file shares
// SHADE_MISSING with no file.
DayShade shade_of(const ReportDay& day) {
  if (day.file.empty()) return SHADE_MISSING;
  if (!day.error.empty() || day.figures.expected_rows == 0) {
    return SHADE_UNKNOWN;
  }
  const int64_t permille = day.figures.available_permille;
  if (permille >= 1000) return SHADE_COMPLETE;
  if (permille >= 990) return SHADE_99;
  if (permille >= 900) return SHADE_90;
  if (permille >= 500) return SHADE_50;
  return permille > 0 ? SHADE_SOME : SHADE_MISSING;
}

// The page is written in order: head and style, title, then the calendar, summary, gap strips,
// table and, with limits, the value charts.
void write_report_html(const std::vector<ReportDay>& days,
                       const ConverterProfile& profile, const char* folder,
                       const std::vector<ColumnLimits>* limits,
                       std::FILE* out) {
  const std::string title =
      html_text(std::string(profile.program_name) + " report: " + folder);
  std::fprintf(out,
               "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta "
               "charset=utf-8>\n<title>%s</title>\n<style>",
               title.c_str());
  std::fputs(STYLE, out);
  // Chart rules are added only when charts will follow.
  if (limits != nullptr) std::fputs(CHART_STYLE, out);
  // One background rule per shade is built from SHADES, so each colour is set in one place.
  for (const ShadeStyle& shade : SHADES) {
    std::fprintf(out, ".%s{background:%s}", shade.name, shade.colour);
  }
  std::fprintf(out, "</style>\n</head>\n<body>\n<h1>%s</h1>\n", title.c_str());
  // Returns before write_calendar, which needs at least one day.
  if (days.empty()) {
    std::fputs("<p>No days to report.</p>\n</body>\n</html>\n", out);
    return;
  }
  write_calendar(days, out);
  std::fprintf(out, "<p>%s.</p>\n",
               summary_text(days, summarize(days)).c_str());
  write_strips(days, out);
  write_table(days, out);
  if (limits != nullptr) {
    // The value columns are taken from the profile's header line and checked against the given
    // limits.
    write_value_charts(days, value_columns(profile.header_line), *limits, out);
  }
  std::fputs("</body>\n</html>\n", out);
}
