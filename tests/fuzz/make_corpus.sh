#!/usr/bin/env bash
# Writes the fuzzer's seed corpus: short generated inputs around year ends,
# leap days and damaged lines, plus one line of each edge and rows given
# again or at one time with other values, or after a file's rows and then
# between them, by hand.
# usage: make_corpus.sh GENERATE_RAW OUT_DIR
set -euo pipefail
generate=$1
out=$2
"$generate" --channels 6 --start 2015:365:86000 --interval 120 --records 8 \
  >"$out/year_end_6ch.raw"
"$generate" --channels 9 --start 2016:59:86200 --interval 60 --records 6 \
  --lf >"$out/leap_day_9ch.raw"
"$generate" --channels 6 --start 2014:145:0 --interval 7 --records 12 \
  --damaged-every 3 --seed 3 >"$out/damaged.raw"
"$generate" --channels 9 --start 2016:366:86390 --interval 3 --records 6 \
  --trailing 0 >"$out/no_trailing.raw"
printf '5,2014,145,1230\r\n6,2014,145,1231,a\r\n7,2014,146,-5,,\n8,2015,366,0,x\n9,2014,145,2400,\0,\r,v\x1ajunk' \
  >"$out/edges.raw"
printf '0,2014,145,100,1\r\n0,2014,145,300,3\r\n0,2014,145,100,1\r\n0,2014,145,200,2\r\n0,2014,145,100,9\r\n0,2014,145,1275,a\r\n0,2014,145,1315,b\r\n' \
  >"$out/repeats.raw"
printf '1,2014,145,1200,1\r\n2,2014,145,1200,2\r\n10,2014,145,1200,3\r\n1,2014,145,1200,1\r\n5,2014,145,1200,4\r\n' \
  >"$out/after_then_between.raw"
# Two daily files as the report reads them back with --values: numbers
# written several ways, text, empties, rows out of order and repeated, a
# time after the day, numbers past a double's range, a cut-off last row.
printf 'Date,A,B,C\r\n2016-02-29 00:00:00,1,1.0,x\r\n2016-02-29 00:00:01,1,+1,\r\n2016-02-29 00:00:02,9,1e0,NAN\r\n2016-02-29 00:00:03,1,-2.5E-3,.5\r\n2016-02-29 00:00:01,7,7,7\r\n2016-02-29 24:00:00,1,2,3\r\n' \
  >"$out/day_values.csv"
printf 'Date,A,B,C\r\n2016-02-29 00:00:05,5,5,5\r\n2016-02-29 00:00:01,0,9,0\r\n2016-02-29 00:00:03,0,0,0\n2016-02-29 00:00:02,1e999,-1e999,12345678901234567890123\r\n2016-02-29 00:0' \
  >"$out/day_values_odd.csv"
