// Held files: the one way the program locks, appends to, finishes and
// replaces the files it writes.
#include "converter/held_file.h"

LockOutcome lock_held_file(const char* path, FileHandle* stream,
                           const LockRelease& others) {
  LockOutcome outcome = LOCK_TAKEN;
  // A free lock is taken without giving anything up; only a busy one makes the run let go of its
  // other locks before the blocking lock_file, and LOCK_WAITED tells the caller they are gone.
  if (!try_lock_file(stream->get())) {
    if (!others.release(others.context) || !lock_file(stream->get())) {
      return LOCK_FAILED;
    }
    outcome = LOCK_WAITED;
  }
  // The name is checked only once the lock is held, since another run could remove or replace the
  // file while this one waited.
  if (names_stream(path, stream->get())) return outcome;
  stream->reset();
  return LOCK_RENAMED;
}

namespace {

bool open_unbuffered(const char* path, FileHandle* stream,
                     const LockRelease* room, int* error) {
  for (;;) {
    *stream = open_for_appending(path);
    if (*stream != nullptr) break;
    *error = last_error();
    // Each retry needs room to have closed a file, so the loop ends once room says false or the
    // error is not the descriptor limit.
    if (room == nullptr || !is_open_limit_error(*error) ||
        !room->release(room->context)) {
      return false;
    }
  }
  // setvbuf is called before any write, as it must be.
  std::setvbuf(stream->get(), nullptr, _IONBF, 0);
  return true;
}

}  // namespace

bool open_held_file(const char* path, FileHandle* stream,
                    const LockRelease& others, const LockRelease* room,
                    int* error) {
  LockOutcome locked = LOCK_RENAMED;
  // A LOCK_RENAMED pass leaves the stream empty, so the next pass opens the name again; a stream
  // passed in already open is only locked.
  while (locked == LOCK_RENAMED) {
    if (*stream == nullptr && !open_unbuffered(path, stream, room, error)) {
      return false;
    }
    locked = lock_held_file(path, stream, others);
    if (locked == LOCK_FAILED) {
      *error = last_error();
      return false;
    }
  }
  return true;
}

bool lock_held_path(const char* path, PathLock* lock,
                    const LockRelease& others) {
  // The same order as lock_held_file: try first, and only wait after letting go of the others.
  return try_lock_path(path, lock) ||
         (others.release(others.context) && lock_path(path, lock));
}

bool append_bytes(std::FILE* stream, const char* bytes, size_t size,
                  int64_t* end) {
  // Cleared first so that the error cut_back reads afterwards is this write's.
  clear_error();
  if (std::fwrite(bytes, 1, size, stream) != size) return false;
  *end += static_cast<int64_t>(size);
  return true;
}

int cut_back(std::FILE* stream, int64_t size, int* cut_error) {
  // Read before truncate_file can overwrite it.
  const int error = last_error();
  *cut_error = 0;
  if (!truncate_file(stream, size)) {
    // A device, or a write that failed before a byte of it stood, has
    // nothing to cut back.
    const int truncate_error = last_error();
    int64_t now = 0;
    // A failed cut counts only while the file is longer than size, or when its size cannot be
    // read.
    if (!file_size(stream, &now) || now > size) *cut_error = truncate_error;
  }
  return error;
}

bool finish_file(const WritePolicy& policy, FileHandle* file, int* error) {
  bool ok = true;
  if (policy.durable && !sync_file(file->get())) {
    *error = last_error();
    ok = false;
  }
  // The close runs even after a failed sync, so the handle is always emptied; a sync error is kept
  // over a close error.
  if (!close_stream(file) && ok) {
    *error = last_error();
    ok = false;
  }
  return ok;
}

bool replace_held_file(const char* path, const TextPieces& content,
                       bool durable, FileHandle* stream, std::string* folder,
                       int* error) {
  if (!let_go_for_rename(stream)) {
    *error = last_error();
    return false;
  }
  // A link stays a link: the file it leads to is replaced, from beside it.
  const std::string target = resolved_path(path);
  if (!rewrite_file(target.c_str(), rewrite_temporary(target.c_str()).c_str(),
                    content, durable, error)) {
    return false;
  }
  *folder = directory_part(target.c_str());
  // An empty directory part means the current directory, which sync_folders must sync.
  if (folder->empty()) *folder = ".";
  return true;
}

bool sync_folders(const std::set<std::string>& folders, std::string* failed,
                  int* error) {
  for (const std::string& folder : folders) {
    // Folders after the first failure are not synced.
    if (!sync_directory(folder.c_str(), error)) {
      *failed = folder;
      return false;
    }
  }
  return true;
}
