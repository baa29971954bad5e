// Held files: the one way the program locks, appends to, finishes and
// replaces the files it writes (daily files, the reject file) and the files
// a recovery mends, so that every writer follows the same lock order and
// leaves whole lines behind whatever fails.
#ifndef FERROW_CONVERTER_HELD_FILE_H
#define FERROW_CONVERTER_HELD_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "converter/platform.h"
#include "converter/write_policy.h"

// Lets go of every other lock the run holds, before it waits for one: a
// process waits for a lock only while it holds no other but its state
// file's, so that runs can never wait on each other in a circle. False on
// failure, recorded by the one that let go.
struct LockRelease {
  bool (*release)(void* context);
  void* context;
};

// How taking a held file's lock went.
enum LockOutcome {
  LOCK_FAILED,   // the error is the system's last
  LOCK_TAKEN,    // at once, the other locks kept
  LOCK_WAITED,   // after the other locks were let go of
  LOCK_RENAMED,  // the name leads to another file now: stream is closed
};

// Takes the lock on the file that stream holds open under path: at once
// when no other process holds it, else after letting go of the others. A
// run that undid its rows may have removed the file while this one waited;
// then the stream is closed, for the caller to open the name again.
LockOutcome lock_held_file(const char* path, FileHandle* stream,
                           const LockRelease& others);

// Opens path for appending, unbuffered (the writers hand it whole blocks),
// unless stream holds it open already, and takes its lock as
// lock_held_file does, opening the name again whenever it leads to another
// file once locked. When the process has no descriptor left, room is asked
// to close one of the run's other files, and the open is tried again; room
// may be null, and says false when it closed none. False, with the error,
// on failure; the stream may be open, unlocked.
bool open_held_file(const char* path, FileHandle* stream,
                    const LockRelease& others, const LockRelease* room,
                    int* error);

// Takes the path's lock, taken before the file is opened where the system
// has one, the same way.
bool lock_held_path(const char* path, PathLock* lock,
                    const LockRelease& others);

// Appends bytes where *end says the file ends, advancing it. A file that
// fails is cut back with cut_back, by the caller, who knows where its last
// whole line ends.
bool append_bytes(std::FILE* stream, const char* bytes, size_t size,
                  int64_t* end);

// After a failed write: cuts the file back to size, so that it never ends
// in part of a line and a later run appends to sound data, and returns the
// write's error for the message. *cut_error is 0, or the error of a cut
// that failed too while the file held more than size bytes.
int cut_back(std::FILE* stream, int64_t size, int* cut_error);

// Syncs the file when the policy is durable, then closes it. False, with the
// first error, when either fails; the handle is empty afterwards.
bool finish_file(const WritePolicy& policy, FileHandle* file, int* error);

// The name a file is written anew under, beside it, before it is renamed
// over it: a dot, the file's name, then this. A run that opens a day
// removes one that a run cut short left.
constexpr char REWRITE_SUFFIX[] = ".merge";
inline std::string rewrite_temporary(const char* path) {
  return directory_part(path) + "." + file_name_of(path) + REWRITE_SUFFIX;
}

// Replaces the file at path, or the one it leads to when path is a link,
// which stream holds open and locked, with content written beside it under
// rewrite_temporary's name and renamed over it (see rewrite_file); the
// caller holds the path's lock too. The stream is closed first where a held
// file cannot be renamed over. folder: where the new name was made, for
// sync_folders.
bool replace_held_file(const char* path, const TextPieces& content,
                       bool durable, FileHandle* stream, std::string* folder,
                       int* error);

// Makes the names made, replaced or removed in the folders durable, each
// folder once. False with the folder and error on the first failure.
bool sync_folders(const std::set<std::string>& folders, std::string* failed,
                  int* error);

#endif
