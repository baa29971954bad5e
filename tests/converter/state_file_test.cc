// Tests of the state file's text: what is saved reads back the same, and a
// damaged file is refused with its bad line named.
#include "converter/state_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A complete record that parses: its position of 5000 is past both fingerprint sizes of 4096, so
// every refusal in the damage cases comes from the one line each case edits and not from the
// sample itself.
StateRecord sample_state() {
  StateRecord state;
  state.program = "ferrow";
  state.version = "1.0.0";
  state.input = "/data/station 42/in.raw";
  state.saved = "2026-12-12T23:00:00Z";
  state.position = 5000;
  state.fingerprint = {4096, 0x0123456789abcdefULL, 4096,
                       0xfedcba9876543210ULL};
  return state;
}

struct RoundTripCase {
  const char* label;
  StateRecord state;
};

// Each case starts from the sample and lets a captureless lambda, which converts to this function
// pointer, change only the fields it tests.
RoundTripCase round_trip_case(const char* label, void (*change)(StateRecord*)) {
  RoundTripCase c{label, sample_state()};
  change(&c.state);
  return c;
}

const RoundTripCase ROUND_TRIP_CASES[] = {
    round_trip_case("plain", [](StateRecord*) {}),
    round_trip_case("start of input",
                    [](StateRecord* s) {
                      s->position = 0;
                      // Both fingerprint sizes are zero, so neither part reaches past position 0,
                      // the lowest position the text can hold.
                      s->fingerprint = {0, HASH_START, 0, HASH_START};
                    }),
    round_trip_case("largest position",
                    [](StateRecord* s) { s->position = UINT64_MAX; }),
    // Control bytes and '%' in a path are escaped so that it stays on one
    // line; bytes beyond ASCII pass as they are.
    round_trip_case("odd path",
                    [](StateRecord* s) {
                      s->input = "/a%b/new\nline/tab\t/\x7f/\xc3\xa9";
                    }),
    round_trip_case(
        "pending files",
        [](StateRecord* s) {
          // Four pending files between them carry every line that may follow one: a bare day, a
          // rejects file with an identity and gaps, a day to merge into, and a day being replaced.
          s->pending.resize(4);
          s->pending[0].path = "/out/2014-05-25_ZORL_Raw_Data_SN107.csv";
          s->pending[1].path = "/out/rej%.txt";
          s->pending[1].size = 12345;
          s->pending[1].is_rejects = true;
          s->pending[1].identified = true;
          s->pending[1].identity = {UINT64_MAX, 7};
          // Both gaps begin past the size of 12345 and after the gap before them, as the tail
          // cases require; a gap out of that order is refused.
          s->pending[1].gaps = {{12400, 12500}, {12600, 13000}};
          s->pending[2].path = "/out/2014-05-26_ZORL_Raw_Data_SN107.csv";
          // The largest size that reads back, since 9223372036854775808, one past it, is refused
          // in the damage cases.
          s->pending[2].size = INT64_MAX;
          s->pending[2].merge_into = true;
          s->pending[3].path = "/out/2014-05-27_ZORL_Raw_Data_SN107.csv";
          s->pending[3].replacing = true;
          s->pending[3].replaced = {3, 0};
          s->pending[3].replaced_size = 4096;
          s->pending[3].replaced_hash = 0xfedcba9876543210;
        }),
};

// Fields are compared one by one so that a failing case names the field that did not survive the
// text.
TEST(StateFile, RoundTrip) {
  for (const RoundTripCase& c : ROUND_TRIP_CASES) {
    SCOPED_TRACE(c.label);
    StateRecord read;
    std::string error;
    ASSERT_TRUE(parse_state(format_state(c.state), &read, &error)) << error;
    EXPECT_EQ(read.program, c.state.program);
    EXPECT_EQ(read.version, c.state.version);
    EXPECT_EQ(read.input, c.state.input);
    EXPECT_EQ(read.saved, c.state.saved);
    EXPECT_EQ(read.position, c.state.position);
    EXPECT_EQ(read.fingerprint.head_size, c.state.fingerprint.head_size);
    EXPECT_EQ(read.fingerprint.head_hash, c.state.fingerprint.head_hash);
    EXPECT_EQ(read.fingerprint.window_size, c.state.fingerprint.window_size);
    EXPECT_EQ(read.fingerprint.window_hash, c.state.fingerprint.window_hash);
    // The counts must match before the loop indexes both vectors with the same i.
    ASSERT_EQ(read.pending.size(), c.state.pending.size());
    for (size_t i = 0; i < read.pending.size(); ++i) {
      const PendingFile& got = read.pending[i];
      const PendingFile& want = c.state.pending[i];
      EXPECT_EQ(got.path, want.path);
      EXPECT_EQ(got.size, want.size);
      EXPECT_EQ(got.is_rejects, want.is_rejects);
      EXPECT_EQ(got.identified, want.identified);
      EXPECT_TRUE(got.identity == want.identity);
      ASSERT_EQ(got.gaps.size(), want.gaps.size());
      for (size_t g = 0; g < got.gaps.size(); ++g) {
        EXPECT_EQ(got.gaps[g].end, want.gaps[g].end);
        EXPECT_EQ(got.gaps[g].start, want.gaps[g].start);
      }
      EXPECT_EQ(got.merge_into, want.merge_into);
      EXPECT_EQ(got.replacing, want.replacing);
      EXPECT_TRUE(got.replaced == want.replaced);
      EXPECT_EQ(got.replaced_size, want.replaced_size);
      EXPECT_EQ(got.replaced_hash, want.replaced_hash);
    }
  }
}

// A saved text with one line replaced (or, with an empty replacement,
// removed), and the line the refusal must name.
struct DamageCase {
  // The beginning is looked for just after a newline, so it matches only at the start of a line.
  const char* line_start;  // the saved line to replace, by its beginning
  const char* replacement;
  const char* error;
};

const DamageCase DAMAGE_CASES[] = {
    {"ferrow state 1", "ferrow state 2", "line 1"},
    {"program", "", "a missing line"},
    {"version", "", "a missing line"},
    {"input", "", "a missing line"},
    {"saved", "", "a missing line"},
    {"position", "", "a missing line"},
    {"head", "", "a missing line"},
    {"window", "", "a missing line"},
    {"position", "position", "line 7"},
    {"position", "position 12a", "line 7"},
    {"position", "position -5", "line 7"},
    {"position", "position 18446744073709551616", "line 7"},
    {"head", "head 4096", "line 8"},
    {"head", "head 4096 0123", "line 8"},
    {"head", "head 4096 0123456789abcdeg", "line 8"},
    {"window", "window x 0123456789abcdef", "line 9"},
    {"input", "input /a%4", "line 5"},
    {"input", "input /a%zz", "line 5"},
    {"saved", "colour blue", "line 6"},
    {"window", "pending-daily 10", "line 9"},
    {"window", "pending-daily ten /out/day.csv", "line 9"},
    {"window", "pending-rejects 9223372036854775808 /r", "line 9"},
    {"window", "mark soon", "line 9"},
    // What says more of a pending file follows it.
    {"window", "identity 1 2", "line 9"},
    {"window", "gap 10 20", "line 9"},
    {"window", "merge-into", "line 9"},
    {"window", "replacing 1 2 3 0123456789abcdef", "line 9"},
    // The fingerprint cannot cover bytes past the position.
    {"head", "head 9000 0123456789abcdef", "a missing line"},
};

// For example, with "position -5" the text up to the start of the position line is kept, then
// "position -5\n", then everything after that line's newline.
std::string damaged(const std::string& text, const DamageCase& c) {
  const size_t at = text.find(std::string("\n") + c.line_start) + 1;
  const size_t end = text.find('\n', at) + 1;
  // The first line has no newline before it, so it is replaced by keeping the text from the first
  // newline on.
  if (c.line_start == std::string("ferrow state 1")) {
    return c.replacement + text.substr(text.find('\n'));
  }
  const std::string line = *c.replacement == '\0'
                               ? std::string()
                               : std::string(c.replacement) + "\n";
  // An empty replacement drops the line together with its newline, which leaves no blank line
  // behind.
  return text.substr(0, at) + line + text.substr(end);
}

// The refusal must match the expected text exactly, so a damage case also fixes which line the
// message names.
TEST(StateFile, DamageIsRefusedWithTheLine) {
  const std::string text = format_state(sample_state());
  for (const DamageCase& c : DAMAGE_CASES) {
    const std::string bad = damaged(text, c);
    SCOPED_TRACE(bad);
    StateRecord read;
    std::string error;
    EXPECT_FALSE(parse_state(bad, &read, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Lines after the fingerprint, as a saved state may hold them, and whether
// they are read: a gap lies after the size and the gap before it, a merge
// goes only into a day, and the mark of earlier versions is read and
// ignored.
struct TailCase {
  const char* lines;
  bool read;
};

// Each text is appended after the window line. 50 starts before the size of 100, 160 150 runs
// backwards, and 155 overlaps the gap before it that ends at 160. merge-into after a rejects file
// or with a word after it is refused, and identity and replacing need all their numbers.
const TailCase TAIL_CASES[] = {
    {"mark 1797000000\npending-daily 100 /d.csv\n", true},
    {"pending-daily 100 /d.csv\ngap 150 160\ngap 170 180\n", true},
    {"pending-daily 100 /d.csv\ngap 50 160\n", false},
    {"pending-daily 100 /d.csv\ngap 160 150\n", false},
    {"pending-daily 100 /d.csv\ngap 150 160\ngap 155 180\n", false},
    {"pending-daily 100 /d.csv\nmerge-into\n", true},
    {"pending-rejects 100 /r.txt\nmerge-into\n", false},
    {"pending-daily 100 /d.csv\nmerge-into now\n", false},
    {"pending-daily 100 /d.csv\nidentity 1\n", false},
    {"pending-daily 100 /d.csv\nreplacing 1 2 3 0123456789abcdef\n", true},
    {"pending-daily 100 /d.csv\nreplacing 1 2 3\n", false},
};

TEST(StateFile, LinesOfAPendingFile) {
  const std::string text = format_state(sample_state());
  for (const TailCase& c : TAIL_CASES) {
    SCOPED_TRACE(c.lines);
    StateRecord read;
    std::string error;
    EXPECT_EQ(parse_state(text + c.lines, &read, &error), c.read);
  }
}

TEST(StateFile, EmptyTextIsRefused) {
  StateRecord read;
  std::string error;
  EXPECT_FALSE(parse_state("", &read, &error));
  EXPECT_EQ(error, "a missing line");
}

}  // namespace
