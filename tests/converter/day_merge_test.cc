// Tests of one day's merge: what a file holds and what a run gives it.
#include "converter/day_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "converter/row_format.h"

namespace {

const char HEADER[] = "Date,A,B";
const char PREFIX[] = "2024-03-01 ";
// sizeof counts the terminating NUL, so the prefix size is the 11 visible bytes; the 2 is passed
// to format_row as the value count, one per column after Date in the header.
const DayLayout LAYOUT = {HEADER, PREFIX, sizeof PREFIX - 1, 2};

// Starts the vector with text of its own, so the comparison against the expected merged text fails
// unless merged_text replaces what the vector holds rather than adding to it; the count
// merged_text returns goes to parts, where the Cases test adds it to the ROW_PART results.
std::string merged(const DayMerge& merge, size_t* parts = nullptr) {
  std::vector<std::string_view> pieces = {"left from a day before"};
  const size_t settled = merged_text(merge, LAYOUT, &pieces);
  if (parts != nullptr) *parts = settled;
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

// A row given to the day, as a record's parts.
struct Given {
  // Hours times 100 plus minutes, with no range check: 1215 formats as 12:15, 1275 as 12:75, and
  // -105 with seconds -3 as -1:-5:-3, as the odd-times case shows.
  int32_t hhmm;
  int32_t seconds;
  const char* values;
};

// Builds the record that format_row turns into the line a file would hold for this row, so the
// offered bytes match what load_day reads from a file.
std::string formatted(const Given& given) {
  RawRecord record = {};
  record.hhmm = given.hhmm;
  record.seconds = given.seconds;
  const size_t size = std::strlen(given.values);
  record.values = {given.values, given.values + size};
  // The value field count is the commas plus one, and 0 for an empty string: "1,2" gives 2 and "7"
  // gives 1, which the header-only case expects to come out as "7," with two columns.
  record.value_fields = 0;
  if (size > 0) {
    record.value_fields = 1;
    for (size_t i = 0; i < size; ++i)
      record.value_fields += given.values[i] == ',';
  }
  // Copies sizeof PREFIX bytes, NUL included, so DATE_PREFIX_SIZE must be at least 12; the array
  // starts zeroed, so any bytes past the copy are zero.
  char date_prefix[DATE_PREFIX_SIZE] = {};
  std::memcpy(date_prefix, PREFIX, sizeof PREFIX);
  // 256 bytes is ample for the short rows here; format_row returns the end of what it wrote, and
  // that end bounds the returned string.
  char row[256];
  char* end = format_row(row, date_prefix, LAYOUT.prefix_size, record,
                         LAYOUT.value_count);
  return std::string(row, end);
}

// One scenario: load_day reads file, each given row is offered in order, then the merged text, the
// offer result counts and needs_rewrite are checked.
struct MergeCase {
  const char* name;
  const char* file;
  std::vector<Given> given;
  const char* merged;
  int duplicates;
  int conflicts;
  // In every case here it is false exactly where the merged text equals the file as read.
  bool rewrite;
  int parts;  // rows given that were parts, and lines that went as parts
};

// clang-format off
#define ROW(time_and_values) "2024-03-01 " time_and_values "\r\n"
#define HEAD "Date,A,B\r\n"
#define MARK "\xEF\xBB\xBF"

// In the part-of-file case, parts is 2: the given "1,12" and "1," are leading pieces of the file's
// "1,12.6", and the third given row is its one duplicate.
const MergeCase MERGE_CASES[] = {
    {"empty file, rows out of order, one twice", "",
     {{1200, 5, "1,2"}, {1200, 1, "3,4"}, {1200, 5, "1,2"}},
     HEAD ROW("12:00:01,3,4") ROW("12:00:05,1,2"), 1, 0, true, 0},
    {"header only", HEAD, {{0, 0, "7"}}, HEAD ROW("00:00:00,7,"), 0, 0,
     true, 0},
    {"in order, new rows after the last",
     HEAD ROW("01:00:00,1,1"),
     {{200, 0, "2,2"}},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 0, 0, true, 0},
    {"every row already there: nothing to write",
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"),
     {{200, 0, "2,2"}, {100, 0, "1,1"}},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 2, 0, false, 0},
    {"a conflict with the file: the file's row stays",
     HEAD ROW("01:00:00,1,1"),
     {{100, 0, "9,9"}, {100, 0, "1,1"}},
     HEAD ROW("01:00:00,1,1"), 1, 1, false, 0},
    {"a conflict between given rows: the first given stays", "",
     {{100, 0, "1,1"}, {100, 0, "9,9"}, {30, 0, "0,0"}, {100, 0, "8,8"}},
     HEAD ROW("00:30:00,0,0") ROW("01:00:00,1,1"), 0, 2, true, 0},
    {"a row given again after later ones is found among those given", "",
     {{100, 0, "1,1"}, {300, 0, "3,3"}, {100, 0, "1,1"}, {200, 0, "2,2"},
      {100, 0, "1,1"}, {300, 0, "9,9"}},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2") ROW("03:00:00,3,3"), 2, 1,
     true, 0},
    {"a plain run's disorder and repeats are put right",
     HEAD ROW("03:00:00,3,3") ROW("01:00:00,1,1") ROW("03:00:00,3,3")
         ROW("02:00:00,2,2"),
     {},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2") ROW("03:00:00,3,3"), 0, 0,
     true, 0},
    {"two values at one time in the file both stay, in byte order",
     HEAD ROW("01:00:00,9,9") ROW("01:00:00,1,1"),
     {{100, 0, "5,5"}},
     HEAD ROW("01:00:00,1,1") ROW("01:00:00,9,9"), 0, 1, true, 0},
    {"a torn last row that a given row completes goes",
     HEAD ROW("01:00:00,1,1") "2024-03-01 02:00:00,2",
     {{200, 0, "2,2"}},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 0, 0, true, 1},
    {"a torn last row that nothing completes is kept, ended",
     HEAD ROW("01:00:00,1,1") "2024-03-01 02:00:00,7",
     {{200, 0, "2,2"}},
     HEAD "2024-03-01 02:00:00,7\r\n" ROW("01:00:00,1,1") ROW("02:00:00,2,2"),
     0, 0, true, 0},
    {"a torn header goes", "Date,", {{100, 0, "1,1"}},
     HEAD ROW("01:00:00,1,1"), 0, 0, true, 1},
    {"a fragment a line end closed goes once its row is in, wherever it stands",
     HEAD "2024-03-01 02:00:00,2\r\n" ROW("01:00:00,1,1")
          "2024-03-01 03:00:00,3,3\r\r\n" "Date\r\n",
     {{200, 0, "2,2"}, {300, 0, "3,3"}},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2") ROW("03:00:00,3,3"), 0, 0,
     true, 3},
    {"a fragment of a row the file holds makes the file out of order",
     HEAD "2024-03-01 01:00\r\n" ROW("01:00:00,1,1"),
     {},
     HEAD ROW("01:00:00,1,1"), 0, 0, true, 1},
    {"a fragment of a row only appended is not appended past",
     HEAD "2024-03-01 02:00:00,2\r\n" ROW("01:00:00,1,1"),
     {{200, 0, "2,2"}},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 0, 0, true, 1},
    {"a line with another line end, or that no row completes, stays",
     HEAD "2024-03-01 02:00:00,2\r\r\r\n" "2024-03-01 02:00:00,7\r\n"
          ROW("01:00:00,1,1"),
     {{200, 0, "2,2"}},
     HEAD "2024-03-01 02:00:00,2\r\r\r\n" "2024-03-01 02:00:00,7\r\n"
          ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 0, 0, true, 0},
    {"a torn last row that a line end would make a row stays last, unended",
     HEAD ROW("01:00:00,1,1") "2024-03-01 12:00:00,1,12",
     {{1210, 0, "1,10"}},
     HEAD ROW("01:00:00,1,1") ROW("12:10:00,1,10") "2024-03-01 12:00:00,1,12",
     0, 0, true, 0},
    {"then the row it is part of comes, and it goes",
     HEAD ROW("01:00:00,1,1") ROW("12:10:00,1,10") "2024-03-01 12:00:00,1,12",
     {{1200, 0, "1,12.6"}},
     HEAD ROW("01:00:00,1,1") ROW("12:00:00,1,12.6") ROW("12:10:00,1,10"),
     0, 0, true, 1},
    {"a cut row a line end closed is completed by the row it is part of",
     HEAD ROW("01:00:00,1,1") ROW("12:00:00,1,12"),
     {{1200, 0, "1,12.6"}},
     HEAD ROW("01:00:00,1,1") ROW("12:00:00,1,12.6"), 0, 0, true, 1},
    {"a row given that is part of the file's goes",
     HEAD ROW("12:00:00,1,12.6"),
     {{1200, 0, "1,12"}, {1200, 0, "1,"}, {1200, 0, "1,12.6"}},
     HEAD ROW("12:00:00,1,12.6"), 1, 0, false, 2},
    {"a row and its part, both in the file: the part goes",
     HEAD ROW("12:00:00,1,12") ROW("12:00:00,1,12.6") ROW("12:00:00,1,12.7"),
     {},
     HEAD ROW("12:00:00,1,12.6") ROW("12:00:00,1,12.7"), 0, 0, true, 1},
    {"a part given before its row, then a row that conflicts", "",
     {{1200, 0, "1,12"}, {1200, 0, "1,12.6"}, {1200, 0, "1,13"}},
     HEAD ROW("12:00:00,1,12.6"), 0, 1, true, 1},
    {"lines ending in LF alone are read as what they are, written CR LF",
     "Date,A,B\n2024-03-01 01:00:00,1,1\n2024-03-01 02:00:00,2\nnote\n",
     {{100, 0, "1,1"}, {200, 0, "2,2"}},
     HEAD "note\r\n" ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 1, 0, true, 1},
    {"a byte-order mark is part of the header, and stays",
     MARK HEAD ROW("01:00:00,1,1"),
     {{200, 0, "2,2"}},
     MARK HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 0, 0, true, 0},
    {"a byte-order mark stays where the file is written anew",
     MARK "Date,A,B\n" ROW("02:00:00,2,2") MARK HEAD,
     {{100, 0, "1,1"}},
     MARK HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 0, 0, true, 0},
    {"lines that are not rows of the day go after the header",
     HEAD "note\r\n" ROW("02:00:00,2,2") "2024-03-02 01:00:00,1,1\r\n"
          ROW("01:00:00,1,1,1") "2024-03-01 01:00:00,1,1\n",
     {{100, 0, "1,1"}},
     HEAD "note\r\n2024-03-02 01:00:00,1,1\r\n" ROW("01:00:00,1,1,1")
          ROW("01:00:00,1,1") ROW("02:00:00,2,2"),
     1, 0, true, 0},
    {"foreign lines right after the header are in order",
     HEAD "note\r\n" ROW("01:00:00,1,1"),
     {{100, 0, "1,1"}},
     HEAD "note\r\n" ROW("01:00:00,1,1"), 1, 0, false, 0},
    {"a missing header is written, a repeated one dropped",
     ROW("02:00:00,2,2") HEAD ROW("01:00:00,1,1"),
     {},
     HEAD ROW("01:00:00,1,1") ROW("02:00:00,2,2"), 0, 0, true, 0},
    {"odd times: negative first, 24:00 last, 12:75 beside 13:15", "",
     {{2400, 0, "a,"}, {1315, 0, "b,"}, {1275, 0, "c,"}, {-105, -3, "d,"},
      {5, 0, "e,"}, {0, 0, "f,"}, {1275, 0, "c,"}},
     HEAD ROW("-1:-5:-3,d,") ROW("00:00:00,f,") ROW("00:05:00,e,")
         ROW("12:75:00,c,") ROW("13:15:00,b,") ROW("24:00:00,a,"),
     1, 0, true, 0},
    {"times not as written are not rows",
     HEAD ROW("1:00:00,1,1") ROW("01:00:0,1,1") ROW("-01:00:00,1,1")
         ROW("01:00:00 ,1,1"),
     {},
     HEAD ROW("1:00:00,1,1") ROW("01:00:0,1,1") ROW("-01:00:00,1,1")
         ROW("01:00:00 ,1,1"),
     0, 0, false, 0},
};

#undef ROW
#undef HEAD
#undef MARK
// clang-format on

TEST(DayMerge, Cases) {
  // Counts the cases that only_appends accepts; for each, the file's bytes followed by added_text
  // must equal the merged text, so the append path and the rewrite path give the same file.
  int appending = 0;
  for (const MergeCase& c : MERGE_CASES) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh merge; load_day must come before any offer_row.
    DayMerge merge;
    load_day(&merge, c.file, LAYOUT);
    int duplicates = 0;
    int conflicts = 0;
    int parts = 0;
    for (const Given& given : c.given) {
      const std::string row = formatted(given);
      // The key is the row's time of day in seconds, from time_of_day; ROW_ADDED and ROW_COMPLETES
      // count toward nothing but are listed so the switch names every result.
      switch (offer_row(&merge, row.data(), row.size(),
                        time_of_day(given.hhmm, given.seconds))) {
        case ROW_DUPLICATE:
          ++duplicates;
          break;
        case ROW_CONFLICT:
          ++conflicts;
          break;
        case ROW_PART:
          ++parts;
          break;
        case ROW_ADDED:
        case ROW_COMPLETES:
          break;
      }
    }
    size_t settled = 0;
    // The only merged_text call in this test; settled is filled here before it is used below.
    EXPECT_EQ(merged(merge, &settled), c.merged);
    EXPECT_EQ(duplicates, c.duplicates);
    EXPECT_EQ(conflicts, c.conflicts);
    // Parts are counted in two places: rows refused as parts when offered, and lines the merged
    // text drops as parts of a row it holds.
    EXPECT_EQ(parts + static_cast<int>(settled), c.parts);
    EXPECT_EQ(needs_rewrite(merge), c.rewrite);
    // Where the merge only appends, appending is the merge.
    if (only_appends(merge, LAYOUT)) {
      ++appending;
      EXPECT_EQ(c.file + added_text(merge), c.merged);
    }
  }
  // The count is fixed, so a change that makes only_appends accept more or fewer cases fails here.
  EXPECT_EQ(appending, 4);
}

// A file read in two parts, cut at any line end, is read as it is whole: a
// run reads back what it appended since it read the file.
TEST(DayMerge, ReadInParts) {
  for (const MergeCase& c : MERGE_CASES) {
    const std::string file = c.file;
    // What a run appended since is its own rows, each ending in CR LF.
    bool lone_line_end = false;
    // A file with any LF not preceded by CR is skipped, since what a run appends always ends CR
    // LF; the at == 0 test keeps file[at - 1] from reading before the string.
    for (size_t at = file.find('\n'); at != std::string::npos;
         at = file.find('\n', at + 1)) {
      lone_line_end = lone_line_end || at == 0 || file[at - 1] != '\r';
    }
    if (lone_line_end) continue;
    // Tries every cut just after a LF: the first part through that LF is loaded, and the rest is
    // given to extend_day.
    for (size_t cut = file.find('\n'); cut != std::string::npos;
         cut = file.find('\n', cut + 1)) {
      SCOPED_TRACE(std::string(c.name) + ", cut after byte " +
                   std::to_string(cut));
      DayMerge whole;
      load_day(&whole, file, LAYOUT);
      DayMerge parts;
      load_day(&parts, file.substr(0, cut + 1), LAYOUT);
      extend_day(&parts, file.data() + cut + 1, file.size() - cut - 1, LAYOUT);
      // Offers go to both merges in the same order, so their states move in step and each pair of
      // results must match.
      EXPECT_EQ(parts.in_order, whole.in_order);
      for (const Given& given : c.given) {
        const std::string row = formatted(given);
        const int64_t time = time_of_day(given.hhmm, given.seconds);
        EXPECT_EQ(offer_row(&parts, row.data(), row.size(), time),
                  offer_row(&whole, row.data(), row.size(), time));
      }
      // merged is called without a count here, since parts only matter to the Cases test.
      EXPECT_EQ(merged(parts), c.merged);
    }
  }
}

// A merge's output is a fixed point: read back, it is in order, and giving
// it its own rows again changes nothing. A torn last line kept unended
// leaves the file out of order, so that nothing is appended after it: the
// file is written anew as it was.
TEST(DayMerge, OutputIsInOrder) {
  for (const MergeCase& c : MERGE_CASES) {
    SCOPED_TRACE(c.name);
    DayMerge merge;
    // Loads the expected output as if it were the file; every expected text starts with the header
    // or the mark, so strlen is never 0 and the index below stays in the string.
    load_day(&merge, c.merged, LAYOUT);
    const bool torn = c.merged[std::strlen(c.merged) - 1] != '\n';
    EXPECT_EQ(merge.in_order, !torn);
    for (const Given& given : c.given) {
      const std::string row = formatted(given);
      // Each given row must come back as a duplicate, part, conflict or completion, never as a new
      // row.
      EXPECT_NE(offer_row(&merge, row.data(), row.size(),
                          time_of_day(given.hhmm, given.seconds)),
                ROW_ADDED);
    }
    // Only a torn last line makes this output need writing again.
    EXPECT_EQ(needs_rewrite(merge), torn);
    EXPECT_EQ(merged(merge), c.merged);
  }
}

}  // namespace
