// Line reader: the input's byte rules, applied while reading in large blocks.
#include "converter/line_reader.h"

#include <cstring>

#include "converter/byte_scan.h"
#include "converter/platform.h"
#include "converter/progress.h"
#include "converter/row_format.h"

namespace {

constexpr char END_OF_INPUT = 0x1A;

// The compression that the first bytes of an input mark it as packed
// with, or null. Each mark is a few bytes no record line can begin with.
const char* compression_of(const char* bytes, size_t size) {
  struct Magic {
    const char* name;
    const char* bytes;
    size_t size;
    bool digit_after;  // then a digit 1 to 9: bzip2's block size
  };
  static const Magic MAGICS[] = {{"gzip", "\x1F\x8B", 2, false},
                                 {"bzip2", "BZh", 3, true},
                                 {"xz",
                                  "\xFD"
                                  "7zXZ\x00",
                                  6, false},
                                 {"zstd", "\x28\xB5\x2F\xFD", 4, false}};
  for (const Magic& magic : MAGICS) {
    if (size >= magic.size &&
        std::memcmp(bytes, magic.bytes, magic.size) == 0 &&
        (!magic.digit_after || (size > magic.size && bytes[magic.size] >= '1' &&
                                bytes[magic.size] <= '9'))) {
      return magic.name;
    }
  }
  return nullptr;
}

// Moves the undelivered bytes to the front and reads after them.
void refill(LineReader* reader) {
  const size_t pending = reader->tail - reader->head;
  if (reader->head > 0 && pending > 0) {
    std::memmove(reader->buffer, reader->buffer + reader->head, pending);
  }
  reader->base += reader->head;
  reader->head = 0;
  reader->tail = pending;

  char* fresh = reader->buffer + pending;
  const size_t wanted = READ_BUFFER_SIZE - pending;
  clear_error();
  const size_t got = std::fread(fresh, 1, wanted, reader->stream);
  add_progress(reader->progress, got);
  if (got < wanted) {
    reader->at_end = true;
    if (std::ferror(reader->stream)) {
      reader->failed = true;
      reader->error = last_error();
    }
  }
  // A byte-order mark that an editor put before the first line is the
  // text's encoding, not part of its first record.
  const bool first = reader->base == 0 && pending == 0;
  if (first && begins_with_mark(fresh, fresh + got)) {
    reader->head = BYTE_ORDER_MARK_SIZE;
  }
  const auto* stop = static_cast<char*>(std::memchr(fresh, END_OF_INPUT, got));
  if (stop != nullptr) {
    reader->at_end = true;
    reader->stopped = true;
    reader->tail += static_cast<size_t>(stop - fresh);
  } else {
    reader->tail += got;
  }
  if (first) {
    reader->compression = compression_of(reader->buffer + reader->head,
                                         reader->tail - reader->head);
    if (reader->compression != nullptr) {
      reader->at_end = true;
      reader->tail = reader->head;
    }
  }
}

LineKind piece(LineReader* reader, Line* line, char* end, bool last) {
  line->raw = {reader->buffer + reader->head, end};
  line->last = last;
  reader->head = static_cast<size_t>(end - reader->buffer);
  reader->in_pieces = !last;
  return LINE_PIECE;
}

// Whether a line that no line break ends is delivered at the end of the
// input: not when reading failed, nor when it may yet be finished by a
// later write.
bool takes_unfinished(const LineReader* reader) {
  return !reader->failed &&
         (reader->stopped || reader->unfinished != HOLD_UNFINISHED);
}

// The size of the line break at brk, below end, or 0 while it cannot be
// told: a CR last in the bytes read may be the first half of a CR LF.
size_t break_size(const LineReader* reader, const char* brk, const char* end) {
  if (*brk == '\n') return 1;
  if (end - brk >= 2) return brk[1] == '\n' ? 2 : 1;
  return reader->at_end && takes_unfinished(reader) ? 1 : 0;
}

}  // namespace

void start_lines(LineReader* reader, std::FILE* stream, char* buffer,
                 uint64_t start, UnfinishedLine rule) {
  reader->stream = stream;
  reader->buffer = buffer;
  reader->head = 0;
  reader->tail = 0;
  reader->base = start;
  reader->long_start = start;
  reader->unfinished = rule;
  reader->at_end = false;
  reader->stopped = false;
  reader->in_pieces = false;
  reader->abandoned = false;
  reader->failed = false;
  reader->error = 0;
  reader->compression = nullptr;
  reader->progress = nullptr;
}

LineKind next_line(LineReader* reader, Line* line) {
  if (reader->abandoned) return LINE_END;
  for (;;) {
    char* start = reader->buffer + reader->head;
    char* end = reader->buffer + reader->tail;
    // One scan for the first LF or CR finds the line's end, whichever of
    // the three it is.
    char* brk = start + (find_line_break(start, end) - start);
    const size_t used = brk < end ? break_size(reader, brk, end) : 0;
    if (used > 0) {
      char* after = brk + used;
      if (reader->in_pieces) return piece(reader, line, after, true);
      reader->head = static_cast<size_t>(after - reader->buffer);
      line->text = {start, brk};
      line->raw = {start, after};
      line->unfinished = false;
      return LINE_WHOLE;
    }
    // No line break that can be told: brk is the end, or a CR last.
    if (reader->at_end) {
      if (reader->in_pieces) {
        if (takes_unfinished(reader)) return piece(reader, line, end, true);
        reader->abandoned = true;
        return LINE_END;
      }
      if (start == end || !takes_unfinished(reader)) return LINE_END;
      reader->head = reader->tail;
      line->text = {start, end};
      line->raw = {start, end};
      line->unfinished =
          reader->unfinished == MARK_UNFINISHED && !reader->stopped;
      return LINE_WHOLE;
    }
    if (reader->in_pieces) {
      if (brk > start) return piece(reader, line, brk, false);
    } else if (end - start == static_cast<ptrdiff_t>(READ_BUFFER_SIZE)) {
      // The line fills the whole buffer: it goes out in pieces, never cut
      // into parts that would pass for records of their own.
      reader->long_start = reader->base + reader->head;
      return piece(reader, line, brk, false);
    }
    refill(reader);
  }
}

uint64_t consumed_offset(const LineReader* reader) {
  return reader->in_pieces ? reader->long_start : reader->base + reader->head;
}
