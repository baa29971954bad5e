// Reject file: input lines that do not become rows, kept as they stood so
// that they can be mended and converted again.
#ifndef FERROW_CONVERTER_REJECT_FILE_H
#define FERROW_CONVERTER_REJECT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "converter/field_cursor.h"
#include "converter/held_file.h"
#include "converter/platform.h"
#include "converter/run_report.h"
#include "converter/write_policy.h"

// Room for rejected lines between writes.
constexpr size_t REJECT_BUFFER_SIZE = size_t{64} << 10;

// The file is opened at the first rejected line, so that a clean run leaves
// none behind, and appended to in whole lines under its lock: runs sharing
// it take turns line by line.
struct RejectFile {
  std::string path;  // empty: rejected lines are not kept
  FileHandle stream;
  char* buffer;  // REJECT_BUFFER_SIZE bytes
  size_t size;
  int64_t end;         // where the run's last write ended
  int64_t long_start;  // where the line in pieces began in the file
  Journal* journal;    // shared with the daily files
  LockRelease others;
  Failure* failure;
};

// Starts with nothing kept; path empty keeps nothing. The journal's policy
// applies to the file. The lines collect in the module's one buffer, so
// only one reject file may be in use at a time.
void start_rejects(RejectFile* rejects, const std::string& path,
                   Journal* journal, const LockRelease& others,
                   Failure* failure);

bool keeps_rejects(const RejectFile* rejects);

// The three below are called out of the line loop, not inlined into it:
// lines are rejected now and then, and their code would be most of the
// loop's, and most of what the optimiser takes its time over.
//
// Keeps one whole line; a line without LF (the input's last) gets one.
[[nodiscard, gnu::noinline]] bool keep_line(RejectFile* rejects, FieldText raw);

// Keeps a piece of a line too long to hold; the first piece locks the file
// until the last, which gets an LF when it has none.
[[nodiscard, gnu::noinline]] bool keep_piece(RejectFile* rejects, FieldText raw,
                                             bool first, bool last);

// Takes back the pieces of a line that did not end after all.
[[nodiscard, gnu::noinline]] bool drop_pieces(RejectFile* rejects);

// Writes what is collected and closes the file.
[[nodiscard]] bool close_rejects(RejectFile* rejects);

#endif
