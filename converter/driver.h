// Converter driver: the command line in, the exit status out.
#ifndef FERROW_CONVERTER_DRIVER_H
#define FERROW_CONVERTER_DRIVER_H

#include "converter/profile.h"

// Exit statuses: one place decides them for every path.
constexpr int EXIT_OK = 0;
constexpr int EXIT_IO_FAILURE = 1;
constexpr int EXIT_USAGE = 2;

// Reads the arguments after the program's name, then converts each FILE in
// turn ("-" is standard input) into daily files, reports on the daily
// files (--report), or answers --help or --version. Returns the exit
// status.
int run_conversion(int argument_count, const char* const* arguments,
                   const ConverterProfile& profile);

// The whole program: prepares the process, then runs the conversion on the
// command line's arguments.
int run_program(int count, char** arguments, const ConverterProfile& profile);

#endif
