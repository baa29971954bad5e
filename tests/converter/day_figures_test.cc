// Tests of the figures of one day read back from its file, worked by hand.
#include "converter/day_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/calendar.h"

namespace {

const char HEADER[] = "Date,A";
const char PREFIX[] = "2016-02-29 ";
const DayLayout LAYOUT = {HEADER, PREFIX, sizeof PREFIX - 1, 1};

std::string row(const char* time, const char* value = "1") {
  return std::string(PREFIX) + time + "," + value + "\r\n";
}

// Rows every step seconds from first to last, both included, but those in
// [skip_from, skip_to).
std::string every(int64_t first, int64_t last, int64_t step,
                  int64_t skip_from = -1, int64_t skip_to = -1) {
  std::string text;
  for (int64_t time = first; time <= last; time += step) {
    if (time >= skip_from && time < skip_to) continue;
    char clock[16];
    std::snprintf(
        clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(time / 3600),
        static_cast<int>(time / 60 % 60), static_cast<int>(time % 60));
    text += row(clock);
  }
  return text;
}

const std::string HEAD = std::string(HEADER) + "\r\n";

std::string clock_of(int64_t time) {
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d",
                static_cast<int>(time / 3600), static_cast<int>(time / 60 % 60),
                static_cast<int>(time % 60));
  return clock;
}

// One row in every slot of slot seconds from midnight, at a second that
// wanders within the slot, but in the slots [skip_from, skip_to).
std::string wandering(int64_t slot, int64_t skip_from = -1,
                      int64_t skip_to = -1) {
  std::string text;
  for (int64_t k = 0; k < 86400 / slot; ++k) {
    if (k >= skip_from && k < skip_to) continue;
    text += row(clock_of(k * slot + (k * k * 31 + k * 17 + 7) % slot).c_str());
  }
  return text;
}

struct FiguresCase {
  const char* name;
  std::string file;
  int64_t interval;  // given; 0: the day's own
  // Expected, worked out by hand.
  uint64_t rows;
  int64_t first, last, used_interval, expected_rows, permille;
  uint64_t gaps;
  int64_t longest, longest_from;
  uint64_t repeated, conflicting, out_of_order, other;
  // The quarters of an hour the gaps touch, as ranges.
  const char* bins;
  size_t limit = 0;  // bytes read of the file, as its size when opened; 0: all
};

std::string bin_ranges(const std::bitset<GAP_BINS>& bins) {
  std::string text;
  for (int bin = 0; bin < GAP_BINS; ++bin) {
    if (!bins[static_cast<size_t>(bin)]) continue;
    int end = bin;
    while (end + 1 < GAP_BINS && bins[static_cast<size_t>(end + 1)]) ++end;
    text += (text.empty() ? "" : " ") + std::to_string(bin) + "-" +
            std::to_string(end);
    bin = end;
  }
  return text;
}

TEST(DayFigures, HandWorkedDays) {
  const std::vector<FiguresCase> cases = {
      {"complete at 15 minutes", HEAD + every(0, 85500, 900), 0,  //
       96, 0, 85500, 900, 96, 1000, 0, 0, 0, 0, 0, 0, 0, ""},
      // 06:00 to 06:30 missing: 93 of 96, one span of an hour from 05:45.
      {"one gap", HEAD + every(0, 85500, 900, 21600, 24300), 0,  //
       93, 0, 85500, 900, 96, 968, 1, 3600, 20700, 0, 0, 0, 0, "23-26"},
      // 01:00 to 22:00: an hour after midnight, two before the next one.
      {"a gap at either end", HEAD + every(3600, 79200, 900), 0,  //
       85, 3600, 79200, 900, 96, 885, 2, 7200, 79200, 0, 0, 0, 0, "0-3 88-95"},
      // No interval of its own: the range's, given. Two equal spans; the
      // first is the longest.
      {"one row", HEAD + row("12:00:00"), 900,  //
       1, 43200, 43200, 900, 96, 10, 2, 43200, 0, 0, 0, 0, 0, "0-95"},
      {"one row, no interval known", HEAD + row("12:00:00"), 0,  //
       1, 43200, 43200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {"header only", HEAD, 900,  //
       0, 0, 0, 900, 96, 0, 1, 86400, 0, 0, 0, 0, 0, "0-95"},
      {"a row twice",
       HEAD + row("00:00:00") + row("00:15:00") + row("00:15:00") +
           row("00:30:00"),
       900, 4, 0, 1800, 900, 96, 31, 1, 84600, 1800, 1, 0, 0, 0, "2-95"},
      // The fourth row is the second again: a repeat, not a conflict.
      {"a conflict",
       HEAD + row("00:00:00") + row("00:15:00") + row("00:15:00", "2") +
           row("00:15:00"),
       900, 4, 0, 900, 900, 96, 20, 1, 85500, 900, 1, 1, 0, 0, "1-95"},
      {"rows out of order",
       HEAD + row("00:30:00") + row("00:00:00") + row("00:15:00"), 0,  //
       3, 0, 1800, 900, 96, 31, 1, 84600, 1800, 0, 0, 1, 0, "2-95"},
      // A note, the header again, a row of the day before and a cut-off
      // row are four other lines.
      {"other lines",
       HEAD + row("00:00:00") + "note\r\n" + HEAD +
           "2016-02-28 00:15:00,1\r\n" + row("00:15:00") + "2016-02-29 00:3",
       900, 2, 0, 900, 900, 96, 20, 1, 85500, 900, 0, 0, 0, 4, "1-95"},
      // 24:00:00 and 23:75:00 (24:15:00) lie after the day: they count as
      // rows and in the interval, not in what the day holds. Steps 43200,
      // 43200, 900: the interval is 43200, two times are due.
      {"odd times",
       HEAD + row("00:00:00") + row("12:00:00") + row("24:00:00") +
           row("23:75:00"),
       0, 4, 0, 87300, 43200, 2, 1000, 0, 0, 0, 0, 0, 0, 0, ""},
      // 12:75:00 and 13:15:00 are one time of day but not one timestamp.
      {"one time, two timestamps",
       HEAD + row("13:00:00") + row("12:75:00") + row("13:15:00"), 900,  //
       3, 46800, 47700, 900, 96, 20, 2, 46800, 0, 0, 0, 0, 0, "0-51 53-95"},
      // Steps of 900, 900, 600, 600: a tie goes to the smaller.
      {"interval tie",
       HEAD + row("00:00:00") + row("00:15:00") + row("00:30:00") +
           row("00:40:00") + row("00:50:00"),
       0, 5, 0, 3000, 600, 144, 34, 1, 83400, 3000, 0, 0, 0, 0, "3-95"},
      // A logger whose seconds wander within each 120 s slot: every slot
      // holds its row, whatever the steps between them. The first row is
      // at 7 s into slot 0, the last at 21 s into slot 719.
      {"wandering, complete", HEAD + wandering(120), 0,  //
       720, 7, 86301, 120, 720, 1000, 0, 0, 0, 0, 0, 0, 0, ""},
      {"wandering, at the interval given", HEAD + wandering(120), 120,  //
       720, 7, 86301, 120, 720, 1000, 0, 0, 0, 0, 0, 0, 0, ""},
      // Slots 30 to 34 empty: 715 of 720, a gap of five slots from 01:00.
      {"wandering, five slots missing", HEAD + wandering(120, 30, 35), 0,  //
       715, 7, 86301, 120, 720, 993, 1, 600, 3600, 0, 0, 0, 0, "4-4"},
      // Five-minute slots, the first hour's twelve empty: 276 of 288. The
      // first row is 175 s into slot 12, the last 225 s into slot 287.
      {"wandering, the first hour missing", HEAD + wandering(300, 0, 12), 0,
       276, 3775, 86325, 300, 288, 958, 1, 3600, 0, 0, 0, 0, 0, "0-3"},
      // At exact steps with one stray row between two: the step's figures,
      // as for any logger at exact steps.
      {"exact, one stray",
       HEAD + row("00:00:00") + row("00:07:13") + every(900, 85500, 900), 0, 97,
       0, 85500, 900, 96, 1000, 0, 0, 0, 0, 0, 0, 0, ""},
      // Read a block at a time: lines across blocks, and a note longer than
      // a block, are each one line.
      {"complete at one second, a long note",
       HEAD + every(0, 43199, 1) + std::string(300000, 'x') + "\r\n" +
           every(43200, 86399, 1),
       0, 86400, 0, 86399, 1, 86400, 1000, 0, 0, 0, 0, 0, 0, 1, ""},
      // A whole day written twice: every row of the second copy repeats,
      // and one of them conflicts as well.
      {"the day twice",
       HEAD + every(0, 86399, 1) + every(0, 43199, 1) + row("12:00:00", "2") +
           every(43201, 86399, 1),
       0, 172800, 0, 86399, 1, 86400, 1000, 0, 0, 0, 86399, 1, 1, 0, ""},
      // A file that grew after it was opened is read as it was: the row
      // being written then is a cut-off line, and its repeat is not seen.
      {"grown while read",
       HEAD + row("00:00:00") + row("00:15:00") + row("00:15:00"), 900,  //
       2, 0, 900, 900, 96, 20, 1, 85500, 900, 0, 0, 0, 1, "1-95",
       HEAD.size() + 2 * row("00:00:00").size() + 5},
  };
  for (const FiguresCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fwrite(c.file.data(), 1, c.file.size(), stream),
              c.file.size());
    std::rewind(stream);
    const size_t limit = c.limit > 0 ? c.limit : c.file.size();
    DayCounting counting;
    DayCount count;
    count.times = {1, 2, 3};  // left from another day
    uint64_t bytes = 0;
    int error = 0;
    ASSERT_TRUE(count_day_file(stream, limit, LAYOUT, &counting, &count, &bytes,
                               &error));
    std::fclose(stream);
    EXPECT_EQ(bytes, limit);
    const int64_t interval = c.interval > 0 ? c.interval : count.own_interval;
    const DayFigures figures = figure_day(count, interval);
    EXPECT_EQ(count.rows, c.rows);
    if (c.rows > 0) {
      EXPECT_EQ(count.first, c.first);
      EXPECT_EQ(count.last, c.last);
    }
    EXPECT_EQ(figures.interval, c.used_interval);
    EXPECT_EQ(figures.expected_rows, c.expected_rows);
    EXPECT_EQ(figures.available_permille, c.permille);
    EXPECT_EQ(figures.gaps, c.gaps);
    EXPECT_EQ(figures.longest_gap, c.longest);
    EXPECT_EQ(figures.longest_gap_from, c.longest_from);
    EXPECT_EQ(count.repeated, c.repeated);
    EXPECT_EQ(count.conflicting, c.conflicting);
    EXPECT_EQ(count.out_of_order, c.out_of_order);
    EXPECT_EQ(count.other_lines, c.other);
    EXPECT_EQ(bin_ranges(figures.gap_bins), c.bins);
  }
}

// 100.0 only when every expected time is there: one second short of a
// whole day of one-second rows is 99.9.
TEST(DayFigures, AvailabilityRoundsDown) {
  DayCount count;
  for (int64_t time = 0; time < 86399; ++time) count.times.push_back(time);
  EXPECT_EQ(figure_day(count, 1).available_permille, 999);
  count.times.push_back(86399);
  EXPECT_EQ(figure_day(count, 1).available_permille, 1000);
}

TEST(Calendar, DayNumbersRunThroughLeapDays) {
  EXPECT_EQ(day_number(1970, 1, 1), 0);
  EXPECT_EQ(day_number(2016, 3, 1) - day_number(2016, 2, 28), 2);
  EXPECT_EQ(day_number(2100, 3, 1) - day_number(2100, 2, 28), 1);
  EXPECT_EQ(day_number(2000, 3, 1) - day_number(2000, 2, 28), 2);
  for (int64_t number = day_number(1899, 12, 25);
       number < day_number(2101, 1, 5); ++number) {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    date_of_day_number(number, &year, &month, &day);
    ASSERT_TRUE(is_date(year, month, day)) << number;
    ASSERT_EQ(day_number(year, month, day), number);
    if (number > day_number(1899, 12, 25)) {
      int32_t before_year = 0;
      int32_t before_month = 0;
      int32_t before_day = 0;
      date_of_day_number(number - 1, &before_year, &before_month, &before_day);
      ASSERT_TRUE(day == before_day + 1 ||
                  (day == 1 && (month != before_month)))
          << number;
    }
  }
  EXPECT_FALSE(is_date(2015, 2, 29));
  EXPECT_TRUE(is_date(2016, 2, 29));
  EXPECT_FALSE(is_date(2016, 13, 1));
}

}  // namespace
