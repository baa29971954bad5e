// Tests of the command line: each argument vector and what it gives.
#include "converter/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
  // When refused: the message.
  const char* message;
};

// clang-format off
const OptionCase OPTION_CASES[] = {
    {{"in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "", "", "", false, false, ""},
    {{"-"}, PARSE_OK, ACTION_CONVERT, "-", "", "", "", false, false, ""},
    // Values attached, separate, in a short cluster; options after FILE.
    {{"-C", "out", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "", "", false, false, ""},
    {{"-Cout", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "", "", false, false, ""},
    {{"-vCout", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "", "", true, false, ""},
    {{"in.raw", "--directory=out", "--rejects", "bad.raw", "--verbose"}, PARSE_OK, ACTION_CONVERT, "in.raw", "out", "bad.raw", "", true, false, ""},
    {{"--state=s", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "", "", "s", false, false, ""},
    {{"--merge", "a", "b"}, PARSE_OK, ACTION_CONVERT, "a b", "", "", "", false, true, ""},
    {{"a", "--me", "--state=s"}, PARSE_OK, ACTION_CONVERT, "a", "", "", "s", false, true, ""},
    // An unambiguous prefix is the option; "=" may stand in a value.
    {{"--dir=a=b", "--rej", "r", "in.raw"}, PARSE_OK, ACTION_CONVERT, "in.raw", "a=b", "r", "", false, false, ""},
    // A repeated option: the last one counts.
    {{"-C", "a", "in.raw", "-C", "b"}, PARSE_OK, ACTION_CONVERT, "in.raw", "b", "", "", false, false, ""},
    // "--" ends the options: a file may start with "-".
    {{"--", "-x"}, PARSE_OK, ACTION_CONVERT, "-x", "", "", "", false, false, ""},
    {{"-v", "--", "--help"}, PARSE_OK, ACTION_CONVERT, "--help", "", "", "", true, false, ""},
    {{"--help"}, PARSE_OK, ACTION_HELP, "", "", "", "", false, false, ""},
    {{"--version"}, PARSE_OK, ACTION_VERSION, "", "", "", "", false, false, ""},
    {{"--help", "--version"}, PARSE_OK, ACTION_VERSION, "", "", "", "", false, false, ""},
    // The operand count.
    {{}, PARSE_OPERAND_COUNT, ACTION_CONVERT, "", "", "", "", false, false, ""},
    // Several FILEs, in the order given, options among them.
    {{"a", "b"}, PARSE_OK, ACTION_CONVERT, "a b", "", "", "", false, false, ""},
    {{"a", "-v", "b", "--", "-c"}, PARSE_OK, ACTION_CONVERT, "a b -c", "", "", "", true, false, ""},
    {{"-v"}, PARSE_OPERAND_COUNT, ACTION_CONVERT, "", "", "", "", false, false, ""},
    {{"--help", "in.raw"}, PARSE_OPERAND_COUNT, ACTION_CONVERT, "", "", "", "", false, false, ""},
    // Refused options, each named.
    {{"--bogus", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "unrecognized option '--bogus'"},
    {{"-x"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "invalid option -- 'x'"},
    {{"in.raw", "-C"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '-C' requires an argument"},
    {{"in.raw", "--state"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '--state' requires an argument"},
    {{"--rejects=", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '--rejects' requires a non-empty argument"},
    {{"--help=me"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '--help' doesn't allow an argument"},
    {{"--merge=yes", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '--merge' doesn't allow an argument"},
    {{"--ver", "in.raw"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '--ver' is ambiguous"},
    {{"--state=s", "-"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '--state' cannot resume standard input"},
    {{"--state=s", "a", "b"}, PARSE_BAD_OPTION, ACTION_CONVERT, "", "", "", "", false, false, "option '--state' follows one input; give it one FILE"},
};
// clang-format on

std::string text(const char* value) { return value == nullptr ? "" : value; }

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
    ASSERT_EQ(outcome, c.outcome);
    if (outcome == PARSE_BAD_OPTION) {
      EXPECT_EQ(message, c.message);
    }
    if (outcome != PARSE_OK) continue;
    EXPECT_EQ(options.action, c.action);
    std::string inputs;
    for (const char* input : options.inputs) {
      inputs += (inputs.empty() ? "" : " ") + std::string(input);
    }
    EXPECT_EQ(inputs, c.input);
    EXPECT_EQ(text(options.directory), c.directory);
    EXPECT_EQ(text(options.rejects), c.rejects);
    EXPECT_EQ(text(options.state), c.state);
    EXPECT_EQ(options.verbose, c.verbose);
    EXPECT_EQ(options.merge, c.merge);
  }
}

}  // namespace
