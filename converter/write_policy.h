// Write policy: how a run treats the files it writes, the same for every
// writer: a run that must be undoable notes each file before its first
// write, and a durable run syncs each file before it ends.
#ifndef FERROW_CONVERTER_WRITE_POLICY_H
#define FERROW_CONVERTER_WRITE_POLICY_H

#include <cstdint>
#include <string>
#include <vector>

#include "converter/platform.h"
#include "converter/state_file.h"

// A file a run is about to write, and its size before the run; or, noted
// again (size -1), another run's bytes since the run let go of it, or the
// file it was before a merge wrote it anew.
struct NotedFile {
  std::string path;
  int64_t size = -1;
  bool identified = false;  // what the file is, where it exists
  FileIdentity identity;
  bool has_gap = false;  // the run goes on after another run's bytes
  Gap gap = {0, 0};
};

// A file as noted before the run first writes to it.
inline NotedFile noted_file(const std::string& path, int64_t size) {
  NotedFile file;
  file.path = path;
  file.size = size;
  return file;
}

struct WritePolicy {
  // Told before the run first writes to files, with each file's size then,
  // so that a run cut short can be undone by cutting the file back to it.
  // Returns false, with the error, when that could not be made durable;
  // the files must then not be written. Null: nothing is noted.
  bool (*note)(void* context, const std::vector<NotedFile>& files, int* error);
  void* context;
  bool durable;  // every file is synced, once, before the run ends
};

// A plain run: nothing noted, nothing synced.
constexpr WritePolicy PLAIN_WRITES = {nullptr, nullptr, false};

// Notes the files as the policy asks, in one go. False, with the error,
// when they must not be written.
bool note_first_writes(const WritePolicy& policy,
                       const std::vector<NotedFile>& files, int* error);

// The same for one file, open in stream, with its size and identity.
bool note_first_write(const WritePolicy& policy, const std::string& path,
                      std::FILE* stream, int64_t size, int* error);

// Notes that the run, having let go of the file open in stream, takes it
// again: where it no longer ends where the run left it, or is another file
// now, the state says so before the run writes to it again. Nothing is
// noted when the file is as the run left it.
bool note_taken_again(const WritePolicy& policy, const std::string& path,
                      std::FILE* stream, int64_t left_at,
                      const FileIdentity& first, int64_t size, int* error);

// A file a run that notes its files has taken: the file it first found,
// and where the run left it when it last let go of it.
struct TakenFile {
  FileIdentity identity;
  int64_t left_at;
};

// Notes the file open in stream, size bytes long, before the run writes to
// it. The first time (first), its identity goes into taken and it is noted
// unless noted_new says it was noted before it was created and it is still
// empty; later, it is noted again where another run wrote to it since the
// run left it, as taken says. False, with the error, when the file must not
// be written.
bool note_write(const WritePolicy& policy, const std::string& path,
                std::FILE* stream, int64_t size, bool first, bool noted_new,
                TakenFile* taken, int* error);

// Notes a file that does not exist yet, before the writer creates it, so
// that a note that fails leaves no file behind. *noted says whether it was
// noted; the writer notes it again with note_first_write unless it is still
// empty once locked. False, with the error, when the file must not be
// created.
bool note_before_creating(const WritePolicy& policy, const std::string& path,
                          bool* noted, int* error);

#endif
