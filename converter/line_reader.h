// Line reader: the input's byte rules, applied while reading in large blocks.
#ifndef FERROW_CONVERTER_LINE_READER_H
#define FERROW_CONVERTER_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "converter/field_cursor.h"

struct Progress;

// Bytes read from the input at a time. A line of this many bytes or more
// (its LF not counted) cannot be held; it is handed out in pieces.
constexpr size_t READ_BUFFER_SIZE = size_t{1} << 20;

// The longest line that is delivered as a record.
constexpr size_t MAX_LINE_SIZE = READ_BUFFER_SIZE - 1;

// What becomes of an input's last line when no line break ends it (and no
// 0x1A cuts it off).
enum UnfinishedLine {
  TAKE_UNFINISHED,  // delivered as any other line
  MARK_UNFINISHED,  // delivered with unfinished set: a transfer cut short
                    // leaves it, and its row would be a part of the real one
  HOLD_UNFINISHED,  // not delivered: it may still be being written
};

struct LineReader {
  std::FILE* stream;
  char* buffer;         // READ_BUFFER_SIZE bytes, owned by the caller
  size_t head;          // first byte not yet delivered
  size_t tail;          // one past the last byte read
  uint64_t base;        // the input offset of buffer[0]
  uint64_t long_start;  // the input offset where the line in pieces began
  UnfinishedLine unfinished;
  bool at_end;     // nothing more will be read: end of file, 0x1A or error
  bool stopped;    // the input ended at a 0x1A byte
  bool in_pieces;  // inside a line too long to hold, looking for its LF
  bool abandoned;  // the line in pieces did not end: its pieces are void
  bool failed;     // reading failed; errno was saved in error
  int error;
  // The input is no record file, as its first block shows: the name of the
  // compression it is packed with, or null.
  const char* compression;
  Progress* progress;  // told of each block read; null: nothing to tell
};

enum LineKind {
  LINE_END,    // no more lines
  LINE_WHOLE,  // a line that fits: text and raw are set
  LINE_PIECE,  // part of a line too long to hold: raw is set
};

struct Line {
  FieldText text;   // LINE_WHOLE: the line without its line break
  FieldText raw;    // the bytes as they stood, line break included
  bool last;        // LINE_PIECE: the long line ends with this piece
  bool unfinished;  // LINE_WHOLE: the input's last line, without a line
                    // break, under MARK_UNFINISHED
};

// Prepares to read stream, positioned at input offset start, through
// buffer. The rule says what becomes of a last line without a line break;
// under HOLD_UNFINISHED a CR last in the input is not one yet either, as
// its LF may follow. No progress is told until the caller sets it.
void start_lines(LineReader* reader, std::FILE* stream, char* buffer,
                 uint64_t start, UnfinishedLine rule);

// Delivers the next line or piece; its bytes stay valid until the next
// call. A line ends at LF, at CR LF, or at a CR that no LF follows (the
// line ends of old systems). An input that begins as a compressed file
// does delivers no line, with compression set. LINE_END at the end of the
// input: the end of the file, the first 0x1A byte, or a read error (failed
// set). A line cut short by a read error or held back is not delivered;
// if it was a line in pieces, abandoned is set and the pieces handed out
// must be taken back.
LineKind next_line(LineReader* reader, Line* line);

// The input offset up to which every line has been delivered whole.
uint64_t consumed_offset(const LineReader* reader);

#endif
