// Write policy: how a run treats the files it writes, the same for every
// writer: a run that must be undoable notes each file before its first
// write and marks it after each change, and a durable run syncs each file
// before it ends.
#ifndef FERROW_CONVERTER_WRITE_POLICY_H
#define FERROW_CONVERTER_WRITE_POLICY_H

#include <cstdint>
#include <string>
#include <vector>

#include "converter/platform.h"

// A file a run is about to write, and its size before the run.
struct NotedFile {
  std::string path;
  int64_t size;
};

struct WritePolicy {
  // Told before the run first writes to files, with each file's size then,
  // so that a run cut short can be undone by cutting the file back to it.
  // Returns false, with the error, when that could not be made durable;
  // the files must then not be written. Null: nothing is noted.
  bool (*note)(void* context, const std::vector<NotedFile>& files, int* error);
  void* context;
  bool durable;  // every file is synced, once, before the run ends
  // Not 0: after each change the run makes to a noted file, the file's
  // modification time is set to this second, so that a later change by
  // anyone else shows.
  int64_t mark;
};

// A plain run: nothing noted, nothing synced, nothing marked.
constexpr WritePolicy PLAIN_WRITES = {nullptr, nullptr, false, 0};

// Leaves the policy's mark on a file the run has just changed.
void mark_change(const WritePolicy& policy, std::FILE* stream);

// Notes the files as the policy asks, in one go. False, with the error,
// when they must not be written.
bool note_first_writes(const WritePolicy& policy,
                       const std::vector<NotedFile>& files, int* error);

// The same for one file.
bool note_first_write(const WritePolicy& policy, const std::string& path,
                      int64_t size, int* error);

// Notes a file that does not exist yet, before the writer creates it, so
// that a note that fails leaves no file behind. *noted says whether it was
// noted; the writer notes it again with note_first_write unless it is still
// empty once locked. False, with the error, when the file must not be
// created.
bool note_before_creating(const WritePolicy& policy, const std::string& path,
                          bool* noted, int* error);

// Syncs the file when the policy is durable, then closes it. False, with the
// first error, when either fails; the handle is empty afterwards.
bool finish_file(const WritePolicy& policy, FileHandle* file, int* error);

#endif
