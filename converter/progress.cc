// Progress: one line on a terminal that shows how far a long run has got.
#include "converter/progress.h"

#include <cmath>

#include "converter/platform.h"

namespace {

// The first line waits this long, so that a short run shows nothing; then
// the line is redrawn at most this often.
constexpr auto FIRST_DRAW = std::chrono::seconds(1);
constexpr auto REDRAW = std::chrono::milliseconds(250);

// Where a terminal's width is not known.
constexpr size_t DEFAULT_COLUMNS = 80;

std::string size_text(double bytes) {
  static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
    return text;
  }
  size_t unit = 0;
  bytes /= 1024;
  // Rounded as printed, so that 1023.97 KiB shows as 1.0 MiB.
  while (bytes >= 1023.95 && unit + 1 < sizeof UNITS / sizeof UNITS[0]) {
    bytes /= 1024;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%.1f %s", bytes, UNITS[unit]);
  return text;
}

std::string time_text(double seconds) {
  const auto whole = static_cast<uint64_t>(std::ceil(seconds));
  char text[40];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(whole / 3600),
                  static_cast<unsigned long long>(whole / 60 % 60),
                  static_cast<unsigned long long>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu",
                  static_cast<unsigned long long>(whole / 60),
                  static_cast<unsigned long long>(whole % 60));
  }
  return text;
}

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Characters, not bytes: a name beyond ASCII takes fewer columns than bytes.
size_t columns_of(const std::string& text) {
  size_t columns = 0;
  for (const char byte : text) columns += is_continuation(byte) ? 0U : 1U;
  return columns;
}

// The last columns characters of text.
std::string last_columns(const std::string& text, size_t columns) {
  size_t start = text.size();
  for (size_t kept = 0; start > 0 && kept < columns;) {
    --start;
    if (!is_continuation(text[start])) ++kept;
  }
  return text.substr(start);
}

// The first columns characters of text.
std::string first_columns(const std::string& text, size_t columns) {
  size_t end = 0;
  for (size_t kept = 0; end < text.size(); ++end) {
    if (!is_continuation(text[end]) && kept++ == columns) break;
  }
  return text.substr(0, end);
}

}  // namespace

std::string progress_line(const ProgressFigures& figures, size_t columns) {
  std::string tail = ": " + size_text(static_cast<double>(figures.done));
  double rate = 0;
  if (figures.seconds > 0)
    rate = static_cast<double>(figures.read) / figures.seconds;
  if (figures.total != UNKNOWN_SIZE) {
    const uint64_t percent =
        figures.total == 0 || figures.done >= figures.total
            ? 100
            : static_cast<uint64_t>(static_cast<double>(figures.done) * 100 /
                                    static_cast<double>(figures.total));
    tail += " of " + size_text(static_cast<double>(figures.total)) + " (" +
            std::to_string(percent) + "%)";
  }
  if (rate > 0) tail += ", " + size_text(rate) + "/s";
  if (figures.total != UNKNOWN_SIZE && figures.done < figures.total &&
      rate > 0) {
    tail +=
        ", " +
        time_text(static_cast<double>(figures.total - figures.done) / rate) +
        " left";
  }
  const size_t name_columns = columns_of(figures.name);
  const size_t tail_columns = columns_of(tail);
  if (name_columns + tail_columns <= columns) return figures.name + tail;
  // "..." and at least a few characters of the name, or the line cut short.
  const size_t ellipsis = 3;
  if (tail_columns + ellipsis + 4 <= columns) {
    return "..." +
           last_columns(figures.name, columns - tail_columns - ellipsis) + tail;
  }
  return first_columns(figures.name + tail, columns);
}

void start_progress(Progress* progress, ProgressMode mode, std::FILE* out) {
  const bool shown =
      mode == PROGRESS_ALWAYS || (mode == PROGRESS_AUTO && is_terminal(out));
  progress->out = shown ? out : nullptr;
  progress->run_start = ProgressClock::now();
  progress->next_draw = progress->run_start + FIRST_DRAW;
  progress->drawn = 0;
}

void begin_progress(Progress* progress, const std::string& name, uint64_t done,
                    uint64_t total) {
  progress->figures = ProgressFigures{name, done, total, 0, 0};
  progress->item_start = ProgressClock::now();
}

void redraw_progress(Progress* progress, uint64_t bytes) {
  ProgressFigures& figures = progress->figures;
  figures.done += bytes;
  figures.read += bytes;
  const ProgressClock::time_point now = ProgressClock::now();
  if (now < progress->next_draw) return;
  progress->next_draw = now + REDRAW;
  figures.seconds =
      std::chrono::duration<double>(now - progress->item_start).count();
  size_t columns = terminal_columns(progress->out);
  if (columns == 0) columns = DEFAULT_COLUMNS;
  // The last column is left free: a line that fills it makes some
  // terminals wrap, and the next redraw would start a line too low.
  std::string text = "\r" + progress_line(figures, columns - 1);
  const size_t width = columns_of(text) - 1;
  if (width < progress->drawn) text.append(progress->drawn - width, ' ');
  progress->drawn = width;
  // One write, so the line never shows half drawn.
  std::fwrite(text.data(), 1, text.size(), progress->out);
  std::fflush(progress->out);
}

void clear_progress(Progress* progress) {
  if (progress->out == nullptr || progress->drawn == 0) return;
  const std::string text = "\r" + std::string(progress->drawn, ' ') + "\r";
  std::fwrite(text.data(), 1, text.size(), progress->out);
  std::fflush(progress->out);
  progress->drawn = 0;
}
