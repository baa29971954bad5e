// File closer: closes, on a thread of its own, files a run is done with and
// whose close it need not wait for. A daily file that a merge renamed its
// new file over is freed when its last handle closes; on a file system that
// discards freed blocks that costs milliseconds a day, as long as writing
// the day anew.
#ifndef FERROW_CONVERTER_FILE_CLOSER_H
#define FERROW_CONVERTER_FILE_CLOSER_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/platform.h"

struct ClosingFile {
  FileHandle stream;
  std::string path;  // for the message when the close fails
};

struct FileCloser {
  std::mutex mutex;
  std::condition_variable changed;  // files handed over, taken, or the end
  std::vector<ClosingFile> waiting;
  bool finishing = false;
  bool failed = false;  // a close failed: the first one's path and error
  std::string failed_path;
  int error = 0;
  std::thread worker;  // started with the first file handed over

  FileCloser() = default;
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  // A run that ends early still lets every file close before it goes on.
  ~FileCloser();
};

// Hands the stream over to be closed; it is left empty. Waits while many
// are waiting already: each still holds a file handle. Where no thread
// can be started, closes it at once.
void close_later(FileCloser* closer, FileHandle* stream, std::string path);

// Waits until every file handed over is closed. False, with the path and
// the error of the first close that failed.
bool finish_closing(FileCloser* closer, std::string* path, int* error);

#endif
