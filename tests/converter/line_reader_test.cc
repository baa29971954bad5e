// Tests of the line reader: the input's byte rules and block boundaries.
#include "converter/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// What read_all gathers from one pass of the reader.
struct Lines {
  std::vector<std::string> lines;       // the text of each line that fits
  std::vector<std::string> raws;        // every line as it stood, pieces joined
  std::vector<std::string> unfinished;  // the text of each line so marked
  bool failed;
  bool abandoned;
  // Where the next run should begin: after "a\nb" read while holding unfinished lines, this is 2,
  // just past "a\n".
  uint64_t consumed;
};

Lines read_all(std::FILE* stream, uint64_t start = 0,
               UnfinishedLine rule = TAKE_UNFINISHED) {
  // The reader uses this block but does not own it, so it must outlive every next_line call below.
  std::unique_ptr<char[]> buffer(new char[READ_BUFFER_SIZE]);
  LineReader reader;
  start_lines(&reader, stream, buffer.get(), start, rule);
  Lines result;
  Line line;
  std::string pieces;
  // LINE_WHOLE gives a line's text; any other kind is a piece of a line too long to hold, and
  // pieces are joined until the one marked last.
  for (LineKind kind; (kind = next_line(&reader, &line)) != LINE_END;) {
    const std::string raw(line.raw.begin, line.raw.end);
    if (kind == LINE_WHOLE) {
      result.lines.emplace_back(line.text.begin, line.text.end);
      // raw keeps the line end, text does not: "b\r\n" has text "b".
      result.raws.push_back(raw);
      if (line.unfinished) result.unfinished.push_back(result.lines.back());
    } else if (line.last) {
      result.raws.push_back(pieces + raw);
      pieces.clear();
    } else {
      pieces += raw;
    }
  }
  result.failed = reader.failed;
  result.abandoned = reader.abandoned;
  result.consumed = consumed_offset(&reader);
  return result;
}

// start is both the seek position and the offset the reader is told, so consumed counts from the
// start of the file and not from start.
Lines read_file(const std::string& bytes, uint64_t start = 0,
                UnfinishedLine rule = TAKE_UNFINISHED) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fseek(stream, static_cast<long>(start), SEEK_SET);
  Lines result = read_all(stream, start, rule);
  std::fclose(stream);
  EXPECT_FALSE(result.failed);
  return result;
}

std::vector<std::string> read_bytes(const std::string& bytes) {
  return read_file(bytes).lines;
}

struct ByteCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

// LONGEST is the longest line the reader keeps; TOO_LONG, a whole block, is skipped with its line
// end.
const std::string LONGEST(MAX_LINE_SIZE, 'x');
const std::string TOO_LONG(READ_BUFFER_SIZE, 'y');

// A CR ends a line unless an LF follows it: "a\r\rb\r\n\rc" gives a, an empty line, b, another
// empty line and c.
const ByteCase BYTE_CASES[] = {
    {"lf and crlf", "1,2\r\n3\n", {"1,2", "3"}},
    {"a cr alone ends a line too", "a\r\rb\r\n\rc", {"a", "", "b", "", "c"}},
    {"lines that end in cr alone", "a\rb\r", {"a", "b"}},
    {"only crs", "\r\r\r", {"", "", ""}},
    {"a last cr whose lf is not written yet", "a\r", {"a"}},
    {"cr then lf is one line end, cr lf lf two",
     "a\r\n\nb\n\r",
     {"a", "", "b", ""}},
    {"a byte-order mark before the first line goes",
     "\xEF\xBB\xBF"
     "1\n2\n",
     {"1", "2"}},
    {"one further on stays",
     "1\n\xEF\xBB\xBF"
     "2\n",
     {"1",
      "\xEF\xBB\xBF"
      "2"}},
    {"a gzip file gives no line", "\x1F\x8B\x08\x00\n1\n", {}},
    {"nor a zstd file", "\x28\xB5\x2F\xFD\n1\n", {}},
    {"bzh alone is a line", "BZh\n", {"BZh"}},
    {"no final lf", "one\ntwo", {"one", "two"}},
    {"empty input", "", {}},
    {"empty lines", "\n\n", {"", ""}},
    {"nul bytes kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    {"sub ends the input", "x\n\x1Ay\n", {"x"}},
    {"sub in mid-line",
     "ab\x1A"
     "cd\nef\n",
     {"ab"}},
    {"a line longer than the old 4000-byte buffer stays whole",
     std::string(5000, 'z') + "\n",
     {std::string(5000, 'z')}},
    {"the longest line that fits", LONGEST + "\nok\n", {LONGEST, "ok"}},
    {"one byte more is skipped whole", TOO_LONG + "\nok\n", {"ok"}},
    {"a skipped line spanning several blocks",
     "a\n" + TOO_LONG + TOO_LONG + TOO_LONG + "\nok",
     {"a", "ok"}},
    {"a too-long last line without lf", "a\n" + TOO_LONG, {"a"}},
    {"a cr alone ends a line too long to hold", TOO_LONG + "\rok\r", {"ok"}},
    {"the longest line before a cr is too long, as it is before cr lf",
     LONGEST + "\rok\n",
     {"ok"}},
    {"and one where a piece ends", TOO_LONG + TOO_LONG + "\rok", {"ok"}},
};

TEST(LineReader, ByteRules) {
  for (const ByteCase& c : BYTE_CASES) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(read_bytes(c.bytes), c.lines);
  }
}

// What a rejected line is kept as: its bytes as they stood, a line too long
// to hold joined from its pieces.
TEST(LineReader, RawBytes) {
  // Lines too long to hold do not appear among the texts but do appear among the raws, joined from
  // their pieces and ending as they ended.
  const Lines result =
      read_file("a\rb\r\n" + TOO_LONG + "\r\nc,\rd\n" + TOO_LONG + "\rtail\r");
  EXPECT_EQ(result.lines,
            (std::vector<std::string>{"a", "b", "c,", "d", "tail"}));
  EXPECT_EQ(result.raws,
            (std::vector<std::string>{"a\r", "b\r\n", TOO_LONG + "\r\n", "c,\r",
                                      "d\n", TOO_LONG + "\r", "tail\r"}));
}

struct HoldCase {
  const char* label;
  std::string bytes;
  uint64_t start;
  std::vector<std::string> lines;
  uint64_t consumed;
  bool abandoned;
};

// In the offset case the reader starts past "xx\n" and ends at 8, the input's length; a finished
// too-long line ends at READ_BUFFER_SIZE + 3, which is "a\n" plus the line plus its LF.
const HoldCase HOLD_CASES[] = {
    {"an unfinished last line waits", "a\nb", 0, {"a"}, 2, false},
    {"so does one of only a CR", "a\n\r", 0, {"a"}, 2, false},
    {"and one whose CR may yet get its LF", "a\rb\r", 0, {"a"}, 2, false},
    {"a CR that a byte follows ends its line",
     "a\rb\rc",
     0,
     {"a", "b"},
     4,
     false},
    {"0x1A ends the input for good", "a\nb\x1A", 0, {"a", "b"}, 3, false},
    {"nothing after 0x1A", "a\n\x1A", 0, {"a"}, 2, false},
    {"from an offset", "xx\na\r\nb\n", 3, {"a", "b"}, 8, false},
    {"an unfinished long line is taken back",
     "a\n" + TOO_LONG,
     0,
     {"a"},
     2,
     true},
    {"a finished long line is consumed",
     "a\n" + TOO_LONG + "\n",
     0,
     {"a"},
     READ_BUFFER_SIZE + 3,
     false},
};

// A file that is still being written: only finished lines are delivered,
// and the offset says where the next run begins.
TEST(LineReader, HoldUnfinished) {
  for (const HoldCase& c : HOLD_CASES) {
    SCOPED_TRACE(c.label);
    // Under HOLD_UNFINISHED, a last line without a line end, or ending in a CR that may still get
    // its LF, is not delivered; a too-long one sets abandoned.
    const Lines result = read_file(c.bytes, c.start, HOLD_UNFINISHED);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.consumed, c.consumed);
    EXPECT_EQ(result.abandoned, c.abandoned);
  }
}

// A merge's input that a transfer cut off: its last line is delivered as
// unfinished, unless a line end or 0x1A ends it.
TEST(LineReader, MarkUnfinished) {
  struct MarkCase {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<std::string> unfinished;
  };
  const MarkCase cases[] = {
      {"no line end", "a\nb,1", {"a", "b,1"}, {"b,1"}},
      {"a CR last ends the line", "a\rb,1\r", {"a", "b,1"}, {}},
      {"so does 0x1A", "a\nb,1\x1A", {"a", "b,1"}, {}},
      {"every line whole", "a\nb\r\n", {"a", "b"}, {}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Under MARK_UNFINISHED the last line is still delivered, but marked unfinished unless a CR or
    // 0x1A ends it.
    const Lines result = read_file(c.bytes, 0, MARK_UNFINISHED);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.unfinished, c.unfinished);
  }
}

// Lines of every length from 0 to 300 bytes, repeated until the input spans
// several blocks, so that lines straddle every block boundary.
TEST(LineReader, LinesAcrossBlocks) {
  std::string bytes;
  std::vector<std::string> expected;
  // Line lengths run 0 to 300, letters cycle through the alphabet, and line ends cycle through CR
  // LF, LF and CR; a lone CR is always followed by a letter or a CR, never an LF, so each line
  // stays a line of its own.
  for (size_t n = 0; bytes.size() < 3 * READ_BUFFER_SIZE + 1000; ++n) {
    std::string line(n % 301, static_cast<char>('a' + n % 26));
    bytes += line + (n % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r");
    expected.push_back(line);
  }
  EXPECT_EQ(read_bytes(bytes), expected);
}

TEST(LineReader, ReadErrorIsReported) {
  // A stream that refuses to be read: the read fails instead of ending.
  std::FILE* write_only = std::fopen("/dev/null", "wb");
  ASSERT_NE(write_only, nullptr);
  // Calls read_all directly because read_file would also expect the read not to fail.
  Lines result = read_all(write_only);
  EXPECT_TRUE(result.failed);
  EXPECT_TRUE(result.lines.empty());
  std::fclose(write_only);
}

}  // namespace
