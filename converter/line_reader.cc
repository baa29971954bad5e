// Line reader: the input's byte rules, applied while reading in large blocks.
#include "converter/line_reader.h"

#include <cstring>

#include "converter/byte_scan.h"
#include "converter/platform.h"
#include "converter/progress.h"
#include "converter/row_format.h"

namespace {

constexpr char END_OF_INPUT = 0x1A;

// CR bytes are dropped wherever they stand. The raw bytes must stay as they
// were (a rejected line is kept as it stood), so a line with a CR inside is
// squeezed into the second buffer.
FieldText without_cr(const LineReader* reader, char* begin, char* end) {
  const auto size = static_cast<size_t>(end - begin);
  if (std::memchr(begin, '\r', size) == nullptr) return {begin, end};
  char* out = reader->squeezed;
  for (const char* in = begin; in < end; ++in) {
    if (*in != '\r') *out++ = *in;
  }
  return {reader->squeezed, out};
}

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

// Looks at the input's first block: an input that is packed, or whose
// lines end in CR alone (a CR with bytes after it and no LF in a block:
// one line of a megabyte, or a file of an old system's line ends), is not
// read at all. A CR last may be one whose LF is not written yet.
void judge_first_block(LineReader* reader, const char* bytes, size_t size) {
  reader->compression = compression_of(bytes, size);
  const void* cr = std::memchr(bytes, '\r', size);
  reader->cr_alone = cr != nullptr &&
                     static_cast<const char*>(cr) + 1 < bytes + size &&
                     std::memchr(bytes, '\n', size) == nullptr;
  if (reader->compression != nullptr || reader->cr_alone) {
    reader->at_end = true;
    reader->tail = reader->head;
  }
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
    judge_first_block(reader, reader->buffer + reader->head,
                      reader->tail - reader->head);
  }
}

LineKind piece(LineReader* reader, Line* line, char* end, bool last) {
  line->raw = {reader->buffer + reader->head, end};
  line->last = last;
  reader->head = static_cast<size_t>(end - reader->buffer);
  reader->in_pieces = !last;
  return LINE_PIECE;
}

// Whether a line that has no LF at the end of the input is delivered: not
// when reading failed, nor when it may yet be finished by a later write.
bool takes_unfinished(const LineReader* reader) {
  return !reader->failed && (reader->stopped || !reader->hold_unfinished);
}

}  // namespace

void start_lines(LineReader* reader, std::FILE* stream, char* buffer,
                 char* squeezed, uint64_t start, bool hold_unfinished) {
  reader->stream = stream;
  reader->buffer = buffer;
  reader->squeezed = squeezed;
  reader->head = 0;
  reader->tail = 0;
  reader->base = start;
  reader->long_start = start;
  reader->hold_unfinished = hold_unfinished;
  reader->at_end = false;
  reader->stopped = false;
  reader->in_pieces = false;
  reader->abandoned = false;
  reader->failed = false;
  reader->error = 0;
  reader->compression = nullptr;
  reader->cr_alone = false;
  reader->progress = nullptr;
}

LineKind next_line(LineReader* reader, Line* line) {
  // The usual line has no CR but the one before its LF: one scan for the
  // first line break finds both.
  if (!reader->in_pieces) {
    char* start = reader->buffer + reader->head;
    const char* end = reader->buffer + reader->tail;
    const char* brk = find_line_break(start, end);
    size_t used = 0;
    if (brk < end && *brk == '\n') {
      used = 1;
    } else if (end - brk >= 2 && brk[1] == '\n') {
      used = 2;
    }
    if (used > 0) {
      reader->head += static_cast<size_t>(brk - start) + used;
      line->text = {start, brk};
      line->raw = {start, brk + used};
      return LINE_WHOLE;
    }
  }
  if (reader->abandoned) return LINE_END;
  for (;;) {
    char* start = reader->buffer + reader->head;
    char* end = reader->buffer + reader->tail;
    const auto available = static_cast<size_t>(end - start);
    auto* lf = static_cast<char*>(std::memchr(start, '\n', available));
    if (reader->in_pieces) {
      if (lf != nullptr) return piece(reader, line, lf + 1, true);
      if (reader->at_end) {
        if (takes_unfinished(reader)) return piece(reader, line, end, true);
        reader->abandoned = true;
        return LINE_END;
      }
      if (available > 0) return piece(reader, line, end, false);
    } else if (lf != nullptr) {
      reader->head += static_cast<size_t>(lf - start) + 1;
      line->text = without_cr(reader, start, lf);
      line->raw = {start, lf + 1};
      return LINE_WHOLE;
    } else if (reader->at_end) {
      if (available == 0 || !takes_unfinished(reader)) return LINE_END;
      reader->head = reader->tail;
      line->text = without_cr(reader, start, end);
      line->raw = {start, end};
      return LINE_WHOLE;
    } else if (available == READ_BUFFER_SIZE) {
      // The line fills the whole buffer: it goes out in pieces, never cut
      // into parts that would pass for records of their own.
      reader->long_start = reader->base + reader->head;
      return piece(reader, line, end, false);
    }
    refill(reader);
  }
}

uint64_t consumed_offset(const LineReader* reader) {
  return reader->in_pieces ? reader->long_start : reader->base + reader->head;
}
