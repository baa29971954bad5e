// Day figures: how complete one daily file is, read back from its lines.
#ifndef FERROW_CONVERTER_DAY_FIGURES_H
#define FERROW_CONVERTER_DAY_FIGURES_H

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "converter/day_rows.h"
#include "converter/value_figures.h"

constexpr int64_t SECONDS_PER_DAY = 86400;

// Where a day's gaps lie, a quarter of an hour at a time: a picture of a
// day needs no finer mark, and the figures of a year stay small.
constexpr int64_t GAP_BIN_SECONDS = 900;
constexpr int GAP_BINS = 96;

// What a day's lines hold, before an interval is chosen for it.
struct DayCount {
  uint64_t rows = 0;          // rows of the day, repeats included
  int64_t first = 0;          // earliest time of day among them
  int64_t last = 0;           // latest
  int64_t own_interval = 0;   // the interval it was logged at; 0: none
  bool wanders = false;       // its seconds wander within slots of it
  uint64_t repeated = 0;      // rows the same, byte for byte, as one before
  uint64_t conflicting = 0;   // other rows at a timestamp one before holds
  uint64_t out_of_order = 0;  // rows earlier than the row before them
  uint64_t other_lines = 0;   // neither the header nor a row of the day
  // Its distinct times within the day, [00:00:00, 24:00:00), ascending.
  std::vector<int64_t> times;
  // When values are read: the values of the row first at each of them.
  DayValues values;
};

// The figures that follow from the interval the day is taken at.
struct DayFigures {
  int64_t interval = 0;            // 0: none known
  int64_t expected_rows = 0;       // whole intervals in a day
  int64_t available_permille = 0;  // distinct times of the expected, capped
  uint64_t gaps = 0;
  int64_t longest_gap = 0;         // seconds; 0 when there is no gap
  int64_t longest_gap_from = 0;    // the time it starts at
  std::bitset<GAP_BINS> gap_bins;  // the quarters of an hour a gap touches
};

// The working memory of counting a day, kept from day to day: a day's
// worth of times is large enough that allocating it anew each day, and
// having the pages handed back and faulted in again, costs more than
// reading the day.
struct DayCounting {
  DayFileLines lines;
  std::vector<int64_t> again;  // times of rows not after every row before
  std::vector<int64_t> steps;
  // The columns' limits, when the values are read as well; null: only the
  // times are.
  const std::vector<ColumnLimits>* limits = nullptr;
  ChartFrame frame;  // where the day's values lie on the charts, if drawn
};

// Counts the day file open in stream, from its start, up to limit bytes;
// bytes is set to the bytes read.
// False, with the error, when the reading stopped. Lines are what
// kind_of_line says. Times are the time of day a row's hour, minute and
// second give, as they stand: 23:75:00 is 24:15:00, after the day, and
// -00:00:05 before it. The day's own interval is the most common step
// between its distinct times, when they lie at exact steps of it (see
// at_exact_steps); otherwise, for a logger whose seconds wander within each
// slot, it is slot_interval's. Availability and gaps are taken over the
// times in the day. count->times's memory is reused.
//
// With counting->limits, each time of the day's first row there has its
// values added to count->values, in time order: as the rows come when they
// come in order, else from a second pass that puts them in order.
//
// Only rows at a time that a row before them already holds can repeat or
// conflict; they are compared in a second pass over the same bytes, which
// keeps only rows at those times. A day's memory is then its times, not
// its text, unless the whole day is there twice.
bool count_day_file(std::FILE* stream, uint64_t limit, const DayLayout& layout,
                    DayCounting* counting, DayCount* count, uint64_t* bytes,
                    int* error);

// The figures at interval (seconds, 0 when unknown). For a day logged at
// exact steps, a gap is a span longer than one and a half
// intervals without a row: between two times of the day, from midnight to
// the first, or from the last to the next midnight; the times held count
// as available. For one whose seconds wander, the day is cut into slots of
// the interval from
// midnight: a slot that holds a row is available, one that holds none is
// missing, and a run of missing slots is a gap, from the first's start to
// the last's end. Availability is rounded down to a tenth of a percent, so
// that 100.0 means every expected time or slot is there.
DayFigures figure_day(const DayCount& count, int64_t interval);

// True when more than half of the times (ascending) share one remainder of
// interval: a logger that writes at exact steps, missing some and with a
// few strays. A logger whose seconds wander within each slot spreads them.
bool at_exact_steps(const std::vector<int64_t>& times, int64_t interval);

// The interval of times (ascending, within the day) whose seconds wander
// within each slot: the longest that divides a day into slots, is at most
// one and a half times the median step, and puts two times into one slot
// for at most one time in a hundred. steps holds the steps between the
// times; it is reordered.
int64_t slot_interval(const std::vector<int64_t>& times,
                      std::vector<int64_t>* steps);

// The most common of the steps counted, ties going to the smaller; 0 when
// steps is empty. steps is sorted in place.
int64_t most_common(std::vector<int64_t>* steps);

#endif
