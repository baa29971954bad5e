// Platform: POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "converter/platform.h"

namespace {

// The directory part of path, for the temporary file and the sync that
// makes a rename durable.
std::string directory_of(const std::string& path) {
  // "x/y/z" gives "x/y", "z" gives ".", and "/z" gives "/", because cutting at the root's slash
  // would leave an empty path.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One file: the same device and inode.
bool same_identity(const struct stat& one, const struct stat& other) {
  // A device and inode pair identifies one file, whatever name or link reached it.
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// write may write only part of its buffer, so the loop goes on from done until every byte is
// written.
bool write_all(int descriptor, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote =
        write(descriptor, content.data() + done, content.size() - done);
    if (wrote < 0) {
      // A write interrupted by a signal is tried again rather than reported.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

// When SIGXFSZ is ignored, a write past the file-size limit fails with EFBIG instead of ending the
// process.
void prepare_process() { std::signal(SIGXFSZ, SIG_IGN); }

std::vector<std::string> program_arguments(int count, char** arguments) {
  // Skips the program's name; POSIX arguments are taken as the bytes given.
  return std::vector<std::string>(arguments + 1, arguments + count);
}

int last_error() { return errno; }

void clear_error() { errno = 0; }

bool is_absent_error(int error) { return error == ENOENT; }

bool is_open_limit_error(int error) {
  return error == EMFILE || error == ENFILE;
}

size_t open_file_limit() {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    // 1024 stands in when the limit cannot be read or is unlimited, so a caller always gets a
    // finite count.
    return 1024;
  }
  return static_cast<size_t>(limit.rlim_cur);
}

bool is_path_separator(char character) { return character == '/'; }

// POSIX paths have no drive part, so file_name_of starts at the path's first character.
size_t drive_prefix_size(const char*) { return 0; }

std::string error_text(int error) { return std::strerror(error); }

bool close_stream(FileHandle* file) {
  // errno is cleared so that, after a failed close, it holds fclose's own error; release empties
  // the handle before the close, whatever the outcome.
  errno = 0;
  return std::fclose(file->release()) == 0;
}

// A held file is renamed over as it is; its lock goes with its close.
bool let_go_for_rename(FileHandle*) { return true; }

FileHandle open_for_reading(const char* path) {
  errno = 0;
  return FileHandle(std::fopen(path, "rb"));
}

FileHandle open_regular_file(const char* path) {
  // Without waiting, since opening a pipe to read waits for its writer.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status = {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    // A failed fstat leaves the zeroed status, so it is reported as ESPIPE like any file that is
    // not regular.
    const int error = S_ISDIR(status.st_mode) ? EISDIR : ESPIPE;
    close(descriptor);
    errno = error;
    return nullptr;
  }
  // O_NONBLOCK was needed only to open without waiting; it is cleared so that later reads through
  // the stream wait as usual.
  const int flags = fcntl(descriptor, F_GETFL);
  std::FILE* stream =
      flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
          ? nullptr
          : fdopen(descriptor, "rb");
  if (stream == nullptr) {
    // close may change errno, so the error from fcntl or fdopen is saved and restored for the
    // caller.
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return FileHandle(stream);
}

FileHandle open_for_appending(const char* path) {
  errno = 0;
  return FileHandle(std::fopen(path, "a+b"));
}

FileHandle open_for_update(const char* path) {
  errno = 0;
  return FileHandle(std::fopen(path, "r+b"));
}

bool lock_file(std::FILE* stream) {
  const int descriptor = fileno(stream);
  int result;
  // flock may be interrupted by a signal while waiting, so it is retried until it succeeds or
  // fails for another reason.
  do {
    result = flock(descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool try_lock_file(std::FILE* stream) {
  // With LOCK_NB, flock fails at once instead of waiting when another open file holds the lock.
  return flock(fileno(stream), LOCK_EX | LOCK_NB) == 0;
}

void unlock_file(std::FILE* stream) { flock(fileno(stream), LOCK_UN); }

bool file_size(std::FILE* stream, int64_t* size) {
  errno = 0;
  // Seeking to the end and reading the position gives the size, which is why the stream is left at
  // its end.
  if (fseeko(stream, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(stream);
  if (end < 0) return false;
  *size = static_cast<int64_t>(end);
  return true;
}

bool regular_size(std::FILE* stream, uint64_t* size) {
  struct stat status;
  // Pipes, terminals and devices fail the S_ISREG test, so their size is never reported.
  if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool regular_path_size(const char* path, uint64_t* size) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

size_t terminal_columns(std::FILE* stream) {
  struct winsize size {};
  // A failed ioctl, for example on a stream that is not a terminal, gives 0, the value for an
  // unknown width.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// The file's own flock lock serves on POSIX, so the path locks do nothing and never fail.
bool lock_path(const char*, PathLock*) { return true; }

bool try_lock_path(const char*, PathLock*) { return true; }

void unlock_path(PathLock*) {}

bool seek_to(std::FILE* stream, int64_t offset) {
  errno = 0;
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool truncate_file(std::FILE* stream, int64_t size) {
  errno = 0;
  return ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}

bool sync_file(std::FILE* stream) {
  errno = 0;
  // fflush moves stdio's buffer into the file before fsync makes the file durable; fsync alone
  // would miss what is still buffered.
  return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

void start_sync(std::FILE* stream) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Offset 0 with length 0 covers the whole file, and the call does not wait for the writes to
  // finish.
  sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)stream;
#endif
}

bool file_exists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0;
}

bool file_identity(std::FILE* stream, FileIdentity* identity) {
  struct stat status;
  errno = 0;
  if (fstat(fileno(stream), &status) != 0) return false;
  identity->volume = static_cast<uint64_t>(status.st_dev);
  identity->index = static_cast<uint64_t>(status.st_ino);
  return true;
}

bool file_name_count(std::FILE* stream, uint64_t* count) {
  struct stat status;
  errno = 0;
  if (fstat(fileno(stream), &status) != 0) return false;
  *count = static_cast<uint64_t>(status.st_nlink);
  return true;
}

bool can_make_file(const char* path, int* error) {
  struct stat status;
  // The path exists: it suits only if it is no folder and this process may write it.
  if (stat(path, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      *error = EISDIR;
      return false;
    }
    if (access(path, W_OK) != 0) {
      *error = errno;
      return false;
    }
    return true;
  }
  if (errno != ENOENT) {
    *error = errno;
    return false;
  }
  // The path is absent, so its folder must exist, be a directory, and allow entries to be created
  // (write and search).
  std::string folder = directory_part(path);
  if (folder.empty()) folder = ".";
  if (stat(folder.c_str(), &status) != 0) {
    *error = errno;
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *error = ENOTDIR;
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

bool is_directory(const char* path, int* error) {
  struct stat status;
  if (stat(path, &status) != 0) {
    *error = errno;
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *error = ENOTDIR;
    return false;
  }
  return true;
}

std::string resolved_path(const char* path) {
  std::string name = path;
  // Links are followed by hand, so that one that leads nowhere yet still
  // tells where its file would be.
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    // readlink fails on a name that is not a link, which ends the loop; 40 hops bounds a cycle of
    // links.
    const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
    if (length <= 0) break;
    target[length] = '\0';
    // A relative target is taken from the link's own folder: a link "d/a" that reads "b" leads to
    // "d/b".
    name = target[0] == '/' ? std::string(target)
                            : directory_part(name.c_str()) + target;
  }
  // Only the folder is resolved by realpath, so a final name that does not exist yet still
  // resolves; if the folder cannot be resolved, the followed name is returned as it is.
  char* folder = realpath(directory_of(name).c_str(), nullptr);
  if (folder == nullptr) return name;
  std::string resolved = folder;
  std::free(folder);
  // realpath gives "/" for the root with its slash already there, so no second one is added.
  if (resolved.back() != '/') resolved += '/';
  return resolved + file_name_of(name.c_str());
}

std::string folder_prefix(const char* directory) {
  std::string prefix = directory;
  // An empty directory stays empty, which puts file names in the current folder.
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  return prefix;
}

bool is_device(const char*) { return false; }

bool is_special_file(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && !S_ISREG(status.st_mode) &&
         !S_ISDIR(status.st_mode);
}

bool is_null_device(const char* path) {
  struct stat named;
  struct stat null;
  // Compares device numbers, so another character device node for the same device counts as the
  // null device too.
  return stat(path, &named) == 0 && S_ISCHR(named.st_mode) &&
         stat("/dev/null", &null) == 0 && named.st_rdev == null.st_rdev;
}

bool same_name(const char* first, const char* second) {
  return std::strcmp(first, second) == 0;
}

bool same_file(const char* first, const char* second) {
  struct stat one;
  struct stat other;
  // When both paths exist, they match if they are one inode; when neither exists, they match if
  // they resolve to one path; when only one exists, they never match.
  const bool first_exists = stat(first, &one) == 0;
  const bool second_exists = stat(second, &other) == 0;
  if (first_exists && second_exists) {
    return same_identity(one, other);
  }
  return !first_exists && !second_exists &&
         resolved_path(first) == resolved_path(second);
}

bool names_stream(const char* path, std::FILE* stream) {
  struct stat named;
  struct stat open;
  return stat(path, &named) == 0 && fstat(fileno(stream), &open) == 0 &&
         same_identity(named, open);
}

bool remove_file(const char* path) {
  errno = 0;
  return unlink(path) == 0;
}

bool has_other_names(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && status.st_nlink > 1;
}

std::vector<std::string> expand_operand(const char* operand) {
  return {operand};
}

bool list_directory(const char* path, std::vector<std::string>* names) {
  DIR* directory = opendir(path);
  if (directory == nullptr) return false;
  // readdir returns null both at the end and on an error, and only errno tells the two apart.
  errno = 0;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  // closedir may change errno, so the error from reading is kept and restored.
  const int error = errno;
  closedir(directory);
  errno = error;
  return error == 0;
}

bool absolute_path(const char* path, std::string* absolute) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return false;
  *absolute = resolved;
  std::free(resolved);
  return true;
}

bool replace_file(const char* path, const std::string& content, int* error) {
  // mkstemp replaces the six X's with a unique suffix and creates the file, so concurrent callers
  // never share a temporary file.
  std::string temporary = std::string(path) + ".XXXXXX";
  const int descriptor = mkstemp(&temporary[0]);
  if (descriptor < 0) {
    *error = errno;
    return false;
  }
  // The content is made durable before the rename, so the name never leads to a file that is only
  // partly written.
  bool ok = write_all(descriptor, content) && fsync(descriptor) == 0;
  if (!ok) *error = errno;
  // A failed close is reported only when no earlier step has failed, so the first error is the one
  // kept in *error.
  if (close(descriptor) != 0 && ok) {
    *error = errno;
    ok = false;
  }
  if (ok && rename(temporary.c_str(), path) != 0) {
    *error = errno;
    ok = false;
  }
  if (!ok) {
    // On any failure the temporary file is removed, and the old file at path is left untouched.
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself becomes durable only when its directory is synced.
  return sync_directory(directory_of(path).c_str(), error);
}

bool rewrite_file(const char* target, const char* temporary,
                  const TextPieces& content, bool durable, int* error) {
  struct stat old = {};
  // The new file takes the target's permission bits; fchmod below applies them regardless of the
  // umask.
  const mode_t mode = stat(target, &old) == 0 ? old.st_mode & 07777 : 0666;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  // O_EXCL refuses a file that is already there, so a name planted at temporary is never written
  // through.
  int descriptor = open(temporary, flags, 0600);
  // A file left at temporary by an interrupted run is removed, and the open is tried once more.
  if (descriptor < 0 && errno == EEXIST && unlink(temporary) == 0) {
    descriptor = open(temporary, flags, 0600);
  }
  if (descriptor < 0) {
    *error = errno;
    return false;
  }
  // The file is created with mode 0600 and gets its final permissions before any content is
  // written to it.
  bool ok = fchmod(descriptor, mode) == 0 &&
            write_in_batches(content,
                             [descriptor](std::string_view batch) {
                               return write_all(descriptor, batch);
                             }) &&
            (!durable || fsync(descriptor) == 0);
  if (!ok) *error = errno;
  if (close(descriptor) != 0 && ok) {
    *error = errno;
    ok = false;
  }
  if (ok && rename(temporary, target) != 0) {
    *error = errno;
    ok = false;
  }
  // On failure the temporary file is removed and target keeps its old content.
  if (!ok) unlink(temporary);
  return ok;
}

bool sync_path(const char* path, int* error) {
  // The file is opened read-only, because fsync needs only a descriptor and not write access.
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0 || fsync(file) != 0) {
    *error = errno;
    if (file >= 0) close(file);
    return false;
  }
  close(file);
  return true;
}

bool sync_directory(const char* path, int* error) {
  // O_DIRECTORY makes the open fail on anything that is not a directory.
  const int directory = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || fsync(directory) != 0) {
    *error = errno;
    if (directory >= 0) close(directory);
    return false;
  }
  close(directory);
  return true;
}

FileHandle open_lock_file(const char* path) {
  // Never written, and a link planted under its name is refused rather
  // than followed.
  const int descriptor =
      open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (descriptor < 0) return nullptr;
  // If fdopen fails, the descriptor is closed here, because no stream owns it yet.
  std::FILE* stream = fdopen(descriptor, "r+b");
  if (stream == nullptr) close(descriptor);
  return FileHandle(stream);
}
