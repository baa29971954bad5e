#!/usr/bin/env bash
# Fault tests against the real programs: failing writes, unreadable and
# hostile input, day switching on every line, and concurrent runs.
# usage: fault_tests.sh BIN_DIR TEST_NAME
source "$(dirname "$0")/script_test_lib.sh" "$1"

HEADER='Timestamp, Time zone (hr), Ambient temperature (C), Ambient pressure (kPa), Inside temperature (C), Humidity (%), V1 (mV), V2 (mV), V3 (mV), V4 (mV), V5 (mV), V6 (mV)'
VALUES='-7,21.5,101.3,22.0,45.0,1,2,3,4,5,6'

# records DAY FIRST COUNT: COUNT records of 2014's day DAY, seconds from FIRST.
records() {
  local day=$1 first=$2 count=$3 n
  for ((n = first; n < first + count; n++)); do
    printf '%d,2014,%d,1200,%s\r\n' "$n" "$day" "$VALUES"
  done
}

# is_whole_rows FILE: the file ends at a row boundary (or is empty).
is_whole_rows() {
  [ ! -s "$1" ] || [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ]
}

name_of() { echo "2014-05-$1_ZORL_Raw_Data_SN107.csv"; }

# What differs for the Windows programs, which run under Wine here: Wine
# reports a write past the file-size limit as an invalid parameter, and
# leaves the limit's signal to end the process, so the shell ignores it for
# them, as the programs do themselves on Linux; a process of Wine's needs
# more descriptors than the tightest limit below leaves.
if [ "${FERROW_SYSTEM:-}" = windows ]; then
  TOO_LARGE='Invalid parameter'
  LIMIT_SETUP="ulimit -f 256 && trap '' XFSZ"
  DESCRIPTOR_LIMITS='1024'
else
  TOO_LARGE='File too large'
  LIMIT_SETUP='ulimit -f 256'
  DESCRIPTOR_LIMITS='1024 6'
fi

# A file-size limit hit part-way: the file of the day before is whole, the
# day being written holds whole rows only, and the run says so.
test_write_limit() {
  { records 145 0 10; echo bad; records 146 0 20000; } >in.raw
  mkdir reference && (cd reference && "$ferrow" ../in.raw >/dev/null)
  expect 1 "Processing in.raw . . .
Error: Unable to write daily file $(name_of 26): $TOO_LARGE." \
    bash -c "$LIMIT_SETUP && exec '$ferrow' in.raw 2>/dev/null"
  rm -f ./*.csv
  # The summary of the failed run counts the rows that stand in the files,
  # and every line read is a row, skipped or not kept.
  local summary rows read
  summary=$(bash -c "$LIMIT_SETUP && exec '$ferrow' -v in.raw" 2>&1 >/dev/null)
  rows=$(cat ./*.csv | grep -c '^2014')
  read=$(sed -n 's/^ferrow: \([0-9]*\) lines read.*/\1/p' <<<"$summary")
  grep -q "^ferrow: $read lines read, $rows rows written, $((read - rows - 1)) not kept, 1 skipped: 1 short," <<<"$summary" ||
    fail "summary after the failure: [$summary], $rows rows in the files"
  cmp "$(name_of 25)" "reference/$(name_of 25)" || fail "day before changed"
  is_whole_rows "$(name_of 26)" || fail "half a row left behind"
  cmp -s -n "$(stat -c %s "$(name_of 26)")" "$(name_of 26)" \
    "reference/$(name_of 26)" || fail "rows written are not the input's"
}

# Appending to a file that already holds data, past the limit: the file is
# left exactly as it was.
test_write_limit_keeps_old_data() {
  { printf '%s\r\n' "$HEADER"; records 145 0 100 | sed 's/^/x/'; } >"$(name_of 25)"
  cp "$(name_of 25)" before.csv
  records 145 0 20000 >in.raw
  expect 1 "Processing in.raw . . .
Error: Unable to write daily file $(name_of 25): $TOO_LARGE." \
    bash -c "$LIMIT_SETUP && exec '$ferrow' in.raw"
  cmp "$(name_of 25)" before.csv || fail "existing data rewritten"
}

# A write cut short by the file-size limit, then a cut back that fails
# too: the file ends in part of a row, and the message says so, naming the
# file and both reasons. A write that left nothing has nothing to cut.
test_cut_back_fails() {
  [ "${FERROW_SYSTEM:-}" = windows ] && exit 77
  records 145 0 20000 >in.raw
  expect 1 "Processing in.raw . . .
Error: Unable to write daily file $(name_of 25): File too large, nor to cut it back: Input/output error; it ends in part of a line." \
    env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    bash -c "ulimit -f 256 && exec strace -f -o /dev/null \
      -e inject=ftruncate:error=EIO '$ferrow' in.raw"
  rm -f ./*.csv
  expect 1 "Processing in.raw . . .
Error: Unable to write daily file $(name_of 25): No space left on device." \
    traced -f -o /dev/null -P "$PWD/$(name_of 25)" \
    -e inject=write:error=ENOSPC -e inject=ftruncate:error=EIO "$ferrow" in.raw
}

# A merge that writes a day anew closes the file it replaced on a thread
# of its own; where no thread may start (the account is at its process
# limit), it closes the file itself and the day is merged as ever.
test_merge_without_threads() {
  [ "${FERROW_SYSTEM:-}" = windows ] && exit 77
  local as=()
  if [ "$(id -u)" -eq 0 ]; then
    # The limit binds no process of the superuser's.
    command -v setpriv >/dev/null || exit 77
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  chmod 777 .
  # The other account may not reach the build's folder: it runs a copy.
  local program=$PWD/ferrow-copy
  cp "$ferrow" "$program" && chmod 755 "$program"
  records 145 10 5 >late.raw
  records 145 0 5 >early.raw
  "$ferrow" -q late.raw && chmod 666 ./*.csv
  # A sanitized program's leak check would need a thread of its own.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "${as[@]}" \
    bash -c "ulimit -u 1 && exec '$program' -q --merge early.raw" ||
    fail "status $?"
  mkdir whole && (cd whole && "$ferrow" -q ../early.raw ../late.raw)
  cmp "$(name_of 25)" "whole/$(name_of 25)" || fail "the day differs"
}

# Lines of megabytes: those the reader can hold are records like any other,
# longer ones are skipped whole, and nothing of them turns into a record.
test_megabyte_lines() {
  local big
  big=$(head -c 1000000 /dev/zero | tr '\0' 'v')
  {
    records 145 1 1
    printf '2,2014,145,1200,'
    head -c 3000000 /dev/zero | tr '\0' '7'
    printf '\r\n'
    head -c 2500000 /dev/zero | tr '\0' '\n' | tr '\n' ','
    printf '\n'
    printf '3,2014,145,1200,%s\r\n' "$big"
    records 145 4 1
  } >in.raw
  expect 0 "Processing in.raw . . ." "$ferrow" in.raw
  {
    printf '%s\r\n' "$HEADER"
    printf '2014-05-25 12:00:01,%s\r\n' "$VALUES"
    printf '2014-05-25 12:00:03,%s,,,,,,,,,,\r\n' "$big"
    printf '2014-05-25 12:00:04,%s\r\n' "$VALUES"
  } >expected.csv
  cmp "$(name_of 25)" expected.csv || fail "long lines mishandled"
}

# Lines too long to hold are kept whole in the reject file, streamed rather
# than held: the file is byte for byte the lines that gave no row.
test_long_lines_rejected() {
  {
    records 145 1 1
    printf '2,2014,145,1200,'
    head -c 3000000 /dev/zero | tr '\0' '7'
    printf '\r\n'
    printf 'short\n'
    head -c 2500000 /dev/zero | tr '\0' 'x'
  } >in.raw
  expect 0 "Processing in.raw . . ." "$ferrow" --rejects=rejects.raw in.raw
  { tail -n +2 in.raw; printf '\n'; } >expected.raw
  cmp rejects.raw expected.raw || fail "reject file is not the rejected lines"
  [ "$(grep -c '^2014-05-25' "$(name_of 25)")" -eq 1 ] || fail "rows"
}

# A reject file that cannot be written fails the run, named; the rows are
# written all the same.
test_rejects_full() {
  if [ "${FERROW_SYSTEM:-}" = windows ]; then
    echo "skipped: Windows has no device like /dev/full, nor strace"
    exit 77
  fi
  { records 145 0 2; printf 'bad\n'; records 145 2 1; } >in.raw
  # A device is refused before a row is written.
  expect 1 "Error: The reject file /dev/full is not a regular file." \
    "$ferrow" --rejects=/dev/full in.raw
  [ ! -e "$(name_of 25)" ] || fail "a daily file was written"
  expect 1 "Processing in.raw . . .
Error: Unable to write reject file rej.raw: No space left on device." \
    traced -f -o /dev/null -P "$PWD/rej.raw" -e inject=write:error=ENOSPC \
    "$ferrow" --rejects=rej.raw in.raw
  [ "$(grep -c '^2014-05-25' "$(name_of 25)")" -eq 3 ] || fail "rows lost"
}

# A directory deeper than any fixed name buffer: nothing cuts its path.
test_long_directory() {
  local dir=d n
  for ((n = 0; n < 40; n++)); do dir=$dir/directory_$n; done
  mkdir -p "$dir"
  records 145 0 1 >in.raw
  expect 0 "Processing in.raw . . ." "$ferrow" -C "$dir" in.raw
  [ "$(grep -c '^2014-05-25' "$dir/$(name_of 25)")" -eq 1 ] || fail "row"
}

# Messages that cannot be written make the run fail, though the daily files
# are complete: a script reading the status must not take it for success.
test_stdout_full() {
  records 145 0 3 >in.raw
  "$ferrow" in.raw >/dev/full
  [ $? -eq 1 ] || fail "status with standard output full"
  [ "$(grep -c '^2014-05-25 12:00:0[0-2],' "$(name_of 25)")" -eq 3 ] ||
    fail "rows missing"
}

# Lines that end in CR alone, as an old system's copy leaves them: a block
# of them past the first megabyte, or every line of the input, converts as
# the same lines ended in LF, and a line skipped is kept as it stood.
test_cr_line_ends() {
  awk -v values="$VALUES" 'BEGIN {
    for (n = 0; n < 30000; n++) {
      printf "%d,2014,145,%02d%02d,%s\n", n % 60, n / 3600, n / 60 % 60, values
      if (n == 25000) print "noise"
    }
  }' >lf.raw
  { head -c 1200000 lf.raw; tail -c +1200001 lf.raw | head -c 400000 |
    tr '\n' '\r'; tail -c +1600001 lf.raw; } >mixed.raw
  tr '\n' '\r' <lf.raw >cr.raw
  local input summary
  for input in lf mixed cr; do
    mkdir "$input"
    summary=$(cd "$input" && "$ferrow" -q -v --rejects=skipped.raw \
      "../$input.raw" 2>&1) || fail "$input: status $?"
    [ "$summary" = "ferrow: 30001 lines read, 30000 rows written, 1 skipped: 1 short, 0 overflow, 0 year, 0 day, 0 too long
ferrow: daily files: 1 created, 0 appended to" ] ||
      fail "$input: summary [$summary]"
  done
  cmp lf/"$(name_of 25)" mixed/"$(name_of 25)" || fail "mixed line ends"
  cmp lf/"$(name_of 25)" cr/"$(name_of 25)" || fail "CR line ends"
  for input in mixed cr; do
    printf 'noise\r' | cmp - "$input/skipped.raw" || fail "$input: skipped line"
  done
}

# The day changes on every line, cycling through more days than may stay
# open: every row lands and each file has one header, whether the oldest day
# is closed for room or because the process has run out of descriptors
# (only two are left for daily files under the tight limit).
test_switch_every_line() {
  local n day limit
  for ((n = 0; n < 30000; n++)); do
    printf '%d,2014,%d,1200,%s\n' "$((n % 60))" "$((145 + n % 6))" "$VALUES"
  done >in.raw
  for limit in $DESCRIPTOR_LIMITS; do
    mkdir "limit$limit"
    expect 0 "Processing ../in.raw . . ." \
      bash -c "cd limit$limit && ulimit -n $limit && exec '$ferrow' ../in.raw"
    for day in 25 26 27 28 29 30; do
      local file
      file=limit$limit/$(name_of $day)
      [ "$(grep -c '^Timestamp' "$file")" -eq 1 ] || fail "headers in $file"
      [ "$(grep -c "^2014-05-$day 12:00:" "$file")" -eq 5000 ] ||
        fail "rows lost in $file"
    done
  done
}

# at_once ARGUMENTS...: one run per argument, split at blanks, all at once;
# fails when any run fails, showing what that run printed.
at_once() {
  local runs=("$@") pids=() i status=0
  for i in "${!runs[@]}"; do
    # shellcheck disable=SC2086 # each argument is a run's words
    "$ferrow" ${runs[i]} >"at_once$i.out" 2>&1 &
    pids[i]=$!
  done
  for i in "${!runs[@]}"; do
    wait "${pids[i]}" && continue
    status=$?
    echo "ferrow ${runs[i]}: status $status, printed [$(cat "at_once$i.out")]"
  done
  rm -f at_once*.out
  return $((status != 0))
}

# Several runs at once over the same days: each file gets exactly one
# header, first, every row stays whole, and each run's rows keep their order.
test_concurrent_runs() {
  local round run day
  # Large enough that the runs overlap for many milliseconds.
  for run in 1 2 3 4; do
    awk -v run="$run" -v values="$VALUES" 'BEGIN {
      for (n = 0; n < 60000; n++)
        printf "%d,2014,%d,1200,run%d,%06d,%s\n", n % 60, 145 + int(n / 20000),
          run, n, values
    }' >"in$run.raw"
  done
  for ((round = 0; round < 10; round++)); do
    rm -f ./*.csv
    at_once in1.raw in2.raw in3.raw in4.raw || fail "a run failed in round $round"
    for day in 25 26 27; do
      local file
      file=$(name_of $day)
      [ "$(head -n 1 "$file")" = "$HEADER"$'\r' ] || fail "round $round: header of $day"
      [ "$(grep -c '^Timestamp' "$file")" -eq 1 ] || fail "round $round: headers in $day"
      # Two values past the profile's eleven are cut off.
      [ "$(grep -c '^2014-05-.. 12:00:[0-9][0-9],run[1-4],[0-9]\{6\},-7,21.5,101.3,22.0,45.0,1,2,3,4'$'\r''$' "$file")" -eq 80000 ] ||
        fail "round $round: broken or lost rows in $day"
      for run in 1 2 3 4; do
        grep "run$run," "$file" | cut -d, -f3 | sort -c 2>/dev/null ||
          fail "round $round: run $run out of order in $day"
      done
    done
  done
}

# A download cut off at any byte of its last line, the time fields
# included, merged before, after or beside the whole one: the days are those
# of the whole download, and the cut line is kept as it stood.
test_merge_cut_downloads() {
  printf '%s\r\n' '0,2014,145,1200,-7,21.5,101.3,22.0,45.0,1,2,3,4,5,6' \
    '10,2014,145,1200,-7,21.6,101.4,22.1,45.5,11,22,33,44,55,66' \
    '20,2014,145,1200,-7,21.75,101.55,22.25,46.05,111,222,333,444,555,666' \
    >full.raw
  mkdir whole && (cd whole && "$ferrow" -q ../full.raw)
  local last cut order
  # The last line without its CR LF: a cut after its CR leaves it whole.
  last=$(tail -n 1 full.raw | tr -d '\r')
  merge_in() { "$ferrow" -q --merge --rejects=skipped.raw -C merged "$@"; }
  # Under Wine, where a run takes a good part of a second, every fifth.
  local step=1
  [ "${FERROW_SYSTEM:-}" = windows ] && step=5
  for ((cut = 1; cut <= ${#last}; cut += step)); do
    { head -n 2 full.raw; printf '%s' "${last:0:cut}"; } >cut.raw
    for order in "full, then cut" "cut, then full" "both in one run"; do
      rm -rf merged skipped.raw && mkdir merged
      case $order in
        "full, then cut") merge_in full.raw && merge_in cut.raw ;;
        "cut, then full") merge_in cut.raw && merge_in full.raw ;;
        *) merge_in cut.raw full.raw ;;
      esac || fail "cut at $cut, $order: status $?"
      diff -r whole merged >/dev/null || fail "cut at $cut, $order: days differ"
      printf '%s\n' "${last:0:cut}" | cmp -s - skipped.raw ||
        fail "cut at $cut, $order: the cut line was not kept as it stood"
    done
  done
  [ "$("$ferrow" -q --merge -v -C merged cut.raw 2>&1 | head -n 1)" = \
    "ferrow: 3 lines read, 0 rows written, 1 skipped: 0 short, 0 overflow, 0 year, 0 day, 0 too long, 1 unfinished" ] ||
    fail "the unfinished line is not counted"
}

# A merge into a day it is appending to: rows given again once megabytes of
# the day are on disk, and again while still in the write buffer, are
# looked up where they stand; only a row the day lacks makes it a rewrite.
test_merge_given_again() {
  local other='-7,99.9,101.3,22.0,45.0,1,2,3,4,5,6'
  {
    records 145 0 30000
    records 145 5 1
    printf '6,2014,145,1200,%s\r\n' "$other"
    records 145 29990 1
    printf '29991,2014,145,1200,%s\r\n' "$other"
    records 145 30000 10
  } >in.raw
  records 145 0 30010 >all.raw
  mkdir reference merged
  (cd reference && "$ferrow" ../all.raw >/dev/null)
  (cd merged && expect 0 "Processing ../in.raw . . .
ferrow: 30014 lines read, 30010 rows written, 0 skipped: 0 short, 0 overflow, 0 year, 0 day, 0 too long
ferrow: daily files: 1 created, 0 appended to
ferrow: merge: 2 rows there already, 2 conflicts, 0 daily files rewritten in order" \
    "$ferrow" -v --merge --rejects=rejects.raw ../in.raw)
  cmp merged/"$(name_of 25)" reference/"$(name_of 25)" ||
    fail "rows given again were written again"
  [ "$(cut -d, -f1,6 merged/rejects.raw)" = $'6,99.9\n29991,99.9' ] ||
    fail "the conflicts are not the rejected lines"
  # The day's rows given again are found in the file one after the other,
  # without reading its lines: all of them; one far into the file changed
  # (a conflict). Then the day holds two rows at one time (a conflict that
  # plain runs left, put in order): its rows given with the other of the two
  # first, with it last of all, and with a row lacking, are each found,
  # those passed over too, and the day stays as it is.
  printf '25000,2014,145,1200,%s\r\n' "$other" >conflict.raw
  { records 145 0 25000; cat conflict.raw; records 145 25001 5009; } >changed.raw
  { records 145 0 25000; cat conflict.raw; records 145 25000 5010; } >other_first.raw
  { records 145 0 30010; cat conflict.raw; } >other_last.raw
  { records 145 0 20000; records 145 20001 4999; cat conflict.raw
    records 145 25000 5010; } >lacking.raw
  merged_again() {  # NAME LINES FOUND "N conflicts" WANT
    (cd merged && expect 0 "Processing ../$1.raw . . .
ferrow: $2 lines read, 0 rows written, 0 skipped: 0 short, 0 overflow, 0 year, 0 day, 0 too long
ferrow: daily files: 0 created, 0 appended to
ferrow: merge: $3 rows there already, $4, 0 daily files rewritten in order" \
      "$ferrow" -v --merge "../$1.raw")
    cmp merged/"$(name_of 25)" "$5" || fail "rows given again ($1) changed the day"
  }
  merged_again all 30010 30010 "0 conflicts" reference/"$(name_of 25)"
  merged_again changed 30010 30009 "1 conflict" reference/"$(name_of 25)"
  (cd merged && "$ferrow" ../conflict.raw >/dev/null &&
    "$ferrow" --merge ../all.raw >/dev/null) ||
    fail "the conflict was not put in order"
  cp merged/"$(name_of 25)" kept.csv
  [ "$(grep -c ',-7,99.9,' kept.csv)" -eq 1 ] &&
    [ "$(wc -l <kept.csv)" -eq 30012 ] ||
    fail "the day does not hold both rows at one time"
  merged_again other_first 30011 30011 "0 conflicts" kept.csv
  merged_again other_last 30011 30011 "0 conflicts" kept.csv
  merged_again lacking 30010 30010 "0 conflicts" kept.csv
  # A row the day lacks, given late: the day is written anew, in order.
  records 145 0 30010 | sed 100d >gap.raw
  records 145 99 1 >late.raw
  rm -f merged/*
  (cd merged && "$ferrow" --merge ../gap.raw ../late.raw >/dev/null) ||
    fail "the late merge failed"
  cmp merged/"$(name_of 25)" reference/"$(name_of 25)" ||
    fail "a late row was not merged in order"
  # The file's rows given again in order, a row after them, one of the
  # file's again, then a row between: the day comes out in order.
  records 145 1 2 >have.raw
  { records 145 1 2; records 145 10 1; records 145 1 1; records 145 5 1; } >mixed.raw
  { records 145 1 2; records 145 5 1; records 145 10 1; } >sorted.raw
  rm -f merged/* reference/*
  (cd reference && "$ferrow" ../sorted.raw >/dev/null)
  (cd merged && "$ferrow" ../have.raw >/dev/null &&
    "$ferrow" --merge ../mixed.raw >/dev/null) || fail "the mixed merge failed"
  cmp merged/"$(name_of 25)" reference/"$(name_of 25)" ||
    fail "a row after the file's, then one between: $(cat merged/"$(name_of 25)")"
  # Rows of one input given again into a day the run made, each settled
  # where it stands: a few rows back, among the rows waiting; further
  # back, once every row appended so far is read in; after more rows,
  # among those appended since, waiting or written; and a row before all of
  # a short day's rows, which the day then holds in order.
  {
    records 145 0 30000
    records 145 29990 1
    printf '29950,2014,145,1200,%s\r\n' "$other"
    records 145 29900 1
    records 145 30000 10
    records 145 30005 1
    records 145 29999 1
    records 145 30010 30000
    records 145 30001 1
    printf '59990,2014,145,1200,%s\r\n' "$other"
    records 146 1 3
    records 146 0 1
  } >repeats.raw
  { records 145 0 60010; records 146 0 4; } >unique.raw
  rm -f merged/* reference/*
  (cd reference && "$ferrow" ../unique.raw >/dev/null)
  (cd merged && expect 0 "Processing ../repeats.raw . . .
ferrow: 60021 lines read, 60014 rows written, 0 skipped: 0 short, 0 overflow, 0 year, 0 day, 0 too long
ferrow: daily files: 2 created, 0 appended to
ferrow: merge: 5 rows there already, 2 conflicts, 1 daily file rewritten in order" \
    "$ferrow" -v --merge --rejects=rejects.raw ../repeats.raw)
  for day in 25 26; do
    cmp merged/"$(name_of $day)" reference/"$(name_of $day)" ||
      fail "rows of one input given again changed day $day"
  done
  [ "$(cut -d, -f1,6 merged/rejects.raw)" = $'29950,99.9\n59990,99.9' ] ||
    fail "the conflicts in one input are not the rejected lines"
}

# Input that cycles line by line through more days than a plain run keeps
# open, every row already there: each day is opened, and read, at most
# twice (once more while the merge learns how many days come back), not
# once per switch.
test_merge_interleaved() {
  if [ "${FERROW_SYSTEM:-}" = windows ]; then
    echo "skipped: the emulator opens files out of strace's sight"
    exit 77
  fi
  local n
  for ((n = 0; n < 3000; n++)); do
    printf '0,2014,%d,%02d%02d,%s\r\n' $((140 + n % 6)) $((n / 360)) \
      $((n / 6 % 60)) "$VALUES"
  done >in.raw
  "$ferrow" in.raw >/dev/null || fail "first run"
  cat ./*.csv | cksum >before
  traced -f -o trace -e trace=open,openat "$ferrow" --merge in.raw >/dev/null ||
    fail "the merge failed"
  [ "$(grep -c '_SN107\.csv"' trace)" -le 12 ] ||
    fail "six days opened $(grep -c '_SN107\.csv"' trace) times"
  [ "$(cat ./*.csv | cksum)" = "$(cat before)" ] || fail "a day changed"
}

# What a writer cut off mid-row leaves, where it stands when the merge that
# brings the whole row comes: at the file's end, closed by a later plain
# run's line end, or cut at any byte of the last rows a kill stopped in
# the middle of a long write. The next merge leaves the file it would have
# made from the whole rows.
TORN_ROW_CASES=(
  "at the end, the row given after five other days|cut 10|days 140 141 142 143 144; row 145 7"
  "closed by a plain run's line end|cut 10; plain 145 20|days 141 142 143 144 146; row 145 7"
  "in the middle, then rows after it|cut 10; plain 145 20|row 145 7"
)

test_merge_torn_rows() {
  local entry name damage input step reference
  records 145 0 9 >all.raw
  records 145 20 1 >>all.raw
  mkdir whole && (cd whole && "$ferrow" --merge ../all.raw >/dev/null)
  reference=whole/$(name_of 25)
  for entry in "${TORN_ROW_CASES[@]}"; do
    IFS='|' read -r name damage input <<<"$entry"
    rm -rf case && mkdir case
    records 145 0 8 >case/first.raw
    (cd case && "$ferrow" first.raw >/dev/null)
    IFS=';' read -ra steps <<<"$damage"
    for step in "${steps[@]}"; do
      set -- $step
      case $1 in
      cut) truncate -s "-$2" "case/$(name_of 25)" ;;
      plain) records "$2" "$3" 1 >case/p.raw && "$ferrow" -C case case/p.raw >/dev/null ;;
      esac
    done
    : >case/in.raw
    IFS=';' read -ra steps <<<"$input"
    for step in "${steps[@]}"; do
      set -- $step
      case $1 in
      days) shift && for day; do records "$day" 0 1; done >>case/in.raw ;;
      row) records "$2" "$3" 1 >>case/in.raw ;;
      esac
    done
    records 145 8 1 >>case/in.raw
    records 145 20 1 >>case/in.raw
    "$ferrow" --merge -C case case/in.raw >/dev/null || fail "$name: status"
    cmp -s "case/$(name_of 25)" "$reference" ||
      fail "$name: $(cat -A "case/$(name_of 25)")"
  done
  # A kill that lands inside an appending write: the file ends anywhere in
  # the rows of that write.
  local size cut
  size=$(stat -c %s "$reference")
  for ((cut = size - 120; cut < size; cut += 7)); do
    head -c "$cut" "$reference" >"$(name_of 25)"
    "$ferrow" --merge all.raw >/dev/null 2>err.txt ||
      fail "cut at $cut: status: $(cat err.txt)"
    cmp -s "$(name_of 25)" "$reference" || fail "cut at $cut: not settled"
  done
}

# A day that is a link, and what a merge that was cut short left beside a
# day: the merge writes the file the link leads to and keeps the link; any
# run that opens a day removes its stale temporary.
test_merge_day_files() {
  mkdir d target
  records 145 10 2 >late.raw
  records 145 0 1 >early.raw
  "$ferrow" -C target late.raw >/dev/null || fail "first run"
  if [ "${FERROW_SYSTEM:-}" != windows ]; then
    ln -s "../target/$(name_of 25)" "d/$(name_of 25)"
    "$ferrow" --merge -C d early.raw >/dev/null || fail "merge through a link"
    [ -L "d/$(name_of 25)" ] || fail "the link was replaced by a file"
    [ "$(grep -c '^2014' "target/$(name_of 25)")" -eq 3 ] ||
      fail "the link's target did not get the row"
    [ "$(ls -A target d | grep -c merge)" -eq 0 ] || fail "a temporary was left"
    rm "d/$(name_of 25)"
  fi
  cp "target/$(name_of 25)" d/
  cp "d/$(name_of 25)" "d/.$(name_of 25).merge"
  cp "d/$(name_of 25)" "d/.$(name_of 26).merge"
  records 145 20 1 >more.raw
  "$ferrow" -C d more.raw >/dev/null || fail "plain run"
  [ ! -e "d/.$(name_of 25).merge" ] || fail "a plain run left the day's temporary"
  [ -e "d/.$(name_of 26).merge" ] || fail "a day not opened lost its temporary"
}

# A daily file too large for the memory the process may take: the merge
# that reads it ends with a message and a failure, the file as it was.
test_out_of_memory() {
  if [ "${FERROW_SYSTEM:-}" = windows ] || grep -q __asan_init "$ferrow"; then
    echo "skipped: the address-space limit is Linux's, and the sanitizers reserve more"
    exit 77
  fi
  { printf '%s\r\n' "$HEADER"; head -c $((96 << 20)) /dev/zero | tr '\0' x
    printf '\r\n'; } >"$(name_of 25)"
  cp "$(name_of 25)" before.csv
  records 145 0 1 >in.raw
  expect 1 "Processing in.raw . . .
Error: Out of memory." sh -c "ulimit -v 65536 && exec '$ferrow' --merge in.raw"
  cmp -s before.csv "$(name_of 25)" || fail "the daily file changed"
  [ "$(ls -A | grep -c merge)" -eq 0 ] || fail "a temporary was left"
}

# A report that runs out of memory in any of its threads says so and ends
# with status 1, as a conversion does, instead of aborting: two days, so
# that a second thread may read one, each of rows given again, whose times
# alone need more than the limit leaves, whichever thread reads it.
test_report_out_of_memory() {
  if [ "${FERROW_SYSTEM:-}" = windows ] || grep -q __asan_init "$ferrow"; then
    echo "skipped: the address-space limit is Linux's, and the sanitizers reserve more"
    exit 77
  fi
  local day
  for day in 25 26; do
    { printf '%s\r\n' "$HEADER"
      printf '2014-05-%s 12:00:01,-7,,,,,,,,,,\r\n' "$day"
      yes "2014-05-$day 12:00:00,-7,,,,,,,,,,"$'\r' | head -n 2000000
    } >"$(name_of $day)"
  done
  expect 1 "Error: Out of memory." sh -c "ulimit -v 30000 && exec '$ferrow' --report"
}

# Four runs at once on overlapping downloads, two of them backwards, so that
# merges rewrite days while other runs wait for them or append to them:
# with a plain run among them no row is lost or torn, and a merge of all
# four at once then leaves the files one merge of everything writes; four
# merges at once write those files straight away.
# merges_at_once WHEN: four merges at once leave the files of one merge of
# everything, in model/.
merges_at_once() {
  local day
  at_once "--merge in1.raw" "--merge in2.raw" "--merge in3.raw" \
    "--merge in4.raw" || fail "$1: a merge failed"
  for day in 25 26 27; do
    cmp -s "$(name_of $day)" "model/$(name_of $day)" ||
      fail "$1: day $day differs from one merge"
  done
}

test_concurrent_merges() {
  local round run
  awk -v values="$VALUES" 'BEGIN {
    for (n = 0; n < 45000; n++) {
      t = (n % 15000) * 5
      printf "%d,2014,%d,%02d%02d,%d,%s\n", t % 60, 145 + int(n / 15000),
        int(t / 3600), int(t / 60) % 60, n, values
    }
  }' >all.raw
  for run in 1 2 3 4; do
    tail -n +"$((run * 6000 - 5999))" all.raw | head -n 21000 >"in$run.raw"
  done
  tac in2.raw >in2.tmp && mv in2.tmp in2.raw
  tac in4.raw >in4.tmp && mv in4.tmp in4.raw
  mkdir model && (cd model && "$ferrow" --merge ../in1.raw ../in2.raw \
    ../in3.raw ../in4.raw >/dev/null)
  local rows
  rows=$(cat in1.raw in2.raw in3.raw in4.raw | sort -u | wc -l)
  for ((round = 0; round < 4; round++)); do
    rm -f ./*.csv
    at_once "--merge in1.raw" "--merge in2.raw" in3.raw "--merge in4.raw" ||
      fail "round $round: a mixed run failed"
    [ "$(cat ./*.csv | grep -v '^Timestamp' | sort -u | wc -l)" -eq "$rows" ] ||
      fail "round $round: rows lost in the mixed runs"
    [ "$(cat ./*.csv | grep -vc $'^2014-05-2[567] [0-9:]*,[0-9]*,-7,21.5,101.3,22.0,45.0,1,2,3,4,5\r$')" -eq 3 ] ||
      fail "round $round: torn rows or headers after the mixed runs"
    merges_at_once "round $round, after the mixed runs"
    rm -f ./*.csv
    merges_at_once "round $round"
    [ -z "$(ls -A | grep '\.merge$')" ] || fail "round $round: temporary files left"
  done
}

# The reject and state files named as another spelling of a file the run
# keeps for itself: each is refused before anything is written, instead of
# writing into that file or waiting for its own lock.
# case | setup | options | message
OWN_FILE_CASES=(
  "the same new file | | --state=X --rejects=X | The reject file X is the state file."
  "state file's lock | | --state=S --rejects=S.lock | The reject file S.lock is the state file's lock."
  "lock by another path | mkdir d | --state=d/S --rejects=d/../d/S.lock | The reject file d/../d/S.lock is the state file's lock."
  "hard link to a day | ln \$(name_of 25) rej.txt | --rejects=rej.txt | The reject file rej.txt is the daily file \$(name_of 25)."
  "hard link, -C | mkdir out && cp \$(name_of 25) out/ && ln out/\$(name_of 25) rej.txt | -C out --rejects=rej.txt | The reject file rej.txt is the daily file out\$(sep)\$(name_of 25)."
  "symbolic link to a day | ln -s \$(name_of 25) rej.txt | --rejects=rej.txt | The reject file rej.txt is the daily file \$(here)\$(name_of 25)."
  "state file, hard link | ln \$(name_of 25) st | --state=st | The state file st is the daily file \$(name_of 25)."
  "a merge's temporary | mkdir d | --merge -C d --rejects=d/.\$(name_of 25).merge | The reject file d/.\$(name_of 25).merge has the name of a daily file's temporary, which runs delete."
)
if [ "${FERROW_SYSTEM:-}" = windows ]; then
  # Names differ in case only, or by the dots that end them: one file.
  OWN_FILE_CASES+=(
    "another case | | --rejects=2014-05-25_zorl_raw_data_sn107.csv | The reject file 2014-05-25_zorl_raw_data_sn107.csv has the name of a daily file."
    "a trailing dot | | --state=\$(name_of 26). | The state file \$(name_of 26). is the daily file \$(here)\$(name_of 26)."
  )
  here() { printf 'Z:%s\\' "$(pwd | tr / '\\')"; }
  sep() { printf '\\'; }
else
  # A link that leads to no file yet tells the name it would have.
  OWN_FILE_CASES+=(
    "link to a day not yet made | ln -s \$(name_of 26) rej.txt | --rejects=rej.txt | The reject file rej.txt is the daily file \$(here)\$(name_of 26)."
    "a pipe as reject file | mkfifo p | --rejects=p | The reject file p is not a regular file."
    "a pipe as state file | mkfifo p | --state=p | The state file p is not a regular file."
    "a link to a pipe | mkfifo p && ln -s p st | --state=st --rejects=st.rej | The state file st is not a regular file."
  )
  here() { printf '%s/' "$PWD"; }
  sep() { printf /; }
fi

# A daily file with a second name (a hard link) is not written anew, which
# would leave the old rows under the other name: the merge says so, with
# status 1 and the file as it was. Rows it only appends reach both names.
test_merge_hard_link() {
  records 145 5 2 >later.raw
  records 145 0 2 >earlier.raw
  "$ferrow" later.raw >/dev/null || fail "first run"
  ln "$(name_of 25)" archive.csv
  local before out status
  before=$(cksum <"$(name_of 25)")
  out=$("$ferrow" --merge earlier.raw 2>&1)
  status=$?
  [ "$status" -eq 1 ] || fail "a rewrite: status $status"
  grep -q "^Error: Unable to write daily file $(name_of 25) anew: it has 2 names (hard links)" <<<"$out" ||
    fail "a rewrite: printed [$out]"
  [ "$(cksum <"$(name_of 25)")" = "$before" ] || fail "the file changed"
  records 145 9 1 >after.raw
  "$ferrow" --merge after.raw >/dev/null || fail "an append failed"
  cmp -s "$(name_of 25)" archive.csv || fail "an append parted the names"
  [ "$(grep -c . archive.csv)" -eq 4 ] || fail "the append: $(cat archive.csv)"
}

# A pipe or a folder with a day's name is a day that cannot be read, told
# at once: opening a pipe to read waits for a writer that never comes.
test_report_odd_files() {
  [ "${FERROW_SYSTEM:-}" = windows ] && { echo "no pipes in a Windows folder"; exit 77; }
  records 145 0 3 >in.raw
  records 146 0 3 >>in.raw
  records 147 0 3 >>in.raw
  "$ferrow" in.raw >/dev/null || fail "first run"
  rm "$(name_of 25)" "$(name_of 26)"
  mkfifo "$(name_of 25)"
  mkdir "$(name_of 26)"
  local out status
  out=$(timeout 10 "$ferrow" --report 2>/dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "status $status"
  grep -q "^2014-05-25  cannot read $(name_of 25): " <<<"$out" ||
    fail "the pipe: [$out]"
  grep -q "^2014-05-26  cannot read $(name_of 26): " <<<"$out" ||
    fail "the folder: [$out]"
  grep -q '^2014-05-27 ' <<<"$out" || fail "the readable day: [$out]"
}

test_own_files() {
  local entry name setup options message before out status
  { records 145 0 3; echo 'bad line'; records 146 0 3; } >in.raw
  "$ferrow" in.raw >/dev/null || fail "first run"
  for entry in "${OWN_FILE_CASES[@]}"; do
    IFS='|' read -r name setup options message <<<"$entry"
    name=${name% }
    rm -rf case && mkdir case && cp ./*.csv in.raw case/
    before=$(cd case && find . | sort && cat ./*.csv | cksum)
    # shellcheck disable=SC2086
    out=$(cd case && eval "${setup:-:}" && eval "message=\"${message# }\"" &&
      eval "options=\"$options\"" &&
      echo "$message" && timeout 20 "$ferrow" $options in.raw)
    status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status"
    [ "$(sed -n '2,$p' <<<"$out")" = "Error: $(head -n 1 <<<"$out")" ] ||
      fail "$name: printed [$out]"
    # Only what the setup made is new; no daily file changed.
    [ "$(cd case && cat ./*.csv | cksum)" = "$(tail -n 1 <<<"$before")" ] ||
      fail "$name: a daily file changed"
    [ ! -e case/X ] && [ ! -e case/S ] || fail "$name: a state file was written"
  done
  # The null device is no file, but takes rejected lines as asked; on
  # Windows it is NUL, refused above as a device.
  [ "${FERROW_SYSTEM:-}" = windows ] && return
  rm -rf case && mkdir case && cp in.raw case/
  (cd case && "$ferrow" -q --rejects=/dev/null in.raw) ||
    fail "rejects to the null device: status $?"
}

# Windows paths that name no plain folder or file: refused before anything
# is read, with the message of their option. A drive alone is the current
# folder on that drive, and a name that ends in dots or blanks the name
# without them, as the system takes it, wherever it stands in a path.
WINDOWS_PATH_CASES=(
  '--rejects|NUL|Error: The reject file NUL is a device, not a file.'
  '--rejects|nul.txt|Error: The reject file nul.txt is a device, not a file.'
  '--state|COM1|Error: The state file COM1 is a device, not a file.'
)

test_windows_paths() {
  local entry option value message out
  records 145 0 3 >in.raw
  mkdir daily
  for entry in "${WINDOWS_PATH_CASES[@]}"; do
    IFS='|' read -r option value message <<<"$entry"
    out=$("$ferrow" "$option" "$value" in.raw 2>&1)
    [ $? -eq 1 ] || fail "$option $value: status"
    [ "${out#"$message"}" != "$out" ] || fail "$option $value: printed [$out]"
  done
  [ -z "$(ls daily)" ] && [ ! -e "$(name_of 25)" ] || fail "a daily file was written"
  expect 0 "Processing in.raw . . ." "$ferrow" -C Z: in.raw
  [ -s "$(name_of 25)" ] || fail "-C Z: did not write into the current folder"
  for value in daily. 'daily ' 'daily. .'; do
    rm -f daily/*
    expect 0 "" "$ferrow" -q -C "$value" --state="$value/state" in.raw
    [ -s "daily/$(name_of 25)" ] && [ -s daily/state ] ||
      fail "-C '$value' did not write into daily: [$(ls daily)]"
  done
}

# Each name a wildcard lists is the file of that name, and every check sees
# it as a shell's expansion would show it: the long name is matched, not
# the 8.3 one; a reject file among the matches is refused; --state takes a
# pattern that matches one file; a drive stays on the names; and a name the
# system would take for a device, or trim, opens the file listed.
test_windows_names() {
  local prefix drive_c n
  records 145 0 1 >dl-1.raw
  for n in 'dl-1.raw~' 'long name here.rawx' data.raw1 x.rawold; do
    records 145 9 1 >"$n"
  done
  expect 0 "Processing dl-1.raw . . ." "$ferrow" '*.raw'
  [ "$(grep -c '^2014' "$(name_of 25)")" -eq 1 ] ||
    fail "*.raw converted more than dl-1.raw: $(cat "$(name_of 25)")"
  rm -f ./*

  printf 'old\n' >skipped.raw
  printf '5,2014,145,1230,-7,1\nbad\n' >in.raw
  cp skipped.raw skipped.before && cp in.raw in.before
  expect 1 "Error: The reject file skipped.raw is the input file." \
    "$ferrow" --rejects=skipped.raw '*.raw'
  expect 1 "Error: The reject file in.raw is the input file." \
    "$ferrow" --rejects=in.raw 'in*.raw'
  cmp -s skipped.raw skipped.before && cmp -s in.raw in.before ||
    fail "a reject file that is an input was written"
  rm -f ./*

  records 145 0 1 >station1.raw
  expect 0 "Processing station1.raw . . ." "$ferrow" --state=s 'station*.raw'
  [ -s "$(name_of 25)" ] || fail "--state with a pattern converted nothing"
  records 145 1 1 >station2.raw
  expect 2 "ferrow: option '--state' follows one input; give it one FILE
Try 'ferrow --help' for more information." "$ferrow" --state=s 'station*.raw'
  rm -f ./*

  # The folder is on Z:, so C: names drive C's own current folder, its root.
  prefix=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ferrow-wine}
  drive_c=$prefix/drive_c/ferrow-q$$.raw
  records 145 7 1 >"$drive_c"
  records 145 8 1 >"ferrow-q$$.raw"
  expect 0 "Processing C:ferrow-q$$.raw . . ." "$ferrow" "C:ferrow-q*.raw"
  rm -f "$drive_c"
  [ "$(cut -c18-19 "$(name_of 25)" | tail -n 1)" = 07 ] ||
    fail "C:ferrow-q*.raw read another folder's file: $(cat "$(name_of 25)")"
  rm -f ./*

  records 145 1 1 >nul.raw
  records 145 2 1 >com1.raw
  records 145 3 1 >data.raw
  records 145 4 1 >data.raw.
  mkdir devices dots
  timeout 60 "$ferrow" -C devices '*.raw' >/dev/null 2>&1 ||
    fail "*.raw with nul.raw and com1.raw: status $?"
  timeout 60 "$ferrow" -C dots 'data*' >/dev/null 2>&1 ||
    fail "data* with data.raw.: status $?"
  [ "$(grep '^2014' "devices/$(name_of 25)" | cut -c18-19 | sort | tr -d '\n')" = 010203 ] ||
    fail "*.raw: $(cat "devices/$(name_of 25)")"
  [ "$(grep '^2014' "dots/$(name_of 25)" | cut -c18-19 | sort | tr -d '\n')" = 0304 ] ||
    fail "data*: $(cat "dots/$(name_of 25)")"
}

# A day's file whose name on disk differs in case is the day's file: a run
# that fails at the next day undoes what it appended there, and the run
# after it writes each row once.
test_windows_case_variant_day() {
  local day lower
  day=$(name_of 25)
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$day")
  mkdir out
  printf '%s\r\n' "$HEADER" >"out/$lower"
  mkdir "out/$(name_of 26)"
  { records 145 0 3; records 146 0 3; } >in.raw
  "$ferrow" -C out --state=st in.raw >/dev/null 2>&1
  [ $? -eq 1 ] || fail "a day that cannot be opened: status"
  [ "$(grep -c '^2014' "out/$lower")" -eq 0 ] ||
    fail "the failed run's rows stayed: $(cat "out/$lower")"
  rmdir "out/$(name_of 26)"
  expect 0 "Processing in.raw . . ." "$ferrow" -C out --state=st in.raw
  [ "$(grep -c '^2014' "out/$lower")" -eq 3 ] ||
    fail "rows of the day once each: $(cat "out/$lower")"
  # The report reads the day under that name too.
  local report
  report=$("$ferrow" --report=csv -C out --from=2014-05-25 --to=2014-05-25)
  grep -q "^2014-05-25,$lower,3," <<<"$report" || fail "the report: [$report]"
  # A folder name that ends in a dot is the folder without it, as the
  # system reads it: the report finds the same day there.
  [ "$("$ferrow" --report=csv -C out. --from=2014-05-25 --to=2014-05-25)" = \
    "$report" ] || fail "-C out.: not the folder out"
}

# A day noted before its file existed, in a folder given by a link, is the
# day the run finds there later, once another process made it: the run
# notes one file, and when it fails further on, its undo leaves that file
# as the other process made it, and ends.
test_windows_linked_folder_day() {
  local status n
  mkdir arch
  ln -s arch archlink
  { records 145 0 3; records 146 0 3; records 150 0 3; records 151 0 1; } >in.raw
  mkdir "arch/$(name_of 31)"
  # Another run holds day 26 until its input ends.
  { records 146 9 1; sleep 6; } | "$ferrow" -C arch - >/dev/null &
  for ((n = 0; n < 100; n++)); do
    [ -e "arch/$(name_of 26)" ] && break
    sleep 0.1
  done
  timeout 60 "$ferrow" -C archlink --state=st in.raw >/dev/null 2>&1 &
  local run=$!
  # The run has written day 25 and waits for day 26: day 30 appears.
  for ((n = 0; n < 100; n++)); do
    [ -s "arch/$(name_of 25)" ] && break
    sleep 0.1
  done
  { printf '%s\r\n' "$HEADER"; records 150 9 1 | sed 's/^9,2014,150,1200/2014-05-30 12:00:09/'; } >"arch/$(name_of 30)"
  cp "arch/$(name_of 30)" day30.before
  wait "$run"
  status=$?
  wait
  [ "$status" -eq 1 ] || fail "the run that fails at day 31: status $status"
  cmp -s "arch/$(name_of 30)" day30.before ||
    fail "day 30 is not as the other process made it: $(cat "arch/$(name_of 30)")"
  [ "$(grep -c '^2014' "arch/$(name_of 26)")" -eq 1 ] ||
    fail "day 26 holds more than the other run's row: $(cat "arch/$(name_of 26)")"
}

# A day written anew by a merge keeps who may read it. Wine shows the
# access list as a mode, which it maps loosely: others must stay without
# access, as they were.
test_windows_merge_keeps_access() {
  records 145 1 1 >late.raw
  records 145 0 1 >early.raw
  "$ferrow" late.raw >/dev/null
  chmod 600 "$(name_of 25)"
  expect 0 "Processing early.raw . . ." "$ferrow" --merge early.raw
  [ $(($(stat -c %#a "$(name_of 25)") & 07)) -eq 0 ] ||
    fail "others may read the day now: mode $(stat -c %a "$(name_of 25)")"
  [ "$(grep -c '^2014' "$(name_of 25)")" -eq 2 ] || fail "the day was not merged"
}

# A temporary that a run killed while writing a day anew left behind, and
# that is still held open for a moment, as after a kill until the system
# has closed the dead run's handles: the next merge waits for it instead of
# failing.
test_windows_temporary_in_use() {
  local temporary n
  temporary=.$(name_of 25).merge
  records 145 1 1 >late.raw
  records 145 0 1 >early.raw
  records 145 0 2 >both.raw
  mkdir reference && (cd reference && "$ferrow" ../both.raw >/dev/null)
  "$ferrow" --merge late.raw >/dev/null
  # The prompt holds the file it sends output to while "more" waits for
  # the end of its input.
  (sleep 2 | "$FERROW_EMULATOR" cmd /c "more > $temporary") &
  for ((n = 0; n < 50; n++)); do
    [ -e "$temporary" ] && break
    sleep 0.1
  done
  [ -e "$temporary" ] || fail "the temporary was not held"
  expect 0 "Processing early.raw . . ." "$ferrow" --merge early.raw
  wait
  cmp -s "$(name_of 25)" "reference/$(name_of 25)" ||
    fail "the day was not written anew: $(cat "$(name_of 25)")"
  [ ! -e "$temporary" ] || fail "the temporary was left"
}

# The command prompt leaves wildcards to the program: it expands * and ?
# itself, in name order; a pattern that matches nothing is a FILE that
# cannot be opened, and a name without wildcards is taken as it is.
test_windows_wildcards() {
  records 145 0 1 >b.raw
  records 145 1 1 >'x y.raw'
  records 145 2 1 >a.raw
  records 145 3 1 >'[c].raw'
  expect 1 "Processing a.raw . . .
Processing b.raw . . .
Processing x y.raw . . .
Processing *.none . . .
Error: Unable to open input file.
ferrow: *.none: Invalid name
Processing [c].raw . . ." "$ferrow" '?.raw' 'x*' '*.none' '[c].raw'
  [ "$(cut -c18-19 "$(name_of 25)" | tail -n 4 | tr -d '\n')" = 02000103 ] ||
    fail "rows not in the order of the files: $(cat "$(name_of 25)")"
}

"test_$2"
finish
