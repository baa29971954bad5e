// Line pass: what each line of the input becomes, one step shared by the
// conversion, which writes it, and by the recovery, which replays a run
// that was cut short to learn what it wrote. One step for both, so that
// what the recovery compares cannot drift from what the writers write.
#ifndef FERROW_CONVERTER_LINE_PASS_H
#define FERROW_CONVERTER_LINE_PASS_H

#include <cstdint>

#include "converter/line_reader.h"
#include "converter/profile.h"
#include "converter/raw_record.h"
#include "converter/row_format.h"

// The most bytes that the row of one line takes, with the most values a
// profile may copy.
constexpr size_t ROW_SIZE_LIMIT =
    row_size_limit(MAX_LINE_SIZE, MAX_VALUE_COUNT);

// Runs the lines that reader hands out through sink, which is told, in
// input order:
//   bool is_current_day(year, day_of_year): rows of that day need no check;
//   bool switch_day(year, day_of_year): the next rows are of that day;
//   bool add_row(record, raw): a row of the current day, and its line;
//   bool reject(reason, raw): a line that gives no row;
//   bool keep_piece(raw, first, last): a piece of a line too long to hold;
//   bool end(reader): the input ended (the reader says whether a line in
//     pieces was abandoned and whether reading failed).
// A false from the sink stops the pass. Returns the count of lines read,
// and whether the sink went on to the end.
template <typename Sink>
bool pass_lines(LineReader* reader, const ConverterProfile& profile, Sink* sink,
                uint64_t* lines_read) {
  // Counted here, not through the sink, so that the count stays in a
  // register on the path every line takes.
  uint64_t lines = 0;
  bool in_pieces = false;
  bool ok = true;
  Line line;
  for (;;) {
    const LineKind kind = next_line(reader, &line);
    if (kind == LINE_WHOLE) {
      ++lines;
      RawRecord record;
      RejectReason reason = REJECT_UNFINISHED;
      if (line.unfinished ||
          !parse_record(line.text.begin, line.text.end, profile.value_count,
                        &record, &reason)) {
        if (!sink->reject(reason, line.raw)) break;
        continue;
      }
      // A record of the current day was accepted with that day's first.
      if (!sink->is_current_day(record.year, record.day_of_year)) {
        if (!check_date(record, &reason)) {
          if (!sink->reject(reason, line.raw)) break;
          continue;
        }
        if (!sink->switch_day(record.year, record.day_of_year)) break;
      }
      if (!sink->add_row(record, line.raw)) break;
    } else if (kind == LINE_PIECE) {
      const bool first = !in_pieces;
      in_pieces = !line.last;
      if (!sink->keep_piece(line.raw, first, line.last)) break;
      if (line.last) ++lines;
    } else {
      ok = sink->end(*reader);
      break;
    }
  }
  *lines_read = lines;
  return ok;
}

#endif
