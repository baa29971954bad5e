// Tests of the progress line's text: sizes, rate, time left, and how it is
// cut to a terminal's width.
#include "converter/progress.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t GIB = uint64_t{1} << 30;

struct LineCase {
  ProgressFigures figures;
  size_t columns;
  const char* line;
};

const LineCase LINE_CASES[] = {
    {{"in.raw", GIB * 3 / 2, 4 * GIB, GIB * 3 / 2, 16},
     80,
     "in.raw: 1.5 GiB of 4.0 GiB (37%), 96.0 MiB/s, 0:27 left"},
    // Resumed part-way: the rate counts only what this run read.
    {{"big.raw", 3 * GIB, 4 * GIB, GIB, 10},
     80,
     "big.raw: 3.0 GiB of 4.0 GiB (75%), 102.4 MiB/s, 0:10 left"},
    {{"x", GIB, 100 * GIB, GIB, 100},
     80,
     "x: 1.0 GiB of 100.0 GiB (1%), 10.2 MiB/s, 2:45:00 left"},
    // A file that grew past the size it had when the run began.
    {{"g", 5000, 4000, 5000, 1}, 80, "g: 4.9 KiB of 3.9 KiB (100%), 4.9 KiB/s"},
    {{"(standard input)", 512, UNKNOWN_SIZE, 512, 2},
     80,
     "(standard input): 512 B, 256 B/s"},
    // Rounded as shown: a byte short of a mebibyte is not "1024.0 KiB".
    {{"(standard input)", (1 << 20) - 1, UNKNOWN_SIZE, 0, 0},
     80,
     "(standard input): 1.0 MiB"},
    // Too long: the name loses its start; characters, not bytes, count.
    {{"/media/usb/station-7/downloads/2014-05-25.raw", GIB * 3 / 2, 4 * GIB,
      GIB * 3 / 2, 16},
     70,
     "...ads/2014-05-25.raw: 1.5 GiB of 4.0 GiB (37%), 96.0 MiB/s, 0:27 left"},
    {{"mesures-\xC3\xA9t\xC3\xA9.raw", GIB * 3 / 2, 4 * GIB, GIB * 3 / 2, 16},
     64,
     "mesures-\xC3\xA9t\xC3\xA9.raw: 1.5 GiB of 4.0 GiB (37%), 96.0 MiB/s, "
     "0:27 left"},
    // No room for the name at all: the line is cut at the width.
    {{"/media/usb/station-7/downloads/2014-05-25.raw", GIB * 3 / 2, 4 * GIB,
      GIB * 3 / 2, 16},
     20,
     "/media/usb/station-7"},
};

TEST(Progress, Lines) {
  for (const LineCase& c : LINE_CASES) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(progress_line(c.figures, c.columns), c.line);
  }
}

}  // namespace
