// What the undo of a run cut short does to one file, from its evidence:
// the file's bytes, what the state said of it, and the run's lines.
#include "converter/recovery_decision.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Rows as the run or another run writes them; r12 is a proper prefix of
// r125 but for its line end, and e is r1 with its last value empty.
const std::string H = "Time,V\r\n";
const std::string R1 = "2014-05-25 12:00:00,1\r\n";
const std::string R125 = "2014-05-25 12:00:00,12.5\r\n";
const std::string R12 = "2014-05-25 12:00:00,12\r\n";
const std::string E = "2014-05-25 12:00:00,\r\n";
const std::string R2 = "2014-05-25 13:00:00,2\r\n";
const std::string R3 = "2014-05-25 14:00:00,3\r\n";
const std::string B = H + "2014-05-25 10:00:00,0\r\n";  // before the run

struct DecisionCase {
  const char* label;
  FileKind kind;
  int64_t noted;
  std::string bytes;
  std::vector<std::string> lines;  // the run's, from its position
  std::vector<Gap> gaps;
  bool identified;
  bool same_identity;
  bool in_merge_order;
  RecoveryAction action;
  std::string result;  // the file afterwards, for a cut or a rewrite
};

const int64_t NB = static_cast<int64_t>(B.size());

const DecisionCase CASES[] = {
    {"nothing after the noted size",
     DAILY_FILE,
     NB,
     B,
     {R1},
     {},
     true,
     true,
     false,
     KEEP_FILE,
     ""},
    {"the run's rows",
     DAILY_FILE,
     NB,
     B + R1 + R2,
     {R1, R2, R3},
     {},
     true,
     true,
     false,
     CUT_FILE,
     B},
    {"its last row cut off",
     DAILY_FILE,
     NB,
     B + R1 + R2.substr(0, 7),
     {R1, R2},
     {},
     true,
     true,
     false,
     CUT_FILE,
     B},
    {"a day it created",
     DAILY_FILE,
     0,
     H + R1,
     {R1},
     {},
     false,
     true,
     false,
     CUT_FILE,
     ""},
    {"its header cut off",
     DAILY_FILE,
     0,
     H.substr(0, 3),
     {R1},
     {},
     false,
     true,
     false,
     CUT_FILE,
     ""},
    {"another run's row after its rows",
     DAILY_FILE,
     NB,
     B + R1 + R3,
     {R1, R2},
     {},
     true,
     true,
     false,
     WRITE_FILE,
     B + R3},
    {"another's row a prefix of its next, nothing of its own",
     DAILY_FILE,
     NB,
     B + R12,
     {R125},
     {},
     true,
     true,
     false,
     KEEP_FILE,
     ""},
    {"another's row with the last value empty",
     DAILY_FILE,
     NB,
     B + E,
     {R1},
     {},
     true,
     true,
     false,
     KEEP_FILE,
     ""},
    {"its row cut off, ended by another's line end",
     DAILY_FILE,
     NB,
     B + R125.substr(0, 23) + "\r\n" + R3,
     {R125},
     {},
     true,
     true,
     false,
     WRITE_FILE,
     B + R3},
    {"another's copies of its next rows",
     DAILY_FILE,
     NB,
     B + R1 + R2,
     {R1, R2},
     {},
     true,
     true,
     false,
     CUT_FILE,
     B},
    {"another's rows the same as its own",
     DAILY_FILE,
     0,
     H + R1 + R1,
     {R1},
     {},
     false,
     true,
     false,
     WRITE_FILE,
     H + R1},
    {"another's rows again from the start",
     DAILY_FILE,
     NB,
     B + R1 + R1 + R2,
     {R1, R2},
     {},
     true,
     true,
     false,
     WRITE_FILE,
     B + R1 + R2},
    {"a day it created, another's rows after",
     DAILY_FILE,
     0,
     H + R1 + R3,
     {R1, R2},
     {},
     false,
     true,
     false,
     WRITE_FILE,
     H + R3},
    {"a day it created, another's bytes without a header",
     DAILY_FILE,
     0,
     "junk\n",
     {R1},
     {},
     false,
     true,
     false,
     REFUSE_FILE,
     ""},
    {"another's row between two parts of its own",
     DAILY_FILE,
     NB,
     B + R1 + R3 + R2,
     {R1, R2},
     {{NB + 23, NB + 46}},
     true,
     true,
     false,
     WRITE_FILE,
     B + R3},
    {"a first part that is not its",
     DAILY_FILE,
     NB,
     B + R3 + R3 + R2,
     {R1, R2},
     {{NB + 23, NB + 46}},
     true,
     true,
     false,
     REFUSE_FILE,
     ""},
    {"created, in a merge's order, a later row of its among another's",
     DAILY_FILE,
     0,
     H + R1 + R12 + R2,
     {R1, R2},
     {},
     false,
     true,
     true,
     REFUSE_FILE,
     ""},
    {"created, not in a merge's order, the same bytes",
     DAILY_FILE,
     0,
     H + R1 + R12 + R2,
     {R1, R2},
     {},
     false,
     true,
     false,
     WRITE_FILE,
     H + R12 + R2},
    {"another file now: a merge wrote the day anew",
     DAILY_FILE,
     NB,
     H + R1 + B.substr(H.size()),
     {R1},
     {},
     true,
     false,
     true,
     MERGE_INTO,
     ""},
    {"reject file: another run's line after its own",
     REJECT_FILE,
     4,
     "old\nbad\nworse\n",
     {"bad\n"},
     {},
     true,
     true,
     false,
     WRITE_FILE,
     "old\nworse\n"},
    {"reject file: its last line cut off",
     REJECT_FILE,
     4,
     "old\nba",
     {"bad\n"},
     {},
     true,
     true,
     false,
     CUT_FILE,
     "old\n"},
    {"reject file: another file now",
     REJECT_FILE,
     4,
     "old\nbad\n",
     {"bad\n"},
     {},
     true,
     false,
     false,
     REFUSE_FILE,
     ""},
};

RecoveryEvidence evidence_of(const DecisionCase& c) {
  RecoveryEvidence evidence;
  evidence.kind = c.kind;
  evidence.header_line = "Time,V";
  evidence.noted_size = c.noted;
  evidence.gaps = c.gaps;
  evidence.merge_into = false;
  evidence.identified = c.identified;
  evidence.same_identity = c.same_identity;
  evidence.replacing = false;
  evidence.replaced = false;
  evidence.as_replaced = false;
  evidence.size = static_cast<int64_t>(c.bytes.size());
  evidence.runs_prefix = false;
  evidence.bytes = c.bytes;
  evidence.in_merge_order = c.in_merge_order;
  evidence.lines = c.lines;
  return evidence;
}

const DecisionCase& case_named(const std::string& label) {
  for (const DecisionCase& c : CASES) {
    if (label == c.label) return c;
  }
  throw std::invalid_argument(label);
}

TEST(RecoveryDecision, Cases) {
  for (const DecisionCase& c : CASES) {
    SCOPED_TRACE(c.label);
    const RecoveryVerdict verdict = decide_recovery(evidence_of(c));
    ASSERT_EQ(verdict.action, c.action) << verdict.reason;
    if (c.action == CUT_FILE) {
      EXPECT_EQ(c.bytes.substr(0, static_cast<size_t>(verdict.size)), c.result);
    }
    if (c.action == WRITE_FILE) {
      EXPECT_EQ(verdict.text, c.result);
    }
    if (c.action == REFUSE_FILE) {
      EXPECT_FALSE(verdict.reason.empty());
    }
  }
}

// Where the bytes after the noted size are a beginning of what the run
// writes there, the recovery compares them as it reads them and keeps
// neither them nor the run's lines: the verdict must be the one the whole
// bytes give, on every case where the run wrote in one piece.
TEST(RecoveryDecision, ComparedAsReadDecidesAsTheBytes) {
  int compared = 0;
  for (const DecisionCase& c : CASES) {
    const RecoveryEvidence whole = evidence_of(c);
    if (!c.gaps.empty() || standing_of(whole) != STANDS_AS_NOTED ||
        c.bytes.size() <= static_cast<size_t>(c.noted)) {
      continue;
    }
    SCOPED_TRACE(c.label);
    const auto noted = static_cast<size_t>(c.noted);
    std::string runs = lead_in(c.kind, "Time,V", c.noted,
                               noted == 0 || c.bytes[noted - 1] == '\n');
    for (const std::string& line : c.lines) runs += line;
    const std::string after = c.bytes.substr(noted);
    const bool prefix = runs.compare(0, after.size(), after) == 0;
    EXPECT_EQ(decide_recovery(whole).action == CUT_FILE, prefix);
    if (prefix) {
      RecoveryEvidence summary = whole;
      summary.runs_prefix = true;
      summary.bytes.clear();
      summary.lines.clear();
      const RecoveryVerdict verdict = decide_recovery(summary);
      EXPECT_EQ(verdict.action, CUT_FILE);
      EXPECT_EQ(verdict.size, c.noted);
    }
    ++compared;
  }
  EXPECT_EQ(compared, 17);
}

// What the state file says decides before any byte: a day to merge into
// stays one, a day a recovery wrote anew is done (unless a merge wrote it
// anew before), and a day the run has no line for was never written by it.
// What the replay gathers for a file, over every standing the state and
// the file can give: nothing where the decision needs no line, every line
// of a day written anew, else the bytes after the noted size, compared as
// they are read first where no gap lies among them.
TEST(RecoveryDecision, ReplayGathersWhatTheDecisionReads) {
  int cases = 0;
  for (int bits = 0; bits < 1 << 8; ++bits) {
    for (int64_t file_size : {0, 10, 25}) {
      RecoveryEvidence e{};
      e.kind = (bits & 1) != 0 ? REJECT_FILE : DAILY_FILE;
      e.merge_into = (bits & 2) != 0 && e.kind == DAILY_FILE;
      e.identified = (bits & 4) != 0;
      e.same_identity = (bits & 8) != 0 && e.identified;
      e.replacing = (bits & 16) != 0;
      e.replaced = (bits & 32) != 0 && e.replacing;
      e.as_replaced = (bits & 64) != 0 && e.replaced;
      if ((bits & 128) != 0) e.gaps = {{12, 14}};
      e.noted_size = 10;
      e.size = file_size;
      e.bytes.assign(static_cast<size_t>(file_size), 'x');
      SCOPED_TRACE(std::to_string(bits) + " " + std::to_string(file_size));
      const ReplayNeed need = replay_need(e);
      const FileStanding standing = standing_of(e);
      const bool daily = e.kind == DAILY_FILE;
      // A merge's rewrite of a day: all of its lines.
      const bool whole = standing == STANDS_TO_MERGE ||
                         (standing == STANDS_REWRITTEN && daily);
      const bool after = standing == STANDS_AS_NOTED && file_size > 10;
      EXPECT_EQ(need.collect, whole || after);
      // The run's bytes in one piece are compared as they are read first.
      EXPECT_EQ(need.compare, after && e.gaps.empty());
      EXPECT_EQ(need.rewritten, whole);
      EXPECT_EQ(need.room, whole   ? SIZE_MAX
                           : after ? static_cast<size_t>(file_size - 10)
                                   : 0);
      EXPECT_EQ(need.needs_all, after && daily && !e.identified);
      // Where nothing is gathered, the decision reads no line either: the
      // same verdict with the run's lines or without.
      if (!need.collect) {
        const RecoveryVerdict without = decide_recovery(e);
        e.lines = {"a line\r\n"};
        const RecoveryVerdict with = decide_recovery(e);
        EXPECT_EQ(with.action, without.action);
        EXPECT_EQ(with.text, without.text);
      }
      ++cases;
    }
  }
  EXPECT_EQ(cases, 768);
}

TEST(RecoveryDecision, StateDecidesFirst) {
  RecoveryEvidence evidence = evidence_of(case_named("the run's rows"));
  evidence.merge_into = true;
  EXPECT_EQ(decide_recovery(evidence).action, MERGE_INTO);
  evidence.merge_into = false;
  evidence.replacing = true;
  evidence.replaced = true;
  evidence.as_replaced = true;
  EXPECT_EQ(decide_recovery(evidence).action, KEEP_FILE);
  evidence.as_replaced = false;
  EXPECT_EQ(decide_recovery(evidence).action, MERGE_INTO);
  evidence.replaced = false;
  EXPECT_EQ(decide_recovery(evidence).action, CUT_FILE);
  evidence.lines.clear();
  EXPECT_EQ(decide_recovery(evidence).action, KEEP_FILE);
}

// A later line the replay only hashed counts as the run's as well.
TEST(RecoveryDecision, LaterLinesByHash) {
  RecoveryEvidence evidence = evidence_of(case_named(
      "created, in a merge's order, a later row of its among another's"));
  evidence.lines = {R1};
  evidence.later_lines = {line_hash(R2.data(), R2.size())};
  EXPECT_EQ(decide_recovery(evidence).action, REFUSE_FILE);
  evidence.later_lines.clear();
  EXPECT_EQ(decide_recovery(evidence).action, WRITE_FILE);
}

}  // namespace
