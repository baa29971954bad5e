// Platform: Windows. Paths arrive as UTF-8 and go to the wide-character
// API, so that any folder name works whatever the system's code page; the
// errors reported are the system's own codes, with its own texts.
#include "converter/platform.h"

// windows.h first: the other headers need its types.
// clang-format off
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/wildcard.h"

namespace {

std::wstring wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], length);
  result.resize(static_cast<size_t>(length - 1));
  return result;
}

// The absolute form of name, as the system resolves it.
bool full_path(const std::wstring& name, std::wstring* full) {
  const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) return false;
  full->assign(length, L'\0');
  const DWORD written =
      GetFullPathNameW(name.c_str(), length, &(*full)[0], nullptr);
  if (written == 0 || written >= length) return false;
  full->resize(written);
  return true;
}

// An absolute path in the long-path form, which the system takes as it
// stands.
std::wstring marked_path(const std::wstring& full) {
  if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// The path with the dots and blanks that end each name on the way dropped,
// "." and ".." aside. The system drops them from the last name ("station."
// and "station " are the folder station), but takes a name inside a longer
// path as it stands, so a folder given so would open and its files fail.
std::wstring trimmed_names(const std::wstring& path) {
  std::wstring trimmed;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring name = path.substr(start, end - start);
    if (name.find_first_not_of(L'.') != std::wstring::npos) {
      while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
        name.pop_back();
      }
    }
    trimmed += name;
    if (end < path.size()) trimmed += path[end];
    start = end + 1;
  }
  return trimmed;
}

// A path for the file API. Windows refuses one of MAX_PATH characters or
// more, counted from the drive, unless it is absolute and starts with the
// long-path mark, which also stops the system resolving "." and "..": so a
// path that long is resolved first, then marked. A path so marked is taken
// as it stands.
std::wstring system_path(const char* path) {
  if (std::strncmp(path, "\\\\?\\", 4) == 0) return wide(path);
  std::wstring name = trimmed_names(wide(path));
  std::wstring full;
  if (!full_path(name, &full) || full.size() < MAX_PATH) {
    return name;
  }
  return marked_path(full);
}

std::string narrow(const wchar_t* text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr,
                      nullptr);
  result.resize(static_cast<size_t>(length - 1));
  return result;
}

// The runtime notes the system's code beside errno when a system call
// fails; the functions here note theirs in the same place, so that one
// value reports every failure.
bool failed_with(DWORD error) {
  _doserrno = static_cast<unsigned long>(error);
  return false;
}

bool failed() { return failed_with(GetLastError()); }

// The runtime fails some calls without asking the system (its own table of
// streams full, a write that stopped short): the system code that says the
// same.
DWORD system_code(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

HANDLE handle_of(std::FILE* stream) {
  // The C runtime hands out its handles as integers; this is the documented
  // way back to the handle.
  return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(_fileno(stream)));
}

FileHandle open_stream(const char* path, const wchar_t* mode) {
  clear_error();
  return FileHandle(_wfsopen(system_path(path).c_str(), mode, _SH_DENYNO));
}

// Windows locks forbid other handles to read or write the bytes they
// cover. The lock is taken on the last byte a file could ever have, which
// no one reads or writes: it then only orders the processes that ask for
// it, as an advisory lock does elsewhere.
OVERLAPPED far_end() {
  OVERLAPPED place = {};
  place.Offset = 0xFFFFFFFEu;
  place.OffsetHigh = 0x7FFFFFFFu;
  return place;
}

bool lock_far_end(std::FILE* stream, DWORD flags) {
  clear_error();
  OVERLAPPED place = far_end();
  return LockFileEx(handle_of(stream), flags | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0,
                    &place) != 0 ||
         failed();
}

// A file's identity: its volume and its index on it.
bool identify(const char* path, BY_HANDLE_FILE_INFORMATION* information) {
  HANDLE file =
      CreateFileW(system_path(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, information) != 0;
  CloseHandle(file);
  return ok;
}

// One file: the same volume and the same index on it.
bool same_identity(const BY_HANDLE_FILE_INFORMATION& one,
                   const BY_HANDLE_FILE_INFORMATION& other) {
  return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

bool write_all(HANDLE file, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    const size_t left = content.size() - done;
    const DWORD chunk =
        left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(file, content.data() + done, chunk, &wrote, nullptr)) {
      return false;
    }
    done += wrote;
  }
  return true;
}

// A name beside path that no other file has: path and six characters that
// differ from run to run, created only if absent.
HANDLE create_temporary(const char* path, std::wstring* temporary) {
  static const char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  ULONGLONG seed = GetTickCount64() ^ (ULONGLONG{GetCurrentProcessId()} << 32);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  seed ^= static_cast<ULONGLONG>(counter.QuadPart);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(path) + ".";
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      name += LETTERS[(seed >> 33) % (sizeof LETTERS - 1)];
    }
    *temporary = system_path(name.c_str());
    HANDLE file = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return file;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// A stream over a handle opened with the system's own call, for the
// sharing and checks that the runtime's open cannot ask for; the stream owns
// the handle from then on.
FileHandle stream_of(HANDLE file, int flags, const char* mode) {
  const int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  if (descriptor < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, mode);
  if (stream == nullptr) _close(descriptor);
  return FileHandle(stream);
}

// The text upper-cased as the file system compares names, whatever the
// user's locale.
std::wstring upper_case(const std::wstring& text) {
  std::wstring upper(text.size(), L'\0');
  const int size = static_cast<int>(text.size());
  if (size == 0 || LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, text.data(),
                                size, &upper[0], size) != size) {
    return text;
  }
  return upper;
}

// A path lock is a mutex that every session sees (a scheduled run and an
// interactive one alike), named after what the path leads to: its folder's
// volume and file index, and its name there, case aside. Every spelling of
// one file then shares it: relative or absolute, another drive letter
// mapped to the folder, a link to the folder or to the file, an 8.3 name. A
// path whose folder cannot be opened is named by its absolute form.
std::wstring path_lock_name(const char* path) {
  const std::string resolved = resolved_path(path);
  const std::string folder = directory_part(resolved.c_str());
  std::wstring key = upper_case(wide(file_name_of(resolved.c_str())));
  BY_HANDLE_FILE_INFORMATION information;
  if (identify(folder.empty() ? "." : folder.c_str(), &information)) {
    key += L'|' + std::to_wstring(information.dwVolumeSerialNumber) + L'|' +
           std::to_wstring(information.nFileIndexHigh) + L'|' +
           std::to_wstring(information.nFileIndexLow);
  } else {
    key = upper_case(wide(resolved.c_str()));
  }
  uint64_t hash = 14695981039346656037ULL;
  for (const wchar_t unit : key) {
    hash = (hash ^ static_cast<uint64_t>(unit)) * 1099511628211ULL;
  }
  std::wstring name = L"Global\\ferrow-path-";
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += L"0123456789abcdef"[(hash >> shift) & 0xF];
  }
  return name;
}

bool take_path_lock(const char* path, DWORD wait, PathLock* lock) {
  clear_error();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, path_lock_name(path).c_str());
  if (mutex == nullptr) return failed();
  const DWORD got = WaitForSingleObject(mutex, wait);
  // A mutex abandoned by a run that was killed is taken as it is: the file
  // is what the run left, as after a kill on any system.
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
    lock->handle = mutex;
    return true;
  }
  const DWORD error =
      got == WAIT_FAILED ? GetLastError() : ERROR_LOCK_VIOLATION;
  CloseHandle(mutex);
  return failed_with(error);
}

UINT console_code_page = 0;

void restore_console() { SetConsoleOutputCP(console_code_page); }

// Tries again for about two seconds while the attempt fails on a file in
// use: backup or indexing software holds files open for a moment, and so
// does a run just killed, until the system has closed its handles.
template <typename Attempt>
bool while_in_use(Attempt attempt) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    const DWORD error = GetLastError();
    if (tries == 40 ||
        (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      return false;
    }
    Sleep(50);
    SetLastError(error);
  }
}

// Renames from over to, written through: the new name is on disk when the
// call returns. Any process that has the old file open makes it fail.
bool move_over(const std::wstring& from, const std::wstring& to) {
  return while_in_use([&from, &to] {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

}  // namespace

void prepare_process() {
  // Bytes in and out as they are: no CR LF translation, no end at 0x1A.
  // Messages end in LF alone, as on every other system, so that what a
  // script captures is the same everywhere; consoles start a new line at LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Unbuffered, the runtime hands a console one byte per write, and a name
  // beyond ASCII arrives in pieces: each message goes out whole when it is
  // flushed.
  static char out_buffer[4096];
  static char error_buffer[4096];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
  // File names in messages are UTF-8; a console shows them as such, and
  // gets its own code page back when the program ends.
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
      GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode)) {
    console_code_page = GetConsoleOutputCP();
    if (console_code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(restore_console);
    }
  }
}

std::vector<std::string> program_arguments(int count, char** arguments) {
  // The runtime's own arguments are in the system's code page, which may
  // not hold a path's characters; the wide command line holds them all.
  int wide_count = 0;
  wchar_t** wide_arguments = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  if (wide_arguments == nullptr) {
    return std::vector<std::string>(arguments + 1, arguments + count);
  }
  std::vector<std::string> result;
  for (int i = 1; i < wide_count; ++i) {
    result.push_back(narrow(wide_arguments[i]));
  }
  LocalFree(wide_arguments);
  return result;
}

int last_error() {
  if (_doserrno != 0) return static_cast<int>(_doserrno);
  if (errno != 0) return static_cast<int>(system_code(errno));
  return static_cast<int>(GetLastError());
}

void clear_error() {
  errno = 0;
  _doserrno = 0;
  SetLastError(0);
}

std::string error_text(int error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  if (length == 0) return "System error " + std::to_string(error);
  std::string result = narrow(text);
  LocalFree(text);
  // The system's texts end in a full stop and a line end; the message adds
  // its own full stop.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  return result;
}

bool is_absent_error(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool is_open_limit_error(int error) {
  return error == ERROR_TOO_MANY_OPEN_FILES;
}

size_t open_file_limit() {
  // Daily files are streams of the C library, which has its own limit.
  return static_cast<size_t>(_getmaxstdio());
}

bool is_path_separator(char character) {
  return character == '\\' || character == '/';
}

size_t drive_prefix_size(const char* path) {
  const bool letter =
      (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return letter && path[1] == ':' ? 2 : 0;
}

bool close_stream(FileHandle* file) {
  clear_error();
  return std::fclose(file->release()) == 0;
}

bool let_go_for_rename(FileHandle* stream) {
  return *stream == nullptr || close_stream(stream);
}

FileHandle open_for_reading(const char* path) {
  return open_stream(path, L"rb");
}

FileHandle open_regular_file(const char* path) {
  clear_error();
  HANDLE file =
      CreateFileW(system_path(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failed();
    return nullptr;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    SetLastError(ERROR_INVALID_FUNCTION);
    failed();
    return nullptr;
  }
  return stream_of(file, _O_RDONLY | _O_BINARY, "rb");
}

FileHandle open_for_appending(const char* path) {
  clear_error();
  // Shared for delete, so that a merge may rename a new day over it while
  // other runs hold it open.
  HANDLE file =
      CreateFileW(system_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failed();
    return nullptr;
  }
  return stream_of(file, _O_RDWR | _O_APPEND | _O_BINARY, "a+b");
}

FileHandle open_for_update(const char* path) {
  return open_stream(path, L"r+b");
}

bool lock_file(std::FILE* stream) { return lock_far_end(stream, 0); }

bool try_lock_file(std::FILE* stream) {
  return lock_far_end(stream, LOCKFILE_FAIL_IMMEDIATELY);
}

void unlock_file(std::FILE* stream) {
  OVERLAPPED place = far_end();
  UnlockFileEx(handle_of(stream), 0, 1, 0, &place);
}

bool lock_path(const char* path, PathLock* lock) {
  return take_path_lock(path, INFINITE, lock);
}

bool try_lock_path(const char* path, PathLock* lock) {
  return take_path_lock(path, 0, lock);
}

void unlock_path(PathLock* lock) {
  if (lock->handle == nullptr) return;
  ReleaseMutex(lock->handle);
  CloseHandle(lock->handle);
  lock->handle = nullptr;
}

bool file_size(std::FILE* stream, int64_t* size) {
  clear_error();
  if (_fseeki64(stream, 0, SEEK_END) != 0) return false;
  const int64_t end = _ftelli64(stream);
  if (end < 0) return false;
  *size = end;
  return true;
}

bool regular_size(std::FILE* stream, uint64_t* size) {
  HANDLE file = handle_of(stream);
  LARGE_INTEGER bytes;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &bytes)) {
    return false;
  }
  *size = static_cast<uint64_t>(bytes.QuadPart);
  return true;
}

bool regular_path_size(const char* path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard,
                            &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool is_terminal(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

size_t terminal_columns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(handle_of(stream), &screen)) return 0;
  const int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
  return columns > 0 ? static_cast<size_t>(columns) : 0;
}

bool seek_to(std::FILE* stream, int64_t offset) {
  clear_error();
  return _fseeki64(stream, offset, SEEK_SET) == 0;
}

bool truncate_file(std::FILE* stream, int64_t size) {
  clear_error();
  if (std::fflush(stream) != 0) return false;
  HANDLE file = handle_of(stream);
  LARGE_INTEGER place;
  place.QuadPart = size;
  if (!SetFilePointerEx(file, place, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(file)) {
    return failed();
  }
  // The runtime keeps its own idea of the position; bring it to the new end.
  return _fseeki64(stream, size, SEEK_SET) == 0;
}

bool sync_file(std::FILE* stream) {
  clear_error();
  if (std::fflush(stream) != 0) return false;
  return FlushFileBuffers(handle_of(stream)) != 0 || failed();
}

// The system's lazy writer already writes a file's cached data out soon
// after it is written; there is no call to hurry it.
void start_sync(std::FILE*) {}

bool file_identity(std::FILE* stream, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle_of(stream), &information)) {
    return failed();
  }
  identity->volume = information.dwVolumeSerialNumber;
  identity->index =
      (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  return true;
}

bool file_name_count(std::FILE* stream, uint64_t* count) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle_of(stream), &information)) {
    return failed();
  }
  *count = information.nNumberOfLinks;
  return true;
}

bool file_exists(const char* path) {
  return GetFileAttributesW(system_path(path).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

bool can_make_file(const char* path, int* error) {
  // Access lists are the system's to weigh: a file that cannot be written
  // for them fails when it is opened, before anything is written to it.
  const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND) return true;
  *error = static_cast<int>(code);
  return false;
}

bool is_directory(const char* path, int* error) {
  // A drive alone is its current folder, as it should be.
  const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = ERROR_DIRECTORY;
    return false;
  }
  return true;
}

namespace {

// The path the system reaches an existing file or folder by, links
// followed.
bool final_path(const char* path, std::string* resolved) {
  HANDLE file =
      CreateFileW(system_path(path).c_str(), 0,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  wchar_t name[32768];
  const DWORD length =
      GetFinalPathNameByHandleW(file, name, sizeof name / sizeof name[0], 0);
  CloseHandle(file);
  if (length == 0 || length >= sizeof name / sizeof name[0]) return false;
  std::wstring final_name(name, length);
  if (final_name.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    final_name = L"\\\\" + final_name.substr(8);
  } else if (final_name.compare(0, 4, L"\\\\?\\") == 0) {
    final_name = final_name.substr(4);
  }
  *resolved = narrow(final_name.c_str());
  return true;
}

}  // namespace

std::string resolved_path(const char* path) {
  std::string resolved;
  if (final_path(path, &resolved)) return resolved;
  // Otherwise the full path applies the system's rules: "." and "..", and
  // the dots and blanks that end a name dropped. Its folder is followed as
  // an existing file is, so that a day noted before its file exists and
  // after is one name, whatever link the folder was given by.
  std::wstring full;
  if (!full_path(wide(path), &full)) return path;
  std::string whole = narrow(full.c_str());
  const char* name = file_name_of(whole.c_str());
  std::string folder = directory_part(whole.c_str());
  if (folder.size() > 3) folder.pop_back();  // a drive's root keeps its own
  if (*name == '\0' || !final_path(folder.c_str(), &resolved)) return whole;
  if (!is_path_separator(resolved.back())) resolved += '\\';
  return resolved + name;
}

std::string folder_prefix(const char* directory) {
  std::string prefix = directory;
  const bool drive_alone = prefix.size() == drive_prefix_size(directory);
  if (!prefix.empty() && !drive_alone && !is_path_separator(prefix.back())) {
    prefix += '\\';
  }
  return prefix;
}

bool is_device(const char* path) {
  if (std::string(path).compare(0, 4, "\\\\.\\") == 0) return true;
  // In any folder, and whatever follows a dot, these names are devices.
  std::string name = file_name_of(path);
  name.resize(std::min(name.size(), name.find('.')));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& character : name) {
    if (character >= 'a' && character <= 'z') {
      character = static_cast<char>(character - 'a' + 'A');
    }
  }
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") {
    return true;
  }
  return name.size() == 4 &&
         (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

// Windows names its pipes and devices by the names that is_device knows,
// so what is left is a file or a folder.
bool is_special_file(const char*) { return false; }

bool is_null_device(const char*) { return false; }

bool same_name(const char* first, const char* second) {
  const std::wstring one = wide(first);
  const std::wstring other = wide(second);
  return CompareStringOrdinal(one.c_str(), static_cast<int>(one.size()),
                              other.c_str(), static_cast<int>(other.size()),
                              TRUE) == CSTR_EQUAL;
}

bool same_file(const char* first, const char* second) {
  BY_HANDLE_FILE_INFORMATION one;
  BY_HANDLE_FILE_INFORMATION other;
  const bool first_exists = identify(first, &one);
  const bool second_exists = identify(second, &other);
  if (first_exists && second_exists) {
    return same_identity(one, other);
  }
  return !first_exists && !second_exists &&
         same_name(resolved_path(first).c_str(), resolved_path(second).c_str());
}

bool names_stream(const char* path, std::FILE* stream) {
  BY_HANDLE_FILE_INFORMATION named;
  BY_HANDLE_FILE_INFORMATION open;
  return identify(path, &named) &&
         GetFileInformationByHandle(handle_of(stream), &open) &&
         same_identity(named, open);
}

bool remove_file(const char* path) {
  clear_error();
  return DeleteFileW(system_path(path).c_str()) != 0 || failed();
}

bool has_other_names(const char* path) {
  BY_HANDLE_FILE_INFORMATION information;
  return identify(path, &information) && information.nNumberOfLinks > 1;
}

namespace {

// The name a listed file is opened by. A name that the system would take
// for a device (nul.raw, com1.raw) or trim (a last dot or blank) is given
// in the long-path form, which opens the file the folder lists.
std::string listed_path(const std::string& folder, const wchar_t* name) {
  std::string path = folder + narrow(name);
  const std::wstring text = name;
  const bool trimmed = text.back() == L'.' || text.back() == L' ';
  std::wstring full;
  if ((!trimmed && !is_device(path.c_str())) ||
      !full_path(wide(folder.empty() ? "." : folder.c_str()), &full)) {
    return path;
  }
  if (full.back() != L'\\') full += L'\\';
  return narrow(marked_path(full + text).c_str());
}

}  // namespace

std::vector<std::string> expand_operand(const char* operand) {
  const char* name = file_name_of(operand);
  if (std::strpbrk(name, "*?") == nullptr) return {operand};
  const std::string folder(operand, static_cast<size_t>(name - operand));
  // The system matches short (8.3) names too: "*.raw" would find
  // "dl-1.raw~", whose short name ends in ".RAW". Each long name is matched
  // again, as a POSIX shell matches names.
  const std::wstring pattern = upper_case(wide(name));
  std::vector<std::string> found;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(system_path(operand).c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          matches_wildcard(upper_case(entry.cFileName), pattern)) {
        found.push_back(listed_path(folder, entry.cFileName));
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  if (found.empty()) return {operand};
  // As a shell lists them: by name, case aside, then by the bytes.
  std::sort(
      found.begin(), found.end(),
      [](const std::string& one, const std::string& other) {
        const std::wstring a = wide(one.c_str());
        const std::wstring b = wide(other.c_str());
        const int order =
            CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()),
                                 b.c_str(), static_cast<int>(b.size()), TRUE);
        return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && one < other);
      });
  return found;
}

bool list_directory(const char* path, std::vector<std::string>* names) {
  const std::string pattern = folder_prefix(path) + "*";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(system_path(pattern.c_str()).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return failed();
  do {
    const std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES || failed_with(error);
}

bool absolute_path(const char* path, std::string* absolute) {
  if (GetFileAttributesW(system_path(path).c_str()) ==
      INVALID_FILE_ATTRIBUTES) {
    return failed();
  }
  std::wstring full;
  if (!full_path(wide(path), &full)) return failed();
  *absolute = narrow(full.c_str());
  return true;
}

bool sync_path(const char* path, int* error) {
  HANDLE file =
      CreateFileW(system_path(path).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file)) {
    *error = static_cast<int>(GetLastError());
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return false;
  }
  CloseHandle(file);
  return true;
}

bool sync_directory(const char*, int*) {
  // A folder cannot be flushed here; NTFS journals its entries, and the
  // state's own rename is written through.
  return true;
}

bool replace_file(const char* path, const std::string& content, int* error) {
  std::wstring temporary;
  HANDLE file = create_temporary(path, &temporary);
  if (file == INVALID_HANDLE_VALUE) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  bool ok = write_all(file, content) && FlushFileBuffers(file);
  if (!ok) *error = static_cast<int>(GetLastError());
  CloseHandle(file);
  if (ok && !move_over(temporary, system_path(path))) {
    *error = static_cast<int>(GetLastError());
    ok = false;
  }
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

namespace {

// The security descriptor that holds one part of the file's security: its
// access list (DACL) or its owner.
bool security_of(const std::wstring& name, SECURITY_INFORMATION part,
                 std::vector<char>* descriptor) {
  DWORD size = 0;
  GetFileSecurityW(name.c_str(), part, nullptr, 0, &size);
  if (size == 0) return false;
  descriptor->assign(size, '\0');
  return GetFileSecurityW(name.c_str(), part, descriptor->data(), size,
                          &size) != 0;
}

}  // namespace

bool rewrite_file(const char* target, const char* temporary,
                  const TextPieces& content, bool durable, int* error) {
  const std::wstring target_name = system_path(target);
  const std::wstring name = system_path(temporary);
  // The new file gets the old one's access list and visible attributes, as
  // the POSIX build keeps the mode: a day only its owner may read stays so.
  std::vector<char> descriptor;
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  DWORD attributes = GetFileAttributesW(target_name.c_str());
  attributes = attributes == INVALID_FILE_ATTRIBUTES
                   ? FILE_ATTRIBUTE_NORMAL
                   : (attributes & (FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)) |
                         FILE_ATTRIBUTE_NORMAL;
  if (security_of(target_name, DACL_SECURITY_INFORMATION, &descriptor)) {
    security.lpSecurityDescriptor = descriptor.data();
  }
  std::vector<char> owner;
  const bool owned =
      security_of(target_name, OWNER_SECURITY_INFORMATION, &owner);
  HANDLE file = INVALID_HANDLE_VALUE;
  const auto create = [&name, &file, &security, attributes] {
    file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                       attributes, nullptr);
    return file != INVALID_HANDLE_VALUE;
  };
  // A temporary that a killed run left goes first. The killed run may
  // still hold it for a moment: then it cannot be deleted yet, or it stays
  // until that run's handle is closed.
  const auto replace_left = [&name, &create] {
    if (create()) return true;
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
    // Gone already, when the run that held it closed it just now: then
    // the name is free.
    if (!DeleteFileW(name.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      return false;
    }
    if (create()) return true;
    if (GetLastError() == ERROR_FILE_EXISTS) {
      SetLastError(ERROR_SHARING_VIOLATION);
    }
    return false;
  };
  if (!while_in_use(replace_left)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  bool ok = write_in_batches(content,
                             [file](std::string_view batch) {
                               return write_all(file, batch);
                             }) &&
            (!durable || FlushFileBuffers(file));
  if (!ok) *error = static_cast<int>(GetLastError());
  CloseHandle(file);
  // The old file's owner too, where this account may give a file to
  // another (an administrator's, or its own): a day that a scheduled task
  // under another account writes anew stays its owner's. Where it may not,
  // the new file is this account's, as any file it creates.
  if (ok && owned) {
    SetFileSecurityW(name.c_str(), OWNER_SECURITY_INFORMATION, owner.data());
  }
  // The classic rename, which fails while any process holds the old file
  // open: one that opened it under another spelling of its path, without
  // its path lock, keeps its rows.
  if (ok && !move_over(name, target_name)) {
    *error = static_cast<int>(GetLastError());
    ok = false;
  }
  if (!ok) DeleteFileW(name.c_str());
  return ok;
}

FileHandle open_lock_file(const char* path) {
  clear_error();
  // Never written, and a link planted under its name is refused rather
  // than followed.
  HANDLE file = CreateFileW(
      system_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failed();
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    failed_with(ERROR_CANT_ACCESS_FILE);
    CloseHandle(file);
    return nullptr;
  }
  return stream_of(file, _O_RDWR | _O_BINARY, "r+b");
}
