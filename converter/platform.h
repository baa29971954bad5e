// Platform: the file operations that standard C++ lacks, and paths and
// error texts in the system's own terms. One implementation per system;
// nothing above this file asks which system it runs on.
#ifndef FERROW_CONVERTER_PLATFORM_H
#define FERROW_CONVERTER_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Bytes a file is written with, one piece after another: a day written
// anew is written from the text it was read into, not copied into one
// string first.
using TextPieces = std::vector<std::string_view>;

// Hands the pieces to write joined in batches of about a mebibyte: a call
// into the system per row would cost more than the copy into a batch, and
// one string of the whole a copy of megabytes.
template <typename Write>
bool write_in_batches(const TextPieces& pieces, Write write) {
  constexpr size_t BATCH = size_t{1} << 20;
  std::string batch;
  batch.reserve(BATCH);
  for (const std::string_view piece : pieces) {
    if (!batch.empty() && batch.size() + piece.size() > BATCH) {
      if (!write(std::string_view(batch))) return false;
      batch.clear();
    }
    if (piece.size() >= BATCH) {
      if (!write(piece)) return false;
    } else {
      batch.append(piece.data(), piece.size());
    }
  }
  return batch.empty() || write(std::string_view(batch));
}

// Makes the process-wide settings that the converter relies on: a write
// past a file-size limit fails with an error instead of ending the process,
// the standard streams carry bytes untranslated.
void prepare_process();

// The arguments after the program's name, as UTF-8 text, whatever form the
// system passed them in.
std::vector<std::string> program_arguments(int count, char** arguments);

// The calling thread's last system error, as the functions below and the
// standard library's file functions leave it when they fail, and its text
// for a message. clear_error forgets it, before a call whose failure is to
// be reported.
int last_error();
void clear_error();
std::string error_text(int error);

// What an error says: the file, or a folder on its path, is absent; the
// process has no file handle left.
bool is_absent_error(int error);
bool is_open_limit_error(int error);

// How many files the process may hold open at once.
size_t open_file_limit();

// Whether a character separates a path's parts.
bool is_path_separator(char character);

// How many characters at the path's start name a drive and nothing more:
// "C:" in "C:q1.raw" names drive C's current folder. None where paths have
// no drives.
size_t drive_prefix_size(const char* path);

// What goes before a file's name to put it in directory: the directory and
// a separator, or nothing for the current one ("").
std::string folder_prefix(const char* directory);

// The last part of a path: the file's own name.
inline const char* file_name_of(const char* path) {
  const char* name = path + drive_prefix_size(path);
  for (const char* at = name; *at != '\0'; ++at) {
    if (is_path_separator(*at)) name = at + 1;
  }
  return name;
}

// Owns an open stream, so that no path out of a function can leave it
// open. Its close is unchecked: it is only the net for paths that have
// failed already; a file whose close must succeed goes through
// close_stream.
struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileHandle = std::unique_ptr<std::FILE, StreamCloser>;

// Closes the stream, true when everything written to it reached the file.
// The handle is empty afterwards, whatever the outcome.
bool close_stream(FileHandle* file);

// The folder part of a path, its last separator included; empty when the
// path is a bare name.
inline std::string directory_part(const char* path) {
  return std::string(path, static_cast<size_t>(file_name_of(path) - path));
}

// Opens an existing file to read bytes. Empty on failure.
FileHandle open_for_reading(const char* path);

// Appends what is left of the stream to *text. False when reading failed;
// the system's error says why.
inline bool read_to_end(std::FILE* stream, std::string* text) {
  char block[4096];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, stream)) > 0) {
    text->append(block, got);
  }
  return std::ferror(stream) == 0;
}

// The same for a regular file only, or a link to one: anything else (a
// folder, a pipe, a device) fails at once, without waiting for a writer.
FileHandle open_regular_file(const char* path);

// Opens a file to append bytes, creating it when absent; it may be read as
// well, and renamed over while open unless let_go_for_rename closes it.
// Empty on failure.
FileHandle open_for_appending(const char* path);

// Opens an existing file to read and rewrite bytes. Empty on failure.
FileHandle open_for_update(const char* path);

// Waits for an exclusive advisory lock on an open file; it goes with the
// close or unlock_file.
bool lock_file(std::FILE* stream);

// Takes the same lock only if no other process holds it.
bool try_lock_file(std::FILE* stream);

void unlock_file(std::FILE* stream);

// A lock on a path rather than on the file it leads to. Where a file that is
// held open cannot be renamed over (Windows), a run takes it before it opens
// a daily file and keeps it until the file is closed, so that a merge can
// close the file and rename its new one over it with no other run holding
// the old. Elsewhere the file's own lock serves, and these do nothing.
struct PathLock {
  void* handle = nullptr;  // the system's, while held
};

// Waits for the lock on path.
bool lock_path(const char* path, PathLock* lock);

// Takes the same lock only if no other process holds it.
bool try_lock_path(const char* path, PathLock* lock);

void unlock_path(PathLock* lock);

// Where a file that is held open cannot be renamed over (Windows), closes
// stream, checked, so that rewrite_file can replace the file; the path lock
// keeps other runs out meanwhile. Elsewhere the stream stays open, and its
// lock with it, until the file is replaced.
bool let_go_for_rename(FileHandle* stream);

// The file's size in bytes; the stream is left at its end.
bool file_size(std::FILE* stream, int64_t* size);

// The size of the regular file that stream has open, without moving it;
// false for a pipe, a terminal or a device, whose size is not known.
bool regular_size(std::FILE* stream, uint64_t* size);

// The size of the regular file path names; false when it cannot be known.
bool regular_path_size(const char* path, uint64_t* size);

// True when stream is a terminal (a console on Windows).
bool is_terminal(std::FILE* stream);

// The width of the terminal that stream is, in columns; 0 when not known.
size_t terminal_columns(std::FILE* stream);

// Positions the stream at offset from the file's start.
bool seek_to(std::FILE* stream, int64_t offset);

// Cuts the file back to size bytes.
bool truncate_file(std::FILE* stream, int64_t size);

// Makes what was written to the file durable.
bool sync_file(std::FILE* stream);

// What a file is, whatever name leads to it: a file written anew beside
// its old name and renamed over it is another file.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
};

inline bool operator==(const FileIdentity& one, const FileIdentity& other) {
  return one.volume == other.volume && one.index == other.index;
}
inline bool operator!=(const FileIdentity& one, const FileIdentity& other) {
  return !(one == other);
}

// The identity of the file that stream has open.
bool file_identity(std::FILE* stream, FileIdentity* identity);

// How many names (hard links) the file that stream has open has.
bool file_name_count(std::FILE* stream, uint64_t* count);

// Starts writing what was written to the file to disk, without waiting, so
// that a later sync_file has less to wait for. Only a hint.
void start_sync(std::FILE* stream);

// True when path names an existing file or directory.
bool file_exists(const char* path);

// True when path names a directory; otherwise false with the error.
bool is_directory(const char* path, int* error);

// True when a file can be appended to at path, made there if absent: its
// folder is there, and path is no folder. Otherwise false with the error,
// the one opening it would meet. Where the system tells, the file or its
// folder must be writable too.
bool can_make_file(const char* path, int* error);

// The absolute path that path leads to once every link on the way is
// followed and the system's spelling rules are applied; the file itself
// need not exist. The path as given when it cannot be resolved.
std::string resolved_path(const char* path);

// True when path names a device that a file name stands for on this
// system (NUL, CON and the like), which cannot be locked or appended to as
// a file.
bool is_device(const char* path);

// True when path names something that is neither a regular file nor a
// folder (a pipe, a socket, a device), which cannot be locked, cut back or
// replaced as a file, and which an open may wait on for good.
bool is_special_file(const char* path);

// True when path names the device that discards what is written to it.
bool is_null_device(const char* path);

// True when two file names are one name to the file system: the same bytes,
// or on a system that ignores case, the same but for case.
bool same_name(const char* first, const char* second);

// True when both paths name the same file: one existing file (links and
// other spellings included), or, while absent, one resolved path.
bool same_file(const char* first, const char* second);

// True when path still names the file that stream has open: a run that
// waited for a file's lock checks that the file was not removed meanwhile.
bool names_stream(const char* path, std::FILE* stream);

// Removes the name from its folder. False with the error on failure.
bool remove_file(const char* path);

// True when path names an existing file that has other names too (hard
// links).
bool has_other_names(const char* path);

// The inputs a FILE operand names. Where the shell leaves wildcards to the
// program (Windows), * and ? in the operand's last part are matched against
// the names in its folder, sorted by name; an operand that matches nothing,
// or has no wildcard, stands for itself.
std::vector<std::string> expand_operand(const char* operand);

// The names in a directory, "." and ".." left out. False with the error on
// failure.
bool list_directory(const char* path, std::vector<std::string>* names);

// The absolute form of an existing path.
bool absolute_path(const char* path, std::string* absolute);

// Makes what was written to the file at path durable, through a handle of
// its own. False with the error on failure.
bool sync_path(const char* path, int* error);

// Makes the names in the directory durable: files created, removed or
// renamed there survive a power cut. Where the system keeps them durable by
// itself, nothing is done.
bool sync_directory(const char* path, int* error);

// Replaces the file at path by content, so that a crash leaves either the
// old file or the new one, and the new one durably: a fresh temporary file
// beside it, synced, renamed over it, the directory synced.
bool replace_file(const char* path, const std::string& content, int* error);

// Replaces the file at target, which is no link, by content through the
// file temporary beside it, a fixed name that only the holder of the lock
// on target may use: the temporary file is created only where no file is
// (one left by a run that was cut short is removed first), takes target's
// permissions, is synced when durable and is renamed over target. A crash
// leaves the old file or the new one, never a mix. The folder is not
// synced. Where let_go_for_rename closes streams, the rename fails while
// any process holds target open.
bool rewrite_file(const char* target, const char* temporary,
                  const TextPieces& content, bool durable, int* error);

// Opens, creating when absent, a file that only serves as a lock and is
// never written. Empty on failure.
FileHandle open_lock_file(const char* path);

#endif
