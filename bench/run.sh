#!/usr/bin/env bash
# Times ferrow and ferrow-g against cat, dd and an awk program doing the same
# daily split, on generated one-second data, and measures peak memory and
# the rate when the day changes on every line. Writes build/bench/results.md.
#
#   bash bench/run.sh [SIZE_MIB]     (default 512)
#
# Inputs are kept between runs in build/bench (several GiB); daily files are
# kept between timed runs and emptied untimed, so that the numbers measure
# the converter and not the file system creating and dropping files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size_mib=${1:-512}
runs=${BENCH_RUNS:-7}
# The merge's goals are ratios of a few per cent to a plain run whose writes
# vary by a fifth from run to run here: their medians take more runs, in
# rounds that alternate the commands.
merge_rounds=3
merge_round_runs=$(((${BENCH_MERGE_RUNS:-$((runs * 2 + 1))} + merge_rounds - 1) / merge_rounds))
merge_runs=$((merge_round_runs * merge_rounds))
bash scripts/install-deps.sh hyperfine mawk time python3-pandas strace
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=$root/build/release
work=$root/build/bench
mkdir -p "$work"
cd "$work"

H6='Timestamp, Time zone (hr), Ambient temperature (C), Ambient pressure (kPa), Inside temperature (C), Humidity (%), V1 (mV), V2 (mV), V3 (mV), V4 (mV), V5 (mV), V6 (mV)'
H9='Timestamp, Time zone (hr), Ambient temperature (C), Ambient pressure (kPa), Ambient humidity (%), Internal temperature (C), Internal humidity (%), V1 (mV), V2 (mV), V3(mV), V4 (mV), V5 (mV), V6 (mV), V7 (mV), V8 (mV), V9 (mV)'

# generate NAME CHANNELS START MIB: one record a second, CR LF, two trailing
# fields, a damaged line now and then; made once and kept.
generate() {
  [ -s "$1" ] && return
  echo "generating $1"
  "$bin/examples/generate_raw" --channels "$2" --start "$3" --interval 1 \
    --bytes $(($4 * 1048576)) --damaged-every 100003 --seed 42 >"$1"
}
# The six-channel input crosses a year end, the nine-channel one a leap day.
generate in6.raw 6 2015:362:0 "$size_mib"
generate in9.raw 9 2016:50:0 "$size_mib"
generate small6.raw 6 2015:362:0 64
generate large6.raw 6 2015:362:0 1024
# A record a minute over about a thousand days, and five days interleaved
# line by line: what a durable run pays per day and per day switch.
generate_minutes() {
  [ -s minute.raw ] && return
  echo "generating minute.raw"
  "$bin/examples/generate_raw" --channels 6 --start 2015:1:0 --interval 60 \
    --bytes $((128 * 1048576)) --seed 7 >minute.raw
}
generate_minutes
if [ ! -s interleaved.raw ]; then
  mawk 'BEGIN { for (n = 0; n < 12000; n++)
    printf "%d,2014,%d,%04d,-7,21.5,101.3,22.0,45.0,1,2,3,4,5,6,12.6\r\n",
      n % 60, 145 + n % 5, int(n / 5) % 1440 }' >interleaved.raw
fi
if [ ! -s switch.raw ]; then
  mawk 'BEGIN { for (n = 0; n < 1000000; n++)
    printf "%d,2014,%d,1200,-7,21.5,101.3,22.0,45.0,1,2,3,4,5,6,12.6\r\n",
      n % 60, 145 + n % 2 }' >switch.raw
fi

# The awk program must write the very files the converter writes.
same_as_awk() {
  local program=$1 input=$2 serial=$3 values=$4 header=$5
  rm -rf check_c check_a && mkdir check_c check_a
  (cd check_c && "$bin/$program" "../$input" >/dev/null)
  (cd check_a && mawk -F, -v serial="$serial" -v values="$values" \
    -v header="$header" -f "$root/bench/daily_split.awk" "../$input")
  diff -rq check_c check_a >/dev/null || {
    echo "awk and $program disagree on $input"
    exit 1
  }
  echo "awk writes the same $(ls check_c | wc -l) daily files as $program"
  rm -rf check_c check_a
}
same_as_awk ferrow in6.raw 107 11 "$H6"
same_as_awk ferrow-g in9.raw 1057 15 "$H9"

mkdir -p out6 out9 outa outs outst outn outq
touch copy
(cd out6 && "$bin/ferrow" ../in6.raw >/dev/null)
(cd out9 && "$bin/ferrow-g" ../in9.raw >/dev/null)
(cd outs && "$bin/ferrow" ../switch.raw >/dev/null)
empty() { echo "sh -c 'for f in $*; do : >\"\$f\"; done'"; }
(cd outst && "$bin/ferrow" --state=state ../in6.raw >/dev/null)
(cd outq && "$bin/ferrow" ../in6.raw >/dev/null)
rm -f outn/state && (cd outn && "$bin/ferrow" --state=state ../in6.raw >/dev/null)

timed() {  # timed RUNS CSV HYPERFINE_ARGUMENTS...
  local count=$1 csv=$2
  shift 2
  # Its warnings about outliers are expected on a shared machine.
  hyperfine --style none --warmup 1 --runs "$count" --export-csv "$csv" "$@" \
    2>/dev/null
}
# timed_rounds ROUNDS RUNS CSV HYPERFINE_ARGUMENTS...: the commands take
# turns, RUNS each a round, and the medians are of every run: the machine
# drifts over a minute, and commands timed one block after the other would
# each see another part of the drift.
timed_rounds() {
  local rounds=$1 count=$2 csv=$3 round
  shift 3
  for round in $(seq "$rounds"); do
    hyperfine --style none --warmup 1 --runs "$count" \
      --export-json "$csv.$round.json" "$@" >/dev/null 2>&1
  done
  python3 - "$csv" "$rounds" <<'PY'
import json, statistics, sys
csv, rounds = sys.argv[1], int(sys.argv[2])
times = {}
for round in range(1, rounds + 1):
    for result in json.load(open(f"{csv}.{round}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
with open(csv, "w") as out:
    out.write("command,mean,stddev,median,runs\n")
    for command, runs in times.items():
        out.write(f"{command},{statistics.mean(runs)},{statistics.stdev(runs)},"
                  f"{statistics.median(runs)},{len(runs)}\n")
PY
}
timed "$runs" t6.csv \
  --prepare "$(empty copy)" -n cat "cat in6.raw > copy" \
  --prepare "$(empty copy)" -n dd "dd if=in6.raw of=copy bs=1M conv=notrunc status=none" \
  --prepare "$(empty copy)" -n line_copy "$bin/line_copy in6.raw copy" \
  --prepare "$(empty 'out6/*.csv')" -n ferrow "cd out6 && $bin/ferrow ../in6.raw" \
  --prepare "rm -f outst/state && $(empty 'outst/*.csv')" -n state \
  "cd outst && $bin/ferrow --state=state ../in6.raw" \
  --prepare "$(empty 'outq/*.csv')" -n synced \
  "cd outq && $bin/ferrow ../in6.raw && sync ./*.csv"
# A durable run against a plain run followed by a sync of its files, on
# many days and on days that alternate.
mkdir -p outm outms outi outis
for input in minute interleaved; do
  timed "$runs" "t_$input.csv" \
    --prepare "rm -f out${input:0:1}/*.csv" -n synced \
    "cd out${input:0:1} && $bin/ferrow ../$input.raw && sync ./*.csv" \
    --prepare "rm -f out${input:0:1}s/*.csv out${input:0:1}s/state" -n state \
    "cd out${input:0:1}s && $bin/ferrow --state=state ../$input.raw"
done
# A --state run killed at its ninth write, a few MiB into the first day it
# created, then the run after it, which undoes that day and converts the
# whole input: against a --state run that creates the same files with
# nothing to undo.
mkdir -p outr outrc
timed "$runs" trec.csv \
  --prepare "rm -f outr/*.csv outr/state && cd outr && { strace -f -qq -o /dev/null -e trace=write -e inject=write:signal=KILL:when=9 $bin/ferrow --state=state ../in6.raw >/dev/null 2>&1 || true; }" \
  -n recovered "cd outr && $bin/ferrow --state=state ../in6.raw" \
  --prepare "rm -f outrc/*.csv outrc/state" -n created \
  "cd outrc && $bin/ferrow --state=state ../in6.raw"
cmp outr/2015-12-29_ZORL_Raw_Data_SN107.csv outrc/2015-12-29_ZORL_Raw_Data_SN107.csv
# A --state run killed at its third write from the end, every day it made
# on disk but the end of the last: the run after it compares each with its
# replay, cuts them all back and converts the whole input again. Against a
# plain run into a folder without the days, which it creates as the
# recovered run does, and a --state run creating them.
mkdir -p outk outkp outkc
writes=$(cd outkc && rm -f ./*.csv state &&
  strace -f -qq -c -o ../writes.txt -e trace=write "$bin/ferrow" --state=state ../in6.raw >/dev/null &&
  awk '$NF == "write" { print $4 }' ../writes.txt)
kill_late="rm -f outk/*.csv outk/state && cd outk && { strace -f -qq -o /dev/null -e trace=write -e inject=write:signal=KILL:when=$((writes - 3)) $bin/ferrow --state=state ../in6.raw >/dev/null 2>&1 || true; } && sync"
timed "$runs" tkill.csv \
  --prepare "rm -f outkp/*.csv && sync" -n plain "cd outkp && $bin/ferrow ../in6.raw" \
  --prepare "$kill_late" -n recovered "cd outk && $bin/ferrow --state=state ../in6.raw" \
  --prepare "rm -f outkc/*.csv outkc/state && sync" -n created \
  "cd outkc && $bin/ferrow --state=state ../in6.raw"
diff -r -x 'state*' outkp outk >/dev/null || { echo "the recovered run differs from a plain run"; exit 1; }
rss_killed=$( (eval "$kill_late") 2>/dev/null
  cd outk && /usr/bin/time -f %M "$bin/ferrow" --state=state ../in6.raw 2>&1 >/dev/null)
# The whole input converted already: a run finds nothing new.
timed 20 tn.csv -n nothing_new "cd outn && $bin/ferrow --state=state ../in6.raw"
timed "$runs" t9.csv \
  --prepare "$(empty copy)" -n cat "cat in9.raw > copy" \
  --prepare "$(empty copy)" -n dd "dd if=in9.raw of=copy bs=1M conv=notrunc status=none" \
  --prepare "$(empty 'out9/*.csv')" -n ferrow-g "cd out9 && $bin/ferrow-g ../in9.raw"
(cd outa && mawk -F, -v serial=107 -v values=11 -v header="$H6" \
  -f "$root/bench/daily_split.awk" ../in6.raw)
timed 3 ta.csv \
  --prepare "$(empty 'outa/*.csv')" -n mawk \
  "cd outa && mawk -F, -v serial=107 -v values=11 -v header='$H6' -f $root/bench/daily_split.awk ../in6.raw"
timed "$runs" ts.csv \
  --prepare "$(empty 'outs/*.csv')" -n switch "cd outs && $bin/ferrow ../switch.raw"

# --merge: into empty files (the fast path); over files that hold every row
# already; and over files that hold every other line, so that each day is
# written anew; on the one-second input and on the minute input. Each run
# is timed alone: the untimed step before it puts the folder back as the
# case needs it and syncs.
for input in in6 minute; do
  [ -s "${input}_even.raw" ] || {
    mawk 'NR % 2 == 0' "$input.raw" >"${input}_even.raw"
    mawk 'NR % 2 == 1' "$input.raw" >"${input}_odd.raw"
  }
  rm -rf "m_$input" "mp_$input" "mi_$input" "me_$input"
  mkdir "m_$input" "mp_$input" "mi_$input" "me_$input"
  (cd "mp_$input" && "$bin/ferrow" "../$input.raw" >/dev/null)
  (cd "me_$input" && "$bin/ferrow" "../${input}_even.raw" >/dev/null)
  (cd "m_$input" && "$bin/ferrow" "../$input.raw" >/dev/null)
  timed_rounds "$merge_rounds" "$merge_round_runs" "tm_$input.csv" \
    --prepare "$(empty "m_$input/*.csv") && sync" -n plain \
    "cd m_$input && $bin/ferrow ../$input.raw" \
    --prepare "$(empty "m_$input/*.csv") && sync" -n merge_empty \
    "cd m_$input && $bin/ferrow --merge ../$input.raw" \
    --prepare sync -n merge_present \
    "cd mp_$input && $bin/ferrow --merge ../$input.raw" \
    --prepare "rm -f mi_$input/*.csv && cp me_$input/*.csv mi_$input/ && sync" \
    -n merge_interleaved \
    "cd mi_$input && $bin/ferrow --merge ../${input}_odd.raw"
done
# --report=csv over the daily files a plain run made of in6.raw, against
# that run (in tm_in6.csv), and the pandas script in bench/ working out the
# same CSV, which must come out byte for byte the same. The merges above
# put mp_in6's days in order: the report reads files of a plain run.
rm -rf r_in6 && mkdir r_in6 && (cd r_in6 && "$bin/ferrow" ../in6.raw >/dev/null)
timed "$runs" trep.csv -n report "$bin/ferrow --report=csv -C r_in6 >report.csv"
timed 1 trepp.csv -n pandas \
  "/usr/bin/python3 $root/bench/report_pandas.py $bin/ferrow r_in6 >report_pandas.csv"
cmp report.csv report_pandas.csv
# --report=csv --values over the same files, against the pandas working of
# the same figures; every field agrees, the mean within 1e-9 of itself.
timed "$runs" tval.csv -n values \
  "$bin/ferrow --report=csv --values -C r_in6 >values.csv"
timed 1 tvalp.csv -n pandas \
  "/usr/bin/python3 $root/bench/values_pandas.py $bin/ferrow r_in6 >values_pandas.csv"
/usr/bin/python3 "$root/bench/values_agree.py" values.csv values_pandas.csv
# 50 days interleaved line by line, every row already there, at two sizes:
# a merge's time grows with the rows, not with rows times rows per day. The
# plain run appends the input again, into files put back before each run.
for per in 1440 5760; do
  [ -s "days50_$per.raw" ] ||
    mawk -v per="$per" 'BEGIN { for (k = 0; k < per; k++) for (d = 0; d < 50; d++) {
      s = int(k * 86400 / per)
      printf "%d,2014,%d,%02d%02d,-7,21.5,101.3,22.0,45.0,1,2,3,4,5,6,12.6\r\n",
        s % 60, 100 + d, int(s / 3600), int(s / 60) % 60 } }' >"days50_$per.raw"
  rm -rf "d50_$per" "d50p_$per" && mkdir "d50_$per"
  (cd "d50_$per" && "$bin/ferrow" "../days50_$per.raw" >/dev/null)
  timed "$runs" "td50_$per.csv" \
    --prepare "rm -rf d50p_$per && cp -r d50_$per d50p_$per && sync" -n plain \
    "cd d50p_$per && $bin/ferrow ../days50_$per.raw" \
    --prepare sync -n merge_present \
    "cd d50_$per && $bin/ferrow --merge ../days50_$per.raw"
done
# 100 files of about 1 MiB against their concatenation, in one run each.
if [ ! -s parts/part099 ]; then
  rm -rf parts && mkdir parts
  head -c $((100 * 1048576)) in6.raw | (cd parts && split -C 1M -d -a 3 - part)
  cat parts/part* >parts.raw
fi
mkdir -p o100 o1
(cd o100 && "$bin/ferrow" ../parts/part* >/dev/null)
(cd o1 && "$bin/ferrow" ../parts.raw >/dev/null)
timed "$runs" tp.csv \
  --prepare "$(empty 'o1/*.csv')" -n one "cd o1 && $bin/ferrow ../parts.raw" \
  --prepare "$(empty 'o100/*.csv')" -n hundred \
  "cd o100 && $bin/ferrow ../parts/part*"
# The cost of a day file: the minute input, the converter and mawk each
# timed in a series of its own.
mkdir -p omin omina
(cd omin && "$bin/ferrow" ../minute.raw >/dev/null)
timed "$runs" tmin.csv --prepare "rm -f omin/*.csv" -n ferrow \
  "cd omin && $bin/ferrow ../minute.raw"
timed "$runs" tmina.csv --prepare "rm -f omina/*.csv" -n mawk \
  "cd omina && mawk -F, -v serial=107 -v values=11 -v header='$H6' -f $root/bench/daily_split.awk ../minute.raw"

median() { awk -F, -v n="$2" '$1 == n { print $4 }' "$1"; }  # seconds
peak_kib() {
  rm -rf rss && mkdir rss
  (cd rss && /usr/bin/time -f %M "$bin/ferrow" "../$1" 2>&1 >/dev/null)
  rm -rf rss
}
# The second merge of an input finds every row in the daily files.
merge_peak_kib() {
  rm -rf rss && mkdir rss
  (cd rss && "$bin/ferrow" "../$1" >/dev/null &&
    /usr/bin/time -f %M "$bin/ferrow" --merge "../$1" 2>&1 >/dev/null)
  rm -rf rss
}
cat6=$(median t6.csv cat); dd6=$(median t6.csv dd); f6=$(median t6.csv ferrow)
copy6=$(median t6.csv line_copy)
cat9=$(median t9.csv cat); dd9=$(median t9.csv dd); f9=$(median t9.csv ferrow-g)
awk6=$(median ta.csv mawk); sw=$(median ts.csv switch)
st6=$(median t6.csv state); none6=$(median tn.csv nothing_new)
synced6=$(median t6.csv synced)
rss_small=$(peak_kib small6.raw); rss_large=$(peak_kib large6.raw)

{
  echo "Input: $size_mib MiB of one-second records per profile; medians of $runs runs ($(date -u +%Y-%m-%d), $(nproc) cores)."
  echo
  echo "| | cat | dd bs=1M | converter | converter / cat | converter / dd | mawk / converter |"
  echo "|---|---|---|---|---|---|---|"
  awk -v c="$cat6" -v d="$dd6" -v f="$f6" -v a="$awk6" 'BEGIN {
    printf "| ferrow | %.3f s | %.3f s | %.3f s | %.2f | %.2f | %.1f |\n", c, d, f, f / c, f / d, a / f }'
  awk -v c="$cat9" -v d="$dd9" -v f="$f9" 'BEGIN {
    printf "| ferrow-g | %.3f s | %.3f s | %.3f s | %.2f | %.2f | |\n", c, d, f, f / c, f / d }'
  echo
  awk -v c="$cat6" -v d="$dd6" -v l="$copy6" 'BEGIN {
    printf "- line_copy (find each line end, write the line back; the floor for any line-by-line converter): %.3f s, %.2f x cat, %.2f x dd\n", l, l / c, l / d }'
  awk -v f="$f6" -v s="$st6" -v n="$none6" -v q="$synced6" 'BEGIN {
    printf "- ferrow --state, whole input, every daily file synced: %.3f s, %.2f x the plain run\n", s, s / f
    printf "- the plain run, then its daily files synced (sync FILE...): %.3f s; --state takes %.2f x that\n", q, s / q
    printf "- ferrow --state finding nothing new: %.1f ms\n", n * 1000 }'
  awk -v r="$(median trec.csv recovered)" -v c="$(median trec.csv created)" 'BEGIN {
    printf "- ferrow --state after a run killed at its ninth write, in a day of one-second rows it created: %.3f s, %.2f x a --state run creating the same files\n", r, r / c }'
  awk -v r="$(median tkill.csv recovered)" -v p="$(median tkill.csv plain)" \
    -v c="$(median tkill.csv created)" -v m="$rss_killed" \
    -v n="$(peak_kib in6.raw)" 'BEGIN {
    printf "- ferrow --state after a run killed at its third write from the end, every day of in6.raw to compare and cut back: %.3f s, %.2f x a plain run creating the days (%.3f s), %.2f x a --state run creating them; peak resident memory %.2f MiB (the plain run %.2f MiB)\n", r, r / p, p, r / c, m / 1024, n / 1024 }'
  for input in minute interleaved; do
    awk -v name="$input" -v q="$(median "t_$input.csv" synced)" \
      -v s="$(median "t_$input.csv" state)" 'BEGIN {
      printf "- %s.raw: plain run then sync %.3f s, --state %.3f s, %.2f x\n", name, q, s, s / q }'
  done
  for input in in6 minute; do
    awk -v name="$input" -v p="$(median "tm_$input.csv" plain)" \
      -v e="$(median "tm_$input.csv" merge_empty)" \
      -v a="$(median "tm_$input.csv" merge_present)" \
      -v i="$(median "tm_$input.csv" merge_interleaved)" 'BEGIN {
      printf "- %s.raw, --merge (medians of '"$merge_runs"', in '"$merge_rounds"' rounds): plain %.3f s; into empty files %.3f s (%.2f x); every row there %.3f s (%.2f x); every day rewritten %.3f s (%.2f x)\n", name, p, e, e / p, a, a / p, i, i / p }'
  done
  for per in 1440 5760; do
    awk -v per="$per" -v p="$(median "td50_$per.csv" plain)" \
      -v m="$(median "td50_$per.csv" merge_present)" 'BEGIN {
      printf "- 50 days interleaved line by line, %d rows a day, every row there: plain %.3f s, --merge %.3f s (%.2f x)\n", per, p, m, m / p }'
  done
  awk -v p="$(median tm_in6.csv plain)" -v r="$(median trep.csv report)" \
    -v d="$(median trepp.csv pandas)" 'BEGIN {
    printf "- --report=csv over the daily files of in6.raw: %.3f s, %.2f x the plain run that made them (%.3f s); the pandas script: %.1f s, %.0f x the report, the same CSV\n", r, r / p, p, d, d / r }'
  awk -v p="$(median tm_in6.csv plain)" -v r="$(median tval.csv values)" \
    -v d="$(median tvalp.csv pandas)" 'BEGIN {
    printf "- --report=csv --values over the same files: %.3f s, %.2f x the plain run; the pandas script: %.1f s, %.0f x the report, every figure the same\n", r, r / p, d, d / r }'
  awk -v o="$(median tp.csv one)" -v h="$(median tp.csv hundred)" 'BEGIN {
    printf "- 100 files of 1 MiB in one run: %.3f s; their concatenation: %.3f s (%.2f x)\n", h, o, h / o }'
  awk -v f="$(median tmin.csv ferrow)" -v a="$(median tmina.csv mawk)" 'BEGIN {
    printf "- minute.raw (about a thousand days): ferrow %.3f s, mawk %.3f s, mawk / ferrow %.1f\n", f, a, a / f }'
  rss_merge=$(rm -rf rss && mkdir rss && cp me_in6/*.csv rss/ &&
    (cd rss && /usr/bin/time -f %M "$bin/ferrow" --merge ../in6_odd.raw 2>&1 >/dev/null) &&
    rm -rf rss)
  awk -v r="$rss_merge" 'BEGIN {
    printf "- peak resident memory of --merge rewriting every day of in6.raw: %.2f MiB\n", r / 1024 }'
  awk -v r1="$(merge_peak_kib small6.raw)" -v r2="$(merge_peak_kib large6.raw)" 'BEGIN {
    printf "- peak resident memory of --merge over files that hold every row: %.2f MiB at 64 MiB of input, %.2f MiB at 1 GiB\n", r1 / 1024, r2 / 1024 }'
  awk -v a="$awk6" -v s="$sw" -v r1="$rss_small" -v r2="$rss_large" 'BEGIN {
    printf "- mawk doing the same split: %.2f s\n", a
    printf "- day changing on every line, daily files present: %.0f records/s\n", 1000000 / s
    printf "- peak resident memory: %.2f MiB at 64 MiB of input, %.2f MiB at 1 GiB\n", r1 / 1024, r2 / 1024 }'
  echo
  echo "Micro-benchmarks (Google Benchmark):"
  echo
  echo '```'
  "$bin/micro_bench" --benchmark_min_time=0.2 2>/dev/null | grep '^BM_'
  echo '```'
} >results.md
cat results.md
