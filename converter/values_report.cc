// Values report: what the values of each column say.
#include "converter/values_report.h"

#include <algorithm>
#include <cinttypes>
#include <iterator>

namespace {

// "%.10g" keeps ten significant digits and drops trailing zeros, so 2.5 prints as "2.5" and 1.0/3
// as "0.3333333333"; 40 bytes hold the longest such text, an exponent form such as
// "-1.234567891e+308".
std::string mean_text(double mean) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", mean);
  return text;
}

// A column's figures as the report writes them: empty where there are none.
struct ColumnTexts {
  std::string min, max, mean, flat_rows, flat_from, out_of_range, spikes;
};

// A cell is left empty when its check does not apply. Min, max, mean and the flat run need at
// least one number. The out-of-range count needs a range in the limits, and the spike count needs
// has_spike. An empty cell therefore means "not checked", while "0" means checked and none found.
ColumnTexts column_texts(const ColumnFigures& column, double mean,
                         const ColumnLimits& limits) {
  ColumnTexts texts;
  if (column.numbers > 0) {
    // Min and max come from the texts kept with them, not from formatting the doubles again.
    texts.min = column.min_text;
    texts.max = column.max_text;
    texts.mean = mean_text(mean);
    texts.flat_rows = std::to_string(column.flat_rows);
    texts.flat_from = clock_text(column.flat_from);
  }
  if (has_range(limits))
    texts.out_of_range = std::to_string(column.out_of_range);
  if (limits.has_spike) texts.spikes = std::to_string(column.spikes);
  return texts;
}

// Folds one day into the range's figures for one column. The day's list entries follow the order
// in which days are given, and write_flags needs those lists sorted for its set operations.
void add_day(RangeColumn* range, const ColumnFigures& day, int64_t number,
             const ColumnLimits& limits) {
  ColumnFigures& all = range->figures;
  if (day.numbers > 0) {
    // The counts are only added further down, so all.numbers == 0 here means that no earlier day
    // had a number. The first such day takes min and max outright. After that, strict < and > keep
    // the earlier day on a tie.
    if (all.numbers == 0 || day.min < all.min) {
      all.min = day.min;
      all.min_text = day.min_text;
      range->min_day = number;
    }
    if (all.numbers == 0 || day.max > all.max) {
      all.max = day.max;
      all.max_text = day.max_text;
      range->max_day = number;
    }
    // Strictly greater keeps the earliest of equal longest runs: with runs of 5, 7 and 7 on three
    // days, flat_day names the second day.
    if (day.flat_rows > all.flat_rows) {
      all.flat_rows = day.flat_rows;
      all.flat_from = day.flat_from;
      range->flat_day = number;
    }
    // Each day's sum is added whole, its compensation with it.
    range->sum.sum += day.sum.sum + day.sum.error;
    range->sum.large += day.sum.large + day.sum.large_error;
  } else {
    // A day with no number still adds its rows, empties and others below.
    range->no_number.push_back(number);
  }
  all.rows += day.rows;
  all.numbers += day.numbers;
  all.empty += day.empty;
  all.other += day.other;
  all.out_of_range += day.out_of_range;
  all.spikes += day.spikes;
  // A day is listed once per flag, however many rows raised it.
  if (day.out_of_range > 0) range->out_of_range.push_back(number);
  if (day.spikes > 0) range->spikes.push_back(number);
  if (is_flagged_flat(day, limits)) range->flat.push_back(number);
}

}  // namespace

// Days that are not readable are skipped. Only the first min(figures, names) columns are written,
// so figures without a name and names without figures are both left out.
void write_values_csv(const std::vector<ReportDay>& days,
                      const std::vector<std::string>& columns,
                      const std::vector<ColumnLimits>& limits, std::FILE* out) {
  std::fprintf(out, "%s\n", VALUES_CSV_HEADER);
  for (const ReportDay& day : days) {
    if (!is_readable(day)) continue;
    const std::string date = date_text(day.number);
    const std::vector<ColumnFigures>& figures = day.count.values.columns;
    for (size_t i = 0; i < figures.size() && i < columns.size(); ++i) {
      const ColumnFigures& column = figures[i];
      const ColumnTexts t =
          column_texts(column, column.numbers > 0 ? mean_of(column) : 0,
                       limits_of(limits, i));
      std::fprintf(out,
                   "%s,%s,%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
                   ",%s,%s,%s,%s,%s,%s,%s\n",
                   date.c_str(), columns[i].c_str(), column.rows,
                   column.numbers, column.empty, column.other, t.min.c_str(),
                   t.max.c_str(), t.mean.c_str(), t.flat_rows.c_str(),
                   t.flat_from.c_str(), t.out_of_range.c_str(),
                   t.spikes.c_str());
    }
  }
}

// Each readable day's figures go to the RangeColumn of the same index, and the vector grows to the
// widest day. A day with fewer columns adds nothing to the later ones, not even a no_number entry.
// The result is empty when no readable day has columns.
std::vector<RangeColumn> range_columns(
    const std::vector<ReportDay>& days,
    const std::vector<ColumnLimits>& limits) {
  std::vector<RangeColumn> range;
  for (const ReportDay& day : days) {
    if (!is_readable(day)) continue;
    const std::vector<ColumnFigures>& figures = day.count.values.columns;
    // Only grows, so a narrower later day never drops columns already built.
    if (range.size() < figures.size()) range.resize(figures.size());
    for (size_t i = 0; i < figures.size(); ++i) {
      add_day(&range[i], figures[i], day.number, limits_of(limits, i));
    }
  }
  return range;
}

namespace {

// The table of the columns over the range, a line for each.
void write_range_table(const std::vector<ReportDay>& days,
                       const std::vector<std::string>& columns,
                       const std::vector<ColumnLimits>& limits,
                       const std::vector<RangeColumn>& range, std::FILE* out) {
  // At least 6, the width of the "column" heading.
  int name_width = 6;
  for (const std::string& name : columns) {
    name_width = std::max(name_width, static_cast<int>(name.size()));
  }
  // The range covers the first and last days given, readable or not. days has at least one element
  // here, because write_values_text returns before this point when range is empty.
  const std::string from = date_text(days.front().number);
  const std::string to = date_text(days.back().number);
  // A single day prints one date, as in "Values, D:"; two distinct dates print as "Values, D1 to
  // D2:".
  std::fprintf(out, "\nValues, %s%s%s:\n", from.c_str(),
               from == to ? "" : " to ", from == to ? "" : to.c_str());
  std::fprintf(out,
               "%-*s  %8s  %8s  %6s  %6s  %10s  %-10s  %10s  %-10s  %12s  "
               "%8s  %-19s  %12s  %6s\n",
               name_width, "column", "rows", "numbers", "empty", "other", "min",
               "on", "max", "on", "mean", "flat", "from", "out of range",
               "spikes");
  for (size_t i = 0; i < range.size() && i < columns.size(); ++i) {
    const RangeColumn& column = range[i];
    const ColumnFigures& all = column.figures;
    const bool numbers = all.numbers > 0;
    const ColumnTexts t =
        column_texts(all, numbers ? mean_of(column.sum, all.numbers) : 0,
                     limits_of(limits, i));
    char line[1024];
    std::snprintf(
        line, sizeof line,
        "%-*s  %8" PRIu64 "  %8" PRIu64 "  %6" PRIu64 "  %6" PRIu64
        "  %10s  %-10s  %10s  %-10s  %12s  %8s  %-19s  %12s  %6s",
        name_width, columns[i].c_str(), all.rows, all.numbers, all.empty,
        all.other, t.min.c_str(),
        numbers ? date_text(column.min_day).c_str() : "", t.max.c_str(),
        numbers ? date_text(column.max_day).c_str() : "", t.mean.c_str(),
        t.flat_rows.c_str(),
        numbers ? (date_text(column.flat_day) + " " + t.flat_from).c_str() : "",
        t.out_of_range.c_str(), t.spikes.c_str());
    // Trailing cells left empty, such as unchecked spikes, leave padding behind; that padding is
    // cut here.
    std::string shown = line;
    shown.erase(shown.find_last_not_of(' ') + 1);
    std::fprintf(out, "%s\n", shown.c_str());
  }
}

// A line for each flag that some day raises, naming the days.
void write_flags(const std::vector<std::string>& columns,
                 const std::vector<ColumnLimits>& limits,
                 const std::vector<RangeColumn>& range, std::FILE* out) {
  // Pairs each wording with a pointer to the day list it reads. The table's order sets the order
  // of the lines: all columns for one flag, then the next flag.
  const struct {
    const char* what;
    std::vector<int64_t> RangeColumn::*days;
  } FLAGS[] = {
      {"has no number", &RangeColumn::no_number},
      {"has values out of range", &RangeColumn::out_of_range},
      {"has spikes", &RangeColumn::spikes},
      {"has a flat run", &RangeColumn::flat},
  };
  // Only the first line printed gets a leading newline, which separates the flags from the table.
  bool first = true;
  const size_t count = std::min(range.size(), columns.size());
  const auto say = [out, &first](const std::string& what,
                                 const std::vector<int64_t>& flagged) {
    std::fprintf(out, "%sDays where %s: %zu (%s).\n", first ? "\n" : "",
                 what.c_str(), flagged.size(), date_list(flagged).c_str());
    first = false;
  };
  // The days where no column has a number (a day of no rows) are told once
  // for all of them; each column's line names its other days.
  std::vector<int64_t> none = range[0].no_number;
  for (size_t i = 1; i < count; ++i) {
    std::vector<int64_t> both;
    std::set_intersection(none.begin(), none.end(), range[i].no_number.begin(),
                          range[i].no_number.end(), std::back_inserter(both));
    none.swap(both);
  }
  // With one column, its own line already says it, so there is no separate line.
  if (count < 2) none.clear();
  if (!none.empty()) say("no column has a number", none);
  for (const auto& flag : FLAGS) {
    for (size_t i = 0; i < count; ++i) {
      std::vector<int64_t> flagged;
      const std::vector<int64_t>& days_of = range[i].*flag.days;
      // Days already told for all columns are taken out, so that each column's line names only its
      // own days.
      if (flag.days == &RangeColumn::no_number) {
        std::set_difference(days_of.begin(), days_of.end(), none.begin(),
                            none.end(), std::back_inserter(flagged));
      } else {
        flagged = days_of;
      }
      if (flagged.empty()) continue;
      // The flat line gives the threshold from the limits: with flat at 10 it reads "has a flat
      // run of 10 rows or more".
      const std::string rows =
          flag.days == &RangeColumn::flat
              ? " of " + std::to_string(limits_of(limits, i).flat) +
                    " rows or more"
              : "";
      say(columns[i] + " " + flag.what + rows, flagged);
    }
  }
}

}  // namespace

// Builds the range figures first, then writes the table and the flags; nothing is written when no
// readable day has a column.
void write_values_text(const std::vector<ReportDay>& days,
                       const std::vector<std::string>& columns,
                       const std::vector<ColumnLimits>& limits,
                       std::FILE* out) {
  const std::vector<RangeColumn> range = range_columns(days, limits);
  if (range.empty()) return;
  write_range_table(days, columns, limits, range, out);
  write_flags(columns, limits, range, out);
}
