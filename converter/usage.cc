// Usage: what the programs say when asked for help or their version.
#include "converter/usage.h"

#include <cstdio>

#include "converter/row_format.h"

#ifndef FERROW_VERSION
#error "the build sets FERROW_VERSION"
#endif

// The arguments follow the text's conversions in order: the program name twice for the usage
// lines, the instrument and its serial, and the daily file name's tail made from the serial. Then
// come the value count as an int for %d and the program name once for each of the six examples. A
// conversion added to or moved in the text needs its argument at the same place, or printf reads
// the wrong one. The text goes to standard output.
void print_help(const ConverterProfile& profile) {
  // Within 79 columns, whichever instrument's name is told.
  std::printf(
      "Usage: %s [OPTION]... FILE...\n"
      "  or:  %s --report[=FORMAT] [-C DIR] [--from=DATE] [--to=DATE]\n"
      "                [--interval=SECONDS] [--values [--limits=FILE]]\n"
      "Writes the records of each FILE, a raw record file of\n"
      "%s (serial %s), in turn, into one CSV file\n"
      "per calendar day: YYYY-MM-DD%s. Each row holds a\n"
      "timestamp and the record's %d values, copied unchanged. Rows are\n"
      "appended; a new daily file starts with the header line. FILE - reads\n"
      "standard input.\n"
      "\n"
      "  -C, --directory=DIR     write the daily files into DIR, not the "
      "current\n"
      "                          directory\n"
      "      --merge             keep each daily file in time order with one "
      "row per\n"
      "                          timestamp: rows already there are not "
      "written\n"
      "                          again, so overlapping downloads can be "
      "converted\n"
      "                          in any order, any number of times\n"
      "      --rejects=FILE      append every line that gives no row to FILE, "
      "as it\n"
      "                          stood, to be mended and converted again\n"
      "      --state=FILE        convert only what FILE has not seen yet, "
      "exactly\n"
      "                          once across runs and crashes, and save the "
      "new\n"
      "                          position in FILE; one input FILE only\n"
      "  -q, --quiet             print no \"Processing\" line; errors are "
      "still\n"
      "                          printed\n"
      "  -v, --verbose           print what the run did on standard error, "
      "with a\n"
      "                          line for each FILE when there are several\n"
      "      --progress          show how far the run has got on standard "
      "error\n"
      "                          even when it is not a terminal\n"
      "      --no-progress       never show it; by default it shows on a "
      "terminal\n"
      "                          once a run has lasted a second\n"
      "\n"
      "      --report[=FORMAT]   read the daily files in DIR back and print, "
      "for\n"
      "                          each day from the first to the last, how "
      "complete\n"
      "                          it is: rows, gaps, repeated, conflicting and\n"
      "                          out-of-order rows; FORMAT is text (the "
      "default),\n"
      "                          csv or html (a page with a calendar); no "
      "FILE is\n"
      "                          given\n"
      "      --from=DATE         report the days from DATE (YYYY-MM-DD) on, "
      "days\n"
      "                          without a file included\n"
      "      --to=DATE           report the days up to DATE, likewise\n"
      "      --interval=SECONDS  the interval rows are due at; by default "
      "each\n"
      "                          day's own, from the steps between its times\n"
      "      --values            report what each column's values say as "
      "well:\n"
      "                          numbers, empty and other values, min, max, "
      "mean\n"
      "                          and the longest run at one value; with html, "
      "a\n"
      "                          chart of each column\n"
      "      --limits=FILE       check the values against FILE, a CSV file "
      "of\n"
      "                          column,min,max,spike,flat lines: values out "
      "of\n"
      "                          range, spikes and flat runs are counted\n"
      "      --help              show this help and exit\n"
      "      --version           show the version and exit\n"
      "\n"
      "Examples:\n"
      "  %s -C station42 station42.raw\n"
      "  %s --rejects=skipped.raw -v station42.raw\n"
      "  %s --state=station42.state -C station42 station42.raw\n"
      "  %s --merge -C station42 download-*.raw\n"
      "  %s --report=csv -C station42 > station42-days.csv\n"
      "  %s --report --values --limits=limits.csv -C station42\n"
      "\n"
      "A FILE that cannot be opened or read is reported and the others are\n"
      "still converted.\n"
      "\n"
      "Exit status: 0 when every record was read and every row written,\n"
      "1 when an input could not be read or a file not written, or a\n"
      "--state run was refused, 2 for a wrong command line or limits file.\n"
      "--report exits 0 once the report is made, whatever it shows, 1 when\n"
      "a daily file could not be read (the other days are still reported).\n",
      profile.program_name, profile.program_name, profile.instrument,
      profile.serial_text, daily_name_tail(profile.serial_text).c_str(),
      static_cast<int>(profile.value_count), profile.program_name,
      profile.program_name, profile.program_name, profile.program_name,
      profile.program_name, profile.program_name);
}

// Prints "<program> <version>" on standard output; FERROW_VERSION must come from the build, as the
// #error above makes this file fail to compile without it.
void print_version(const ConverterProfile& profile) {
  std::printf("%s %s\n", profile.program_name, FERROW_VERSION);
}
