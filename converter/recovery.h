// Recovery: undoes what an incremental run that was cut short appended.
#ifndef FERROW_CONVERTER_RECOVERY_H
#define FERROW_CONVERTER_RECOVERY_H

#include <cstdio>

#include "converter/profile.h"
#include "converter/run_report.h"
#include "converter/state_file.h"

// Saves the state as it stands, durably. False, with the error, on failure.
struct StateSaver {
  bool (*save)(void* context, int* error);
  void* context;
};

// Takes out of each pending file what the run that was cut short wrote to
// it, and nothing else: the evidence (the file's bytes after its noted
// size, its identity, what a replay of the run from the saved position of
// input writes into it) is gathered under the files' locks, and
// decide_recovery says for each file what becomes of it. Another run's
// rows are kept; a day that a merge wrote anew is marked merge_into in
// state, for the run to merge its rows into. Where the bytes cannot tell,
// the undo is refused and nothing is changed. A day written anew is first
// noted in state, saved through saver, so that a recovery cut short after
// it finds it done. merging: the run merges every day. False on refusal or
// failure, recorded in failure.
bool undo_pending(StateRecord* state, std::FILE* input, const char* state_path,
                  const ConverterProfile& profile, bool merging,
                  const StateSaver& saver, Failure* failure);

#endif
