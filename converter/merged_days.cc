// Merged days: what a merge knows of one open day's file, how it finds a
// row there, and how it writes the day anew when it closes.
#include "converter/merged_days.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "converter/held_file.h"

namespace {

// How many of the file's rows a row given may pass over to find its own
// while the file's lines are not read: a few, so that a row the input lacks
// (a damaged line stood for it) or two rows at one time that the input gave
// in another order do not cost reading all the day's lines.
constexpr int PASS_LIMIT = 4;

// How many of the rows waiting to be written a row given again is looked
// for among, from the last back, before every row appended since the merge
// last read is read into it. A damaged line that lost its seconds repeats
// a time of the last minute, 60 rows back at one a second: it is settled
// in memory. Rows of a download given twice are read once, not looked for
// row by row.
constexpr int LOOK_BACK_LIMIT = 64;

// Reads size bytes of the file from offset on, all written before. The
// stream is left at written, ready for the next write.
bool read_back(std::FILE* stream, int64_t written, int64_t offset, size_t size,
               char* text, int* error) {
  if (size != 0 &&
      (!seek_to(stream, offset) || std::fread(text, 1, size, stream) != size ||
       !seek_to(stream, written))) {
    *error = last_error();
    return false;
  }
  return true;
}

// Reads the file from offset to written into text, whose memory is reused.
// Memory too small is dropped before the new is taken: copying the old
// bytes into it would cost as much as the read. The new has room to spare,
// as days of one input differ by a few rows, and each new block of memory
// costs a fault per page as it is first filled.
bool read_rest(std::FILE* stream, int64_t written, int64_t offset,
               std::string* text, int* error) {
  const auto size = static_cast<size_t>(written - offset);
  if (text->capacity() < size) {
    std::string().swap(*text);
    text->reserve(size + size / 16);
  }
  text->resize(size);
  return text->empty() ||
         read_back(stream, written, offset, text->size(), &(*text)[0], error);
}

// Reads the file's lines, which load_merged_day left unread: a file out of
// order or holding lines that are not rows is held from here on.
void read_lines_now(MergedDay* day) {
  if (!day->unread) return;
  day->unread = false;
  DayMerge* merge = day->merge.get();
  load_day(merge, std::move(merge->text), day->layout);
  day->held = !merge->in_order || !merge->foreign.empty();
  // Rows appended after the file's own were all matched stay the last.
  day->last_time = std::max(day->last_time, last_row_time(*merge));
}

// True when a row comes after the last of the file's rows passed so far.
bool after_last(const MergedDay& day, int64_t time, const char* row,
                size_t size) {
  if (time != day.last_time) return time > day.last_time;
  const DayLine& last = day.last_passed;
  return comes_before(last.time,
                      std::string_view(bytes_of(*day.merge, last), last.size),
                      time, std::string_view(row, size));
}

// True when the row is one of the file's rows passed over, not given.
bool was_passed(const MergedDay& day, int64_t time, const char* row,
                size_t size) {
  const std::vector<DayLine>& passed = day.passed;
  auto at = std::lower_bound(
      passed.begin(), passed.end(), time,
      [](const DayLine& line, int64_t value) { return line.time < value; });
  for (; at != passed.end() && at->time == time; ++at) {
    if (same_bytes(bytes_of(*day.merge, *at), at->size, row, size)) {
      return true;
    }
  }
  return false;
}

// True when a row of the file, at offset, and the row passed before it
// are at one time and one is a part of the other: then the day is read,
// and the part goes.
bool follows_part(const MergedDay& day, size_t offset, size_t size,
                  int64_t time) {
  return day.last_passed.size != 0 &&
         are_parts(*day.merge, day.last_passed,
                   DayLine{time, offset, static_cast<uint32_t>(size), 0});
}

void pass_line(MergedDay* day, const DayLine& line) {
  day->matched += line.size;
  day->last_time = line.time;
  day->last_passed = line;
}

// True when the row is the file's next row after those passed so far, or
// one passed over, found in the file's bytes as read.
bool found_unread(MergedDay* day, const char* row, size_t size, int64_t time) {
  if (!after_last(*day, time, row, size)) {
    return was_passed(*day, time, row, size);
  }
  const std::string& text = day->merge->text;
  const char* const file_end = text.data() + day->merge->file_size;
  for (int skipped = 0;; ++skipped) {
    const char* const line = text.data() + day->matched;
    if (static_cast<size_t>(file_end - line) >= size &&
        std::memcmp(line, row, size) == 0) {
      if (follows_part(*day, day->matched, size, time)) return false;
      pass_line(day,
                DayLine{time, day->matched, static_cast<uint32_t>(size), 0});
      return true;
    }
    if (skipped == PASS_LIMIT) return false;
    // The file's next line must be a row that comes after the last one
    // passed and before the row given.
    const void* found =
        std::memchr(line, '\n', static_cast<size_t>(file_end - line));
    if (found == nullptr) return false;
    const char* const next = static_cast<const char*>(found) + 1;
    DayLine held{0, day->matched, static_cast<uint32_t>(next - line), 0};
    // A row ending in LF alone is never given so: the lines are read.
    if (row_end(line, next, day->layout, &held.time, &held.stamp) != next ||
        next[-2] != '\r' || !after_last(*day, held.time, line, held.size) ||
        !comes_before(held.time, std::string_view(line, held.size), time,
                      std::string_view(row, size)) ||
        follows_part(*day, held.offset, held.size, held.time)) {
      return false;
    }
    day->passed.push_back(held);
    pass_line(day, held);
  }
}

// What the last few rows waiting make of a row that comes after every row
// the merge holds. Rows the fast path appended rise in time, so at most
// one is at the row's time, and the first met from the end at or before it
// settles the row. False when none does: the rows before them, or a line
// that is no row (the header of a file that was empty), must be read.
bool look_back(const MergedDay& day, const DayBytes& bytes, const char* row,
               size_t size, int64_t time, MergeOutcome* outcome) {
  const auto read = static_cast<int64_t>(day.merge->file_size);
  const char* const begin =
      bytes.waiting + std::max<int64_t>(read - bytes.written, 0);
  const char* end = bytes.waiting + bytes.waiting_size;
  for (int looked = 0; looked < LOOK_BACK_LIMIT && end != begin; ++looked) {
    const char* line = end - 1;  // its LF
    while (line != begin && line[-1] != '\n') --line;
    int64_t line_time = 0;
    uint32_t stamp = 0;
    if (row_end(line, end, day.layout, &line_time, &stamp) != end) return false;
    if (line_time <= time) {
      const auto line_size = static_cast<size_t>(end - line);
      *outcome = line_time == time ? compare_row(line, line_size, row, size)
                                   : ROW_ADDED;
      return true;
    }
    end = line;
  }
  return false;
}

}  // namespace

bool load_merged_day(MergedDay* day, std::FILE* stream, int64_t written,
                     std::unique_ptr<DayMerge>* spare, const DayLayout& layout,
                     int* error) {
  if (day->merge == nullptr) day->merge = std::move(*spare);
  if (day->merge == nullptr) day->merge = std::make_unique<DayMerge>();
  std::string text = std::move(day->merge->text);
  if (!read_rest(stream, written, 0, &text, error)) return false;
  day->layout = layout;
  const std::string header = header_text(layout);
  day->unread = text.size() > header.size() && text.back() == '\n' &&
                text.compare(0, header.size(), header) == 0;
  day->matched = header.size();
  day->last_passed = {};
  day->last_time = INT64_MIN;
  day->passed.clear();
  day->held = false;
  if (day->unread) {
    day->merge->text = std::move(text);
    day->merge->file_size = day->merge->text.size();
    return true;
  }
  load_day(day->merge.get(), std::move(text), layout);
  day->held = !day->merge->in_order || !day->merge->foreign.empty();
  day->last_time = last_row_time(*day->merge);
  return true;
}

bool matches_next(MergedDay* day, const char* row, size_t size, int64_t time) {
  if (!day->unread) return false;
  if (found_unread(day, row, size, time)) return true;
  read_lines_now(day);
  return false;
}

bool look_up_row(MergedDay* day, const DayBytes& bytes, const char* row,
                 size_t size, int64_t time, MergeOutcome* outcome, int* error) {
  read_lines_now(day);
  // Rows appended since the merge last read all come after its last row.
  if (time > last_row_time(*day->merge)) {
    if (look_back(*day, bytes, row, size, time, outcome)) return true;
    if (!catch_up_day(day, bytes, error)) return false;
  }
  *outcome = find_row(day->merge.get(), row, size, time);
  return true;
}

bool catch_up_day(MergedDay* day, const DayBytes& bytes, int* error) {
  read_lines_now(day);
  DayMerge* merge = day->merge.get();
  const auto read = static_cast<int64_t>(merge->file_size);
  if (read < bytes.written) {
    std::string more;
    if (!read_rest(bytes.stream, bytes.written, read, &more, error)) {
      return false;
    }
    extend_day(merge, more.data(), more.size(), day->layout);
  }
  // The rows waiting follow the file's bytes, and are whole rows too; the
  // merge may have read some of them while they waited.
  const auto waiting_read =
      static_cast<size_t>(std::max<int64_t>(read - bytes.written, 0));
  if (waiting_read < bytes.waiting_size) {
    extend_day(merge, bytes.waiting + waiting_read,
               bytes.waiting_size - waiting_read, day->layout);
  }
  return true;
}

MergeOutcome hold_row(MergedDay* day, const char* row, size_t size,
                      int64_t time) {
  read_lines_now(day);
  day->held = true;
  return offer_row(day->merge.get(), row, size, time);
}

size_t held_bytes(const MergedDay& day) {
  return day.merge == nullptr ? 0 : day.merge->text.size();
}

bool needs_writing(MergedDay* day) {
  if (day->merge == nullptr) return false;
  if (day->matched != day->merge->file_size) read_lines_now(day);
  return day->held && needs_rewrite(*day->merge);
}

bool rewrite_day_file(const MergedDay& day, const char* path,
                      const DayLayout& layout, bool durable, FileHandle* stream,
                      std::string* folder, size_t* parts, int* error) {
  TextPieces text;
  *parts = merged_text(*day.merge, layout, &text);
  return replace_held_file(path, text, durable, stream, folder, error);
}

void release_merged_day(MergedDay* day, std::unique_ptr<DayMerge>* spare) {
  if (day->merge != nullptr) *spare = std::move(day->merge);
  day->passed.clear();
  day->held = false;
}
