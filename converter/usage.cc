// Usage: what the programs say when asked for help or their version.
#include "converter/usage.h"

#include <cstdio>

#include "converter/row_format.h"

#ifndef FERROW_VERSION
#error "the build sets FERROW_VERSION"
#endif

void print_help(const ConverterProfile& profile) {
  std::printf(
      "Usage: %s [OPTION]... FILE...\n"
      "  or:  %s --report[=FORMAT] [-C DIR] [--from=DATE] [--to=DATE]\n"
      "                [--interval=SECONDS]\n"
      "Writes the records of each FILE, a raw record file of %s\n"
      "(serial %s), in turn, into one CSV file per calendar day:\n"
      "YYYY-MM-DD%s. Each row holds a timestamp and the\n"
      "record's %d values, copied unchanged. Rows are appended; a new daily\n"
      "file starts with the header line. FILE - reads standard input.\n"
      "\n"
      "  -C, --directory=DIR  write the daily files into DIR, not the current\n"
      "                       directory\n"
      "      --merge          keep each daily file in time order with one row\n"
      "                       per timestamp: rows already there are not\n"
      "                       written again, so overlapping downloads can be\n"
      "                       converted in any order, any number of times\n"
      "      --rejects=FILE   append every line that gives no row to FILE, as\n"
      "                       it stood, to be mended and converted again\n"
      "      --state=FILE     convert only what FILE has not seen yet, "
      "exactly\n"
      "                       once across runs and crashes, and save the new\n"
      "                       position in FILE; one input FILE only\n"
      "  -v, --verbose        print what the run did on standard error, with\n"
      "                       a line for each FILE when there are several\n"
      "      --progress       show how far the run has got on standard error\n"
      "                       even when it is not a terminal\n"
      "      --no-progress    never show it; by default it shows on a\n"
      "                       terminal once a run has lasted a second\n"
      "\n"
      "      --report[=FORMAT]  read the daily files in DIR back and print, "
      "for\n"
      "                       each day from the first to the last, how "
      "complete\n"
      "                       it is: rows, gaps, repeated, conflicting and\n"
      "                       out-of-order rows; FORMAT is text (the "
      "default),\n"
      "                       csv or html (a page with a calendar); no FILE\n"
      "                       is given\n"
      "      --from=DATE, --to=DATE  report the days from or up to DATE\n"
      "                       (YYYY-MM-DD), days without a file included\n"
      "      --interval=SECONDS  the interval rows are due at; by default "
      "each\n"
      "                       day's most common step between its times\n"
      "      --help           show this help and exit\n"
      "      --version        show the version and exit\n"
      "\n"
      "Examples:\n"
      "  %s -C station42 station42.raw\n"
      "  %s --rejects=skipped.raw -v station42.raw\n"
      "  %s --state=station42.state -C station42 station42.raw\n"
      "  %s --merge -C station42 download-*.raw\n"
      "  %s --report=csv -C station42 > station42-days.csv\n"
      "\n"
      "A FILE that cannot be opened or read is reported and the others are\n"
      "still converted.\n"
      "\n"
      "Exit status: 0 when every record was read and every row written,\n"
      "1 when an input could not be read or a file not written, or a\n"
      "--state run was refused, 2 for a wrong command line. --report exits\n"
      "0 once the report is made, whatever it shows, 1 when a daily file\n"
      "could not be read (the other days are still reported).\n",
      profile.program_name, profile.program_name, profile.instrument,
      profile.serial_text, daily_name_tail(profile.serial_text).c_str(),
      static_cast<int>(profile.value_count), profile.program_name,
      profile.program_name, profile.program_name, profile.program_name,
      profile.program_name);
}

void print_version(const ConverterProfile& profile) {
  std::printf("%s %s\n", profile.program_name, FERROW_VERSION);
}
