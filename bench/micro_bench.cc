// Micro-benchmarks of the per-record work: cutting fields, reading the
// leading integers and formatting a row, on a typical one-second record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "converter/daily_file.h"
#include "converter/field_cursor.h"
#include "converter/raw_record.h"
#include "converter/row_format.h"
#include "profiles/ferrow.h"

namespace {

// Four leading integers, then the values: "2016" starts at offset 3 and "-7", the first value, at
// offset 16.
const std::string LINE =
    "17,2016,60,1342,-7,21.53,101.325,22.10,45.0,1438.348,704.500,2479.937,"
    "356.303,536.064,1042.140,12.6,13.0";

void BM_ParseRecord(benchmark::State& state) {
  RawRecord record;
  RejectReason reason;
  for (auto _ : state) {
    // Passing both the result and the record to DoNotOptimize keeps the compiler from dropping a
    // parse whose output is never used.
    benchmark::DoNotOptimize(parse_record(
        LINE.data(), LINE.data() + LINE.size(), 11, &record, &reason));
    benchmark::DoNotOptimize(record);
  }
  // Counting the line's bytes on each iteration lets the benchmark report throughput as bytes per
  // second.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(LINE.size()));
}
BENCHMARK(BM_ParseRecord);

void BM_TakeValueFields(benchmark::State& state) {
  // Offset 16 skips "17,2016,60,1342,", so the scan covers only the value fields.
  const char* values = LINE.data() + 16;
  for (auto _ : state) {
    // The cursor is started again on each iteration, so every pass scans from the first value.
    FieldCursor cursor;
    start_fields(&cursor, values, LINE.data() + LINE.size());
    FieldText span;
    benchmark::DoNotOptimize(take_fields(&cursor, ',', 11, &span));
    benchmark::DoNotOptimize(span);
  }
}
BENCHMARK(BM_TakeValueFields);

void BM_ReadInteger(benchmark::State& state) {
  // Offset 3 and four bytes cover exactly "2016".
  const char* year = LINE.data() + 3;
  int32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_integer(year, year + 4, &value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadInteger);

void BM_FormatTime(benchmark::State& state) {
  char text[TIME_TEXT_MAX];
  int32_t second = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_time(text, 13, 42, second));
    // Cycling through 0 to 59 changes the text on each pass while keeping the second in range.
    second = (second + 1) % 60;
  }
}
BENCHMARK(BM_FormatTime);

// A row into the collecting buffer; the buffer is emptied before it would
// need writing, so no file is touched.
void BM_WriteRow(benchmark::State& state) {
  RunReport report;
  DailyFiles files{};
  start_daily_files(
      &files,
      DailySetup{&FERROW_PROFILE, "", false, {}, nullptr, false, &report});
  DayFile& day = files.days[0];
  // The day is named for year 2016, day 60, the same as the record's second and third fields.
  name_day(2016, 60, FERROW_PROFILE.serial_text, &day.names);
  files.current = &day;
  RawRecord record;
  RejectReason reason;
  // The line is parsed once, outside the loop, so only write_row is timed.
  parse_record(LINE.data(), LINE.data() + LINE.size(), 11, &record, &reason);
  for (auto _ : state) {
    if (files.size > DAILY_BUFFER_SIZE / 2) files.size = 0;
    benchmark::DoNotOptimize(write_row(&files, record));
  }
  // The buffer is passed to DoNotOptimize after the loop, so the rows written into it count as
  // used.
  benchmark::DoNotOptimize(files.buffer);
}
BENCHMARK(BM_WriteRow);

}  // namespace
