// Tests of the command line: each argument vector and what it gives.
#include "converter/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One argument vector with the outcome and, when parsing succeeds, each field of the options
// record it must give.
struct OptionCase {
  std::vector<const char*> arguments;
  ParseOutcome outcome;
  // When parsed: what the options record holds ("" for null).
  Action action;
  const char* input;  // the FILEs, separated by blanks
  const char* directory;
  const char* rejects;
  const char* state;
  bool verbose;
  bool merge;
  // PROGRESS_AUTO when neither --progress nor --no-progress is given.
  ProgressMode progress;
  // When refused: the message.
  const char* message;
};

// clang-format off
const OptionCase OPTION_CASES[] = {
    {{"in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "", "", "", false, false, PROGRESS_AUTO, ""},
    {{"-"}, PARSE_OK, ACTION_CONVERT, "-", "", "", "", false, false, PROGRESS_AUTO, ""},
    // Values attached, separate, in a short cluster; options after FILE.
    {{"-C", "out", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "", "", false, false, PROGRESS_AUTO, ""},
    {{"-Cout", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "", "", false, false, PROGRESS_AUTO, ""},
    {{"-vCout", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "", "", true, false, PROGRESS_AUTO, ""},
    {{"in.raw", "--directory=out", "--rejects", "bad.raw", "--verbose"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "bad.raw", "", true, false, PROGRESS_AUTO, ""},
    {{"--state=s", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "", "", "s", false, false, PROGRESS_AUTO, ""},
    {{"--merge", "a", "b"}, PARSE_OK, ACTION_CONVERT, "a b", "", "", "", false, true, PROGRESS_AUTO, ""},
    {{"a", "--me", "--state=s"}, PARSE_OK, ACTION_CONVERT, "a", "", "", "s", false, true, PROGRESS_AUTO, ""},
    // An unambiguous prefix is the option; "=" may stand in a value.
    {{"--dir=a=b", "--rej", "r", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "a=b", "r", "", false, false, PROGRESS_AUTO, ""},
    // A repeated option: the last one counts.
    {{"-C", "a", "in.raw", "-C", "b"}, PARSE_OK, ACTION_CONVERT, "in.raw", "b", "", "", false, false, PROGRESS_AUTO, ""},
    // "--" ends the options: a file may start with "-".
    {{"--", "-x"}, PARSE_OK, ACTION_CONVERT, "-x", "", "", "", false, false, PROGRESS_AUTO, ""},
    {{"-v", "--", "--help"}, PARSE_OK, ACTION_CONVERT, "--help", "", "", "", true, false, PROGRESS_AUTO, ""},
    // The last of --progress and --no-progress holds.
    {{"--progress", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "", "", "", false, false, PROGRESS_ALWAYS, ""},
    {{"--progress", "in.raw", "--no-pro"}, PARSE_OK, ACTION_CONVERT, "in.raw", "", "", "", false, false, PROGRESS_NEVER, ""},
    {{"--no-progress", "--prog", "--state=s", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "", "", "s", false, false, PROGRESS_ALWAYS, ""},
    {{"--progress=yes", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--progress' doesn't allow an argument"},
    {{"--help"}, PARSE_OK, ACTION_HELP, "", "", "", "", false, false, PROGRESS_AUTO, ""},
    {{"--version"}, PARSE_OK, ACTION_VERSION, "", "", "", "", false, false, PROGRESS_AUTO, ""},
    {{"--help", "--version"}, PARSE_OK, ACTION_VERSION, "", "", "", "", false, false, PROGRESS_AUTO, ""},
    // The operand count.
    {{}, PARSE_OPERAND_COUNT, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, ""},
    // Several FILEs, in the order given, options among them.
    {{"a", "b"}, PARSE_OK, ACTION_CONVERT, "a b", "", "", "", false, false, PROGRESS_AUTO, ""},
    {{"a", "-v", "b", "--", "-c"}, PARSE_OK, ACTION_CONVERT, "a b -c", "", "", "", true, false, PROGRESS_AUTO, ""},
    {{"-v"}, PARSE_OPERAND_COUNT, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, ""},
    // --help and --version answer whatever else is given.
    {{"--help", "in.raw"}, PARSE_OK, ACTION_HELP, "in.raw", "", "", "", false, false, PROGRESS_AUTO, ""},
    {{"in.raw", "--version", "-C"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '-C' requires an argument"},
    // Refused options, each named.
    {{"--bogus", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "unrecognized option '--bogus'"},
    {{"-x"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "invalid option -- 'x'"},
    {{"in.raw", "-C"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '-C' requires an argument"},
    {{"in.raw", "--state"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--state' requires an argument"},
    {{"--rejects=", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--rejects' requires a non-empty argument"},
    {{"--help=me"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--help' doesn't allow an argument"},
    {{"--merge=yes", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--merge' doesn't allow an argument"},
    {{"--ver", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--ver' is ambiguous; possibilities: '--verbose' '--version'"},
    {{"--state=s", "-"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--state' cannot resume standard input"},
    {{"--state=s", "a", "b"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, PROGRESS_AUTO, "option '--state' follows one input; give it one FILE"},
};
// clang-format on

std::string text(const char* value) { return value == nullptr ? "" : value; }

// The vectors hold no program name: parse_options gets exactly the arguments, so {"-"} makes "-"
// the one FILE and {} gives the operand-count outcome.
TEST(Options, ArgumentVectors) {
  for (const OptionCase& c : OPTION_CASES) {
    std::string shown;
    for (const char* argument : c.arguments)
      shown += std::string(argument) + " ";
    SCOPED_TRACE(shown);
    Options options;
    std::string message;
    const ParseOutcome outcome =
        parse_options(static_cast<int>(c.arguments.size()), c.arguments.data(),
                      &options, &message);
    // ASSERT stops the test here, so a wrong outcome is reported for the first such case only.
    ASSERT_EQ(outcome, c.outcome);
    if (outcome == PARSE_BAD_OPTION) {
      // Only a refused option has its message checked; the operand-count outcome has none checked,
      // and neither has its fields checked.
      EXPECT_EQ(message, c.message);
    }
    if (outcome != PARSE_OK) continue;
    // The last of --help and --version wins, as with --progress and --no-progress; a refused
    // option still wins over both, as {"in.raw", "--version", "-C"} shows.
    EXPECT_EQ(options.action, c.action);
    std::string inputs;
    for (const char* input : options.inputs) {
      // Inputs are joined with single blanks, in the order given, to compare with the table's
      // text.
      inputs += (inputs.empty() ? "" : " ") + std::string(input);
    }
    EXPECT_EQ(inputs, c.input);
    EXPECT_EQ(text(options.directory), c.directory);
    EXPECT_EQ(text(options.rejects), c.rejects);
    EXPECT_EQ(text(options.state), c.state);
    EXPECT_EQ(options.verbose, c.verbose);
    EXPECT_EQ(options.merge, c.merge);
    EXPECT_EQ(options.progress, c.progress);
  }
}

// -q, --quiet: alone, in a cluster with -v, as a prefix.
TEST(Options, Quiet) {
  const struct {
    std::vector<const char*> arguments;
    bool quiet;
    bool verbose;
  } CASES[] = {
      {{"in.raw"}, false, false},
      {{"-q", "in.raw"}, true, false},
      {{"in.raw", "--quiet"}, true, false},
      {{"-qv", "in.raw"}, true, true},
      {{"--qu", "-v", "in.raw"}, true, true},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.arguments.size());
    Options options;
    std::string message;
    // -q and -v set separate fields, so any mix of them gives both as given.
    ASSERT_EQ(parse_options(static_cast<int>(c.arguments.size()),
                            c.arguments.data(), &options, &message),
              PARSE_OK);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.verbose, c.verbose);
  }
}

// --report and what goes with it: "" as message when parsed.
struct ReportCase {
  std::vector<const char*> arguments;
  ReportFormat format;
  int64_t from;  // days from 1970-01-01; -1: not given
  int64_t to;
  // 0 when --interval is not given; accepted values are whole seconds from 1 to 86400.
  int64_t interval;
  // Empty when parsing should succeed.
  const char* message;
};

// clang-format off
const ReportCase REPORT_CASES[] = {
    {{"--report"}, REPORT_TEXT, -1, -1, 0, ""},
    {{"--report=csv", "-C", "d"}, REPORT_CSV, -1, -1, 0, ""},
    {{"--report=html"}, REPORT_HTML, -1, -1, 0, ""},
    {{"--rep=text", "--from=1970-01-02", "--to", "2016-02-29", "--interval=900"}, REPORT_TEXT, 1, 16860, 900, ""},
    {{"--report", "--from=2016-03-01", "--to=2016-03-01"}, REPORT_TEXT, 16861, 16861, 0, ""},
    {{"--report", "in.raw"}, REPORT_TEXT, -1, -1, 0, "option '--report' reads the daily files; give it no FILE"},
    {{"--report=xml"}, REPORT_TEXT, -1, -1, 0, "invalid format 'xml' for '--report': use text, csv or html"},
    {{"--report", "--merge"}, REPORT_TEXT, -1, -1, 0, "option '--report' cannot go with '--merge', '--rejects' or '--state'"},
    {{"--report", "--from=2015-02-29"}, REPORT_TEXT, -1, -1, 0, "invalid date '2015-02-29' for '--from': use YYYY-MM-DD"},
    {{"--report", "--to=2015-1-2"}, REPORT_TEXT, -1, -1, 0, "invalid date '2015-1-2' for '--to': use YYYY-MM-DD"},
    {{"--report", "--to=2015-01-021"}, REPORT_TEXT, -1, -1, 0, "invalid date '2015-01-021' for '--to': use YYYY-MM-DD"},
    {{"--report", "--to=2015-01"}, REPORT_TEXT, -1, -1, 0, "invalid date '2015-01' for '--to': use YYYY-MM-DD"},
    {{"--report", "--from=2016-03-02", "--to=2016-03-01"}, REPORT_TEXT, -1, -1, 0, "'--from' comes after '--to'"},
    {{"--report", "--interval=0"}, REPORT_TEXT, -1, -1, 0, "invalid interval '0' for '--interval': use whole seconds from 1 to 86400"},
    {{"--report", "--interval=15m"}, REPORT_TEXT, -1, -1, 0, "invalid interval '15m' for '--interval': use whole seconds from 1 to 86400"},
    {{"--interval=60", "in.raw"}, REPORT_TEXT, -1, -1, 0, "options '--from', '--to' and '--interval' go with '--report'"},
    {{"--re", "in.raw"}, REPORT_TEXT, -1, -1, 0, "option '--re' is ambiguous; possibilities: '--rejects' '--report'"},
};
// clang-format on

TEST(Options, Report) {
  for (const ReportCase& c : REPORT_CASES) {
    // The trace shows the first and last arguments, enough to tell these cases apart.
    SCOPED_TRACE(c.arguments.front() + std::string(" ") + c.arguments.back());
    Options options;
    std::string message;
    const ParseOutcome outcome =
        parse_options(static_cast<int>(c.arguments.size()), c.arguments.data(),
                      &options, &message);
    // Checked in every case, so a successful parse must leave the message empty.
    EXPECT_EQ(message, c.message);
    if (*c.message != '\0') {
      EXPECT_EQ(outcome, PARSE_BAD_OPTION);
      continue;
    }
    ASSERT_EQ(outcome, PARSE_OK);
    EXPECT_EQ(options.action, ACTION_REPORT);
    EXPECT_EQ(options.report.format, c.format);
    // A bound not given is shown as -1 so the table can say so; from and to count days.
    EXPECT_EQ(options.report.has_from ? options.report.from : -1, c.from);
    EXPECT_EQ(options.report.has_to ? options.report.to : -1, c.to);
    // --rep resolves to --report because no other option shares that prefix, while --re is refused
    // as ambiguous with --rejects.
    EXPECT_EQ(options.report.interval, c.interval);
  }
}

}  // namespace
