// Write policy: how a run treats the files it writes, the same for every
// writer: a run that must be undoable notes each file before its first
// write, and a durable run syncs each file before it ends.
#ifndef FERROW_CONVERTER_WRITE_POLICY_H
#define FERROW_CONVERTER_WRITE_POLICY_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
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

// What a run that notes its files has noted of them, one for all of its
// writers: the files it took, each with the file it first found and where
// the run left it when it last let go of it, and the files noted before
// they existed.
struct TakenFile {
  FileIdentity identity;
  int64_t left_at;
};

struct Journal {
  WritePolicy policy;
  std::map<std::string, TakenFile> taken;  // by path
  std::set<std::string> noted_absent;      // by path
};

void start_journal(Journal* journal, const WritePolicy& policy);

// True when the journal notes anything at all.
inline bool notes_files(const Journal* journal) {
  return journal != nullptr && journal->policy.note != nullptr;
}

// True when the file was noted before it existed, or has been taken.
bool has_noted(const Journal& journal, const std::string& path);

// Notes files that do not exist yet, with size 0, in one go, before the
// writer creates the first of them: a note that fails leaves no file
// behind. False, with the error, when they must not be created.
bool note_absent(Journal* journal, const std::vector<std::string>& paths,
                 int* error);

// The same for one file, unless it exists or the journal has it already.
bool note_before_creating(Journal* journal, const std::string& path,
                          int* error);

// Called with the file's lock held, before the run writes to the file open
// in stream, size bytes long. The first time, its identity is kept and it
// is noted, unless it was noted before it existed and is still empty;
// later, it is noted again where another run wrote to it since the run let
// go of it, or it is another file now. False, with the error, when the
// file must not be written.
bool note_taken(Journal* journal, const std::string& path, std::FILE* stream,
                int64_t size, int* error);

// The run lets go of the file, which ends at end.
void note_let_go(Journal* journal, const std::string& path, int64_t end);

#endif
