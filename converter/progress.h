// Progress: one line on a terminal that shows how far a long run has got,
// redrawn in place a few times a second and cleared when the run is done.
#ifndef FERROW_CONVERTER_PROGRESS_H
#define FERROW_CONVERTER_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

enum ProgressMode {
  PROGRESS_AUTO,    // shown when standard error is a terminal
  PROGRESS_ALWAYS,  // --progress
  PROGRESS_NEVER,   // --no-progress
};

// The size of an input that has none known: standard input, a pipe.
constexpr uint64_t UNKNOWN_SIZE = UINT64_MAX;

// What the line says: bytes done of total (or UNKNOWN_SIZE), and the bytes
// this run read in the seconds it has been reading them, for the rate.
struct ProgressFigures {
  std::string name;
  uint64_t done;
  uint64_t total;
  uint64_t read;
  double seconds;
};

// The line, in at most columns columns (UTF-8 characters): the name loses
// its beginning first, so that the file's own name stays in view.
//   "in.raw: 1.2 GiB of 4.0 GiB (30%), 85.3 MiB/s, 0:33 left"
//   "(standard input): 512.0 MiB, 85.3 MiB/s"
std::string progress_line(const ProgressFigures& figures, size_t columns);

using ProgressClock = std::chrono::steady_clock;

struct Progress {
  std::FILE* out = nullptr;  // null: not shown
  ProgressClock::time_point run_start;
  ProgressClock::time_point item_start;
  ProgressClock::time_point next_draw;
  ProgressFigures figures{};
  size_t drawn = 0;  // columns the line on the terminal takes
};

// Decides whether the run shows progress on out (standard error), and
// starts its clock: nothing is drawn before the run has lasted a second.
void start_progress(Progress* progress, ProgressMode mode, std::FILE* out);

// The next input, done bytes into its total.
void begin_progress(Progress* progress, const std::string& name, uint64_t done,
                    uint64_t total);

// Redraws the line when it is due; bytes more have been read.
void redraw_progress(Progress* progress, uint64_t bytes);

inline void add_progress(Progress* progress, uint64_t bytes) {
  if (progress != nullptr && progress->out != nullptr) {
    redraw_progress(progress, bytes);
  }
}

// Takes the line off the terminal, before a message or at the end.
void clear_progress(Progress* progress);

#endif
