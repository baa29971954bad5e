// Archive report: how complete each day of a folder of daily files is, read
// back from the files.
#include "converter/archive_report.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <system_error>
#include <thread>

#include "converter/calendar.h"
#include "converter/day_rows.h"
#include "converter/platform.h"
#include "converter/row_format.h"
#include "converter/wording.h"

namespace {

// Counts the day's file; false, with the error, when it cannot be read. A
// file that grows meanwhile is read as it was when opened.
bool read_day(const std::string& folder, const ConverterProfile& profile,
              ReportDay* day, DayCounting* counting, uint64_t* bytes,
              int* error) {
  int32_t year = 0;
  int32_t month = 0;
  int32_t date = 0;
  date_of_day_number(day->number, &year, &month, &date);
  char prefix[DATE_PREFIX_SIZE];
  const size_t prefix_size = format_date_prefix(prefix, year, month, date);
  const DayLayout layout = {profile.header_line, prefix, prefix_size,
                            profile.value_count};
  *bytes = 0;
  const std::string path = folder + day->file;
  FileHandle file = open_regular_file(path.c_str());
  int64_t size = 0;
  if (file == nullptr || !file_size(file.get(), &size) ||
      !seek_to(file.get(), 0)) {
    *error = last_error();
    return false;
  }
  // Blocks go straight into the caller's buffer, not through the stream's.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return count_day_file(file.get(), static_cast<uint64_t>(size), layout,
                        counting, &day->count, bytes, error);
}

// The days of a report that have a file, to be read and figured.
struct DayReading {
  const std::string& folder;
  const ConverterProfile& profile;
  int64_t interval;                         // --interval; 0: each day's own
  const std::vector<ColumnLimits>* limits;  // null: the values are not read
  int32_t chart_width;                      // the values' charts; 0: none
  int64_t first_day;                        // the range's
  int64_t day_count;
  const std::vector<ReportDay*>& days;
  std::vector<int>* errors;  // for each day, the error reading it, or 0
  Progress* progress;
};

// Reads and figures the days from next on, one at a time, into rows.
// Only the thread that shows progress (the caller's) draws it, with the
// bytes that every thread has read.
void read_days_from(const DayReading& reading, std::atomic<size_t>* next,
                    std::atomic<uint64_t>* bytes, bool shows_progress) {
  DayCounting counting;
  counting.limits = reading.limits;
  std::vector<int64_t> spare_times;  // the memory of a day's times, reused
  uint64_t shown = 0;
  for (size_t at = (*next)++; at < reading.days.size(); at = (*next)++) {
    ReportDay& day = *reading.days[at];
    uint64_t read = 0;
    day.count.times.swap(spare_times);
    counting.frame = ChartFrame{
        reading.chart_width, (day.number - reading.first_day) * SECONDS_PER_DAY,
        reading.day_count * SECONDS_PER_DAY};
    if (!read_day(reading.folder, reading.profile, &day, &counting, &read,
                  &(*reading.errors)[at])) {
      continue;
    }
    *bytes += read;
    if (shows_progress) {
      const uint64_t now = *bytes;
      add_progress(reading.progress, now - shown);
      shown = now;
    }
    const int64_t interval =
        reading.interval > 0 ? reading.interval : day.count.own_interval;
    if (interval > 0) {
      day.figures = figure_day(day.count, interval);
      // Only a day that waits for the range's interval keeps its times.
      spare_times.swap(day.count.times);
      day.count.times.clear();
    }
  }
}

// read_days_from, where running out of memory ends every thread's reading
// (no day is left to take) and is told in out_of_memory instead of ending
// the process: an exception may not leave a thread.
void read_days_within_memory(const DayReading& reading,
                             std::atomic<size_t>* next,
                             std::atomic<uint64_t>* bytes, bool shows_progress,
                             std::atomic<bool>* out_of_memory) {
  try {
    read_days_from(reading, next, bytes, shows_progress);
  } catch (const std::bad_alloc&) {
    *out_of_memory = true;
    *next = reading.days.size();
  }
}

// Each day is read and counted on its own, so the days are shared out
// among up to four threads: a report over a large archive is bound by
// reading and taking lines apart, which a second core shares. Without
// threads, the caller's does it all. Running out of memory in any of them
// reaches the caller as std::bad_alloc, once every thread has ended.
void read_days(const DayReading& reading) {
  constexpr unsigned MOST_THREADS = 4;
  const unsigned cores = std::thread::hardware_concurrency();
  const size_t helpers =
      std::min<size_t>(std::min(cores, MOST_THREADS), reading.days.size());
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> out_of_memory{false};
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (size_t i = 1; i < helpers; ++i) {
    try {
      threads.emplace_back(read_days_within_memory, std::cref(reading), &next,
                           &bytes, false, &out_of_memory);
    } catch (const std::system_error&) {
      break;
    }
  }
  read_days_within_memory(reading, &next, &bytes, true, &out_of_memory);
  for (std::thread& thread : threads) thread.join();
  if (out_of_memory) throw std::bad_alloc();
}

using DayFiles = std::map<int64_t, std::string>;

// The bytes the daily files from first to end hold, for the progress shown.
uint64_t range_size(const std::string& folder, DayFiles::const_iterator first,
                    DayFiles::const_iterator end) {
  uint64_t total = 0;
  for (; first != end; ++first) {
    uint64_t size = 0;
    if (regular_path_size((folder + first->second).c_str(), &size)) {
      total += size;
    }
  }
  return total;
}

// The daily files among names, those of the folder that prefix leads to,
// by day. The report's dates have four-digit years, as --from and --to
// do; a day the converter wrote beyond them is named on errors, not left
// out unseen.
DayFiles day_files(const std::vector<std::string>& names,
                   const std::string& prefix, const ConverterProfile& profile,
                   std::FILE* errors) {
  const int64_t last_reported = day_number(9999, 12, 31);
  DayFiles files;
  for (const std::string& name : names) {
    int64_t number = 0;
    if (!parse_daily_name(name.c_str(), profile.serial_text, &number)) {
      continue;
    }
    if (number > last_reported) {
      std::fprintf(errors, "%s: %s%s: a day after 9999-12-31, not reported\n",
                   profile.program_name, prefix.c_str(), name.c_str());
      continue;
    }
    files[number] = name;
  }
  return files;
}

}  // namespace

bool read_archive(const char* directory, const ConverterProfile& profile,
                  const ReportRange& range, const ValueReading* values,
                  std::vector<ReportDay>* days, std::FILE* errors,
                  Progress* progress, Failure* failure) {
  const char* folder = directory == nullptr ? "." : directory;
  std::vector<std::string> names;
  // The folder is taken by the rule a conversion's -C is, so that a name
  // the system would read as another is refused by both.
  int error = 0;
  if (!is_directory(folder, &error) || !list_directory(folder, &names)) {
    if (error == 0) error = last_error();
    return record_failure(failure, "use directory", folder, error);
  }
  const std::string prefix =
      directory == nullptr ? std::string() : folder_prefix(directory);
  const DayFiles files = day_files(names, prefix, profile, errors);
  days->clear();
  if (files.empty() && !range.has_from && !range.has_to) return true;
  const int64_t first = range.has_from  ? range.from
                        : files.empty() ? range.to
                                        : files.begin()->first;
  const int64_t last = range.has_to    ? range.to
                       : files.empty() ? range.from
                                       : files.rbegin()->first;
  begin_progress(progress, folder, 0,
                 progress->out == nullptr
                     ? UNKNOWN_SIZE
                     : range_size(prefix, files.lower_bound(first),
                                  files.upper_bound(last)));
  for (int64_t number = first; number <= last; ++number) {
    days->emplace_back();
    days->back().number = number;
    const auto file = files.find(number);
    if (file != files.end()) days->back().file = file->second;
  }
  std::vector<ReportDay*> with_files;
  for (ReportDay& day : *days) {
    if (!day.file.empty()) with_files.push_back(&day);
  }
  std::vector<int> read_errors(with_files.size(), 0);
  read_days(DayReading{prefix, profile, range.interval,
                       values == nullptr ? nullptr : &values->limits,
                       values == nullptr ? 0 : values->chart_width, first,
                       last - first + 1, with_files, &read_errors, progress});
  clear_progress(progress);
  bool all_read = true;
  std::vector<int64_t> intervals;
  for (size_t at = 0; at < with_files.size(); ++at) {
    ReportDay* day = with_files[at];
    if (read_errors[at] != 0) {
      day->error = error_text(read_errors[at]);
      std::fprintf(errors, "%s: cannot read %s%s: %s\n", profile.program_name,
                   prefix.c_str(), day->file.c_str(), day->error.c_str());
      all_read = false;
    } else if (day->count.own_interval > 0) {
      intervals.push_back(day->count.own_interval);
    }
  }
  const int64_t common = most_common(&intervals);
  for (ReportDay& day : *days) {
    if (!day.file.empty() && day.error.empty() && day.figures.interval == 0) {
      day.figures = figure_day(day.count, common);
    }
  }
  return all_read;
}

std::string date_text(int64_t number) {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  date_of_day_number(number, &year, &month, &day);
  char text[DATE_PREFIX_SIZE];
  const size_t size = format_date_prefix(text, year, month, day);
  return std::string(text, size - 1);
}

std::string clock_text(int64_t seconds) {
  const int64_t magnitude = seconds < 0 ? -seconds : seconds;
  char text[40];
  std::snprintf(text, sizeof text, "%s%02" PRId64 ":%02" PRId64 ":%02" PRId64,
                seconds < 0 ? "-" : "", magnitude / 3600, magnitude / 60 % 60,
                magnitude % 60);
  return text;
}

namespace {

std::string number_text(uint64_t value) { return std::to_string(value); }

}  // namespace

bool is_readable(const ReportDay& day) {
  return !day.file.empty() && day.error.empty();
}

std::string percent_text(int64_t permille) {
  return std::to_string(permille / 10) + "." + std::to_string(permille % 10);
}

DayTexts day_texts(const ReportDay& day) {
  DayTexts texts;
  if (day.file.empty()) {
    texts.rows = "0";
    texts.available = "0.0";
    return texts;
  }
  if (!day.error.empty()) return texts;
  const DayCount& count = day.count;
  const DayFigures& figures = day.figures;
  texts.rows = number_text(count.rows);
  if (count.rows > 0) {
    texts.first = clock_text(count.first);
    texts.last = clock_text(count.last);
  }
  if (figures.interval > 0) {
    texts.interval = std::to_string(figures.interval);
    texts.expected = std::to_string(figures.expected_rows);
    if (figures.expected_rows > 0) {
      texts.available = percent_text(figures.available_permille);
    }
    texts.gaps = number_text(figures.gaps);
    if (figures.gaps > 0) {
      texts.longest = std::to_string(figures.longest_gap);
      texts.longest_from = clock_text(figures.longest_gap_from);
    }
  }
  texts.repeated = number_text(count.repeated);
  texts.conflicting = number_text(count.conflicting);
  texts.out_of_order = number_text(count.out_of_order);
  texts.other = number_text(count.other_lines);
  return texts;
}

bool is_disordered(const ReportDay& day) {
  return is_readable(day) &&
         (day.count.repeated > 0 || day.count.conflicting > 0 ||
          day.count.out_of_order > 0);
}

ReportSummary summarize(const std::vector<ReportDay>& days) {
  ReportSummary summary;
  int64_t permille_sum = 0;
  for (const ReportDay& day : days) {
    const bool known = is_readable(day) && day.figures.expected_rows > 0;
    if (day.file.empty()) {
      ++summary.missing;
      ++summary.known;
    } else if (known && day.figures.available_permille == 1000) {
      ++summary.complete;
    } else if (is_readable(day) && day.figures.interval == 0) {
      ++summary.no_interval;
    } else {
      ++summary.partial;
    }
    if (known) {
      permille_sum += day.figures.available_permille;
      ++summary.known;
    }
    if (!is_readable(day)) continue;
    if (day.count.repeated > 0) summary.repeated.push_back(day.number);
    if (day.count.conflicting > 0) summary.conflicting.push_back(day.number);
    if (day.count.out_of_order > 0) summary.out_of_order.push_back(day.number);
  }
  if (summary.known > 0) {
    summary.available_permille =
        permille_sum / static_cast<int64_t>(summary.known);
  }
  return summary;
}

void write_report_csv(const std::vector<ReportDay>& days, std::FILE* out) {
  std::fputs(
      "date,file,rows,first,last,interval_s,expected_rows,available_percent,"
      "gaps,longest_gap_s,longest_gap_from,repeated_rows,conflicting_rows,"
      "out_of_order,other_lines\n",
      out);
  for (const ReportDay& day : days) {
    const DayTexts t = day_texts(day);
    std::fprintf(out, "%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n",
                 date_text(day.number).c_str(), day.file.c_str(),
                 t.rows.c_str(), t.first.c_str(), t.last.c_str(),
                 t.interval.c_str(), t.expected.c_str(), t.available.c_str(),
                 t.gaps.c_str(), t.longest.c_str(), t.longest_from.c_str(),
                 t.repeated.c_str(), t.conflicting.c_str(),
                 t.out_of_order.c_str(), t.other.c_str());
  }
}

std::string summary_text(const std::vector<ReportDay>& days,
                         const ReportSummary& summary) {
  std::string text = counted(days.size(), "day", "days") + ", " +
                     date_text(days.front().number) + " to " +
                     date_text(days.back().number) + ": " +
                     std::to_string(summary.complete) + " complete, " +
                     std::to_string(summary.partial) + " partial, " +
                     std::to_string(summary.missing) + " missing";
  if (summary.no_interval > 0) {
    text += ", " + std::to_string(summary.no_interval) + " without an interval";
  }
  if (summary.known > 0) {
    text += "; " + percent_text(summary.available_permille) +
            " % available over all days";
  }
  return text;
}

std::string date_list(const std::vector<int64_t>& numbers) {
  std::string list;
  for (size_t i = 0; i < numbers.size() && i < 10; ++i) {
    list += (list.empty() ? "" : ", ") + date_text(numbers[i]);
  }
  if (numbers.size() > 10) list += ", ...";
  return list;
}

void write_report_text(const std::vector<ReportDay>& days,
                       const ConverterProfile& profile, std::FILE* out) {
  if (days.empty()) {
    std::fputs("No days to report.\n", out);
    return;
  }
  std::fprintf(out,
               "%-10s  %6s  %-8s  %-8s  %8s  %9s  %5s  %11s  %-8s  %8s  "
               "%11s  %12s  %5s\n",
               "date", "rows", "first", "last", "interval", "available", "gaps",
               "longest gap", "from", "repeated", "conflicting", "out of order",
               "other");
  for (const ReportDay& day : days) {
    const DayTexts t = day_texts(day);
    if (!day.error.empty()) {
      std::fprintf(out, "%-10s  cannot read %s: %s\n",
                   date_text(day.number).c_str(), day.file.c_str(),
                   day.error.c_str());
      continue;
    }
    char line[512];
    std::snprintf(
        line, sizeof line,
        "%-10s  %6s  %-8s  %-8s  %8s  %9s  %5s  %11s  %-8s  %8s  %11s  "
        "%12s  %5s",
        date_text(day.number).c_str(), t.rows.c_str(), t.first.c_str(),
        t.last.c_str(), t.interval.empty() ? "" : (t.interval + " s").c_str(),
        t.available.empty() ? "" : (t.available + " %").c_str(), t.gaps.c_str(),
        t.longest.empty() ? "" : (t.longest + " s").c_str(),
        t.longest_from.c_str(), t.repeated.c_str(), t.conflicting.c_str(),
        t.out_of_order.c_str(), t.other.c_str());
    // A day without a file has its last columns empty: no blanks after it.
    std::string shown = line;
    shown.erase(shown.find_last_not_of(' ') + 1);
    std::fprintf(out, "%s\n", shown.c_str());
  }
  const ReportSummary summary = summarize(days);
  std::fprintf(out, "\n%s.\n", summary_text(days, summary).c_str());
  const struct {
    const char* what;
    const std::vector<int64_t>* numbers;
  } KINDS[] = {
      {"repeated rows", &summary.repeated},
      {"conflicting rows", &summary.conflicting},
      {"rows out of order", &summary.out_of_order},
  };
  for (const auto& kind : KINDS) {
    if (kind.numbers->empty()) continue;
    std::fprintf(out, "Days with %s: %zu (%s).\n", kind.what,
                 kind.numbers->size(), date_list(*kind.numbers).c_str());
  }
  if (!summary.repeated.empty() || !summary.conflicting.empty() ||
      !summary.out_of_order.empty()) {
    std::fprintf(out,
                 "'%s --merge' puts such days in order, one row per "
                 "timestamp: convert their downloads again with it.\n",
                 profile.program_name);
  }
}
