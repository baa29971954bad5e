// Run: one conversion as the options ask for it, plain or incremental, from
// the checks made before anything is read to the last file closed.
#ifndef FERROW_CONVERTER_RUN_H
#define FERROW_CONVERTER_RUN_H

#include "converter/options.h"
#include "converter/profile.h"
#include "converter/run_report.h"

// Converts each of options.inputs as the options say, printing its
// "Processing" line (unless quiet) and its open failure; any other failure
// is left in the report.
// How far each input has got is shown on progress. False when the run
// failed.
bool convert(const Options& options, const ConverterProfile& profile,
             RunReport* report, Progress* progress);

// The checks made before any input is read: the daily files' directory
// exists, and the reject and state files are neither the input nor a daily
// file. False, with the failure recorded, when one fails.
bool check_paths(const Options& options, const ConverterProfile& profile,
                 RunReport* report);

#endif
