// File closer: closes files a run is done with on a thread of its own.
#include "converter/file_closer.h"

#include <system_error>
#include <utility>

namespace {

// How many files may wait to be closed before a run hands over another.
constexpr size_t WAITING_LIMIT = 16;

// Closes the file, noting the first close that fails. Called without the
// closer's lock.
void close_file(FileCloser* closer, ClosingFile* file) {
  if (close_stream(&file->stream)) return;
  const int error = last_error();
  const std::lock_guard<std::mutex> noting(closer->mutex);
  if (!closer->failed) {
    closer->failed = true;
    closer->failed_path = file->path;
    closer->error = error;
  }
}

void close_waiting(FileCloser* closer) {
  std::unique_lock<std::mutex> lock(closer->mutex);
  for (;;) {
    closer->changed.wait(lock, [closer] {
      return !closer->waiting.empty() || closer->finishing;
    });
    if (closer->waiting.empty()) return;
    std::vector<ClosingFile> files = std::move(closer->waiting);
    closer->waiting.clear();
    closer->changed.notify_all();
    lock.unlock();
    for (ClosingFile& file : files) close_file(closer, &file);
    lock.lock();
  }
}

}  // namespace

FileCloser::~FileCloser() {
  std::string unclosed;
  int closing_error = 0;
  finish_closing(this, &unclosed, &closing_error);
}

void close_later(FileCloser* closer, FileHandle* stream, std::string path) {
  std::unique_lock<std::mutex> lock(closer->mutex);
  if (!closer->worker.joinable()) {
    closer->finishing = false;
    // A process at its limit of threads closes the file itself: the same
    // close, only not out of the run's way.
    try {
      closer->worker = std::thread(close_waiting, closer);
    } catch (const std::system_error&) {
      lock.unlock();
      ClosingFile file{std::move(*stream), std::move(path)};
      close_file(closer, &file);
      return;
    }
  }
  closer->changed.wait(
      lock, [closer] { return closer->waiting.size() < WAITING_LIMIT; });
  closer->waiting.push_back(ClosingFile{std::move(*stream), std::move(path)});
  closer->changed.notify_all();
}

bool finish_closing(FileCloser* closer, std::string* path, int* error) {
  {
    const std::lock_guard<std::mutex> lock(closer->mutex);
    closer->finishing = true;
  }
  closer->changed.notify_all();
  if (closer->worker.joinable()) closer->worker.join();
  const std::lock_guard<std::mutex> lock(closer->mutex);
  const bool closed = !closer->failed;
  if (!closed) {
    *path = closer->failed_path;
    *error = closer->error;
  }
  closer->failed = false;
  return closed;
}
