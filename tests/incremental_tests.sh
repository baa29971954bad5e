#!/usr/bin/env bash
# Tests of --state on the real program: growing, unchanged and changed
# inputs, damaged state files, and the crash test: an input grows in
# chunks, lines split across them; after each chunk the run is killed at
# the k-th write, fsync, ftruncate or rename, for every k it reaches, then
# run again unharmed. Every daily file and the reject file must then be
# byte for byte what one plain run over the input so far writes.
# usage: incremental_tests.sh BIN_DIR TEST_NAME
source "$(dirname "$0")/script_test_lib.sh" "$1"
kill_points=0

VALUES='-7,21.5,101.3,22.0,45.0,1,2,3,4,5,6'

# Set to --merge for the crash test of merging runs: the reference is then
# one merging run too.
MERGE=()

# The input: three days, rejected lines among them.
make_input() {
  local n
  for ((n = 0; n < 240; n++)); do
    printf '%d,2016,%d,%04d,%s\r\n' "$((n % 60))" "$((59 + n / 80))" \
      "$((n % 1440))" "$VALUES"
    ((n % 37 == 5)) && printf 'damaged line %d\r\n' "$n"
  done
}

# Everything the runs leave that a user keeps, one file per line with its
# checksum; the state file's own temporary files are left out.
snapshot() {
  (cd "$1" && find . -type f ! -name 'state*' -print0 | sort -z |
    xargs -0 -r sha256sum)
}

# reference DIR: one plain run over the finished lines of grow.raw.
reference() {
  rm -rf "$1" && mkdir "$1"
  local size
  size=$(perl -0777 -ne 'print rindex($_, "\n") + 1' grow.raw)
  head -c "$size" grow.raw >"$1.raw"
  (cd "$1" && "$ferrow" "${MERGE[@]}" --rejects=rejects.raw "../$1.raw" \
    >/dev/null)
  rm -f "$1.raw"
}

run_state() {
  local out
  out=$(cd "$1" && "$ferrow" "${MERGE[@]}" --state=state \
    --rejects=rejects.raw ../grow.raw 2>&1) && return
  echo "the run in $1 printed [$out]"
  return 1
}

# killed_status DIR CALL K ARGS...: runs the program in DIR under strace,
# killed at the K-th CALL (for a write, the K-th to a file KEPT_FILES
# names, if any), and prints its exit status (137 when killed).
killed_status() {
  local dir=$1 call=$2 k=$3 folder file only=()
  shift 3
  if [ "$call" = write ]; then
    folder=$(cd "$dir" && pwd)
    for file in $KEPT_FILES; do only+=(-P "$folder/$file"); done
  fi
  (cd "$dir" && { strace -f -o /dev/null "${only[@]}" \
    -e inject="$call":signal=KILL:when="$k" "$ferrow" "$@" >/dev/null 2>&1
    echo $?; } 2>/dev/null)
}

# expect_refused DIR WHAT PATTERN: a --state run over grow.raw in DIR exits
# 1 with a message matching PATTERN and changes no file.
expect_refused() {
  local dir=$1 what=$2 pattern=$3 before out
  before=$(snapshot "$dir")
  out=$(cd "$dir" && "$ferrow" --state=state ../grow.raw)
  [ $? -eq 1 ] || fail "$what: not refused"
  grep -q "$pattern" <<<"$out" || fail "$what: message [$out]"
  [ "$(snapshot "$dir")" = "$before" ] || fail "$what: files changed"
}

# A clean run after a kill at the k-th call of one kind; returns 1 once the
# run finishes before reaching it.
kill_and_recover() {
  local call=$1 k=$2 base=$3
  rm -rf killed && cp -a "$base" killed
  [ "$(killed_status killed "$call" "$k" "${MERGE[@]}" --state=state \
    --rejects=rejects.raw ../grow.raw)" -eq 137 ] || return 1
  kill_points=$((kill_points + 1))
  run_state killed || fail "$call #$k: the run after the kill failed"
  [ "$(snapshot killed)" = "$(snapshot reference)" ] ||
    fail "$call #$k at chunk $chunk: files differ from one plain run"
  # And nothing is converted twice by a further run.
  run_state killed
  [ "$(snapshot killed)" = "$(snapshot reference)" ] ||
    fail "$call #$k at chunk $chunk: a further run changed the files"
  return 0
}

# The calls to kill the run at. Under Wine, which runs the Windows programs
# here, every message to Wine's own server is a write as well, thousands in
# each run: there a kill at a write counts only the writes to the files a
# user keeps, and syncs come as fdatasync too.
if [ "${FERROW_SYSTEM:-}" = windows ]; then
  KILL_CALLS='write fsync fdatasync ftruncate rename'
  KEPT_FILES='2016-02-28_ZORL_Raw_Data_SN107.csv 2016-02-29_ZORL_Raw_Data_SN107.csv
    2016-03-01_ZORL_Raw_Data_SN107.csv rejects.raw'
  LEAST_KILL_POINTS=35
  # Wine's server, not the program, renames a file: a merge's rewrite of a
  # day offers only its writes to kill it at.
  LEAST_MERGE_KILL_POINTS=1
else
  KILL_CALLS='write fsync ftruncate rename'
  KEPT_FILES=
  LEAST_KILL_POINTS=50
  LEAST_MERGE_KILL_POINTS=6
fi

test_kill_everywhere() {
  make_input >full.raw
  local total chunk=0 offset=0 step call k
  total=$(wc -c <full.raw)
  : >grow.raw
  mkdir base
  # Chunk sizes that cut lines anywhere, a CR from its LF included.
  for step in 1 700 2001 3333 1 5000 9999 "$total"; do
    chunk=$((chunk + 1))
    tail -c +"$((offset + 1))" full.raw | head -c "$step" >>grow.raw
    offset=$(wc -c <grow.raw)
    reference reference
    for call in $KILL_CALLS; do
      for ((k = 1; ; k++)); do
        kill_and_recover "$call" "$k" base || break
      done
    done
    run_state base || fail "chunk $chunk: the plain incremental run failed"
    [ "$(snapshot base)" = "$(snapshot reference)" ] ||
      fail "chunk $chunk: incremental files differ from one plain run"
    [ "$offset" -ge "$total" ] && break
  done
  echo "kill points: $kill_points"
  [ "$kill_points" -gt "$LEAST_KILL_POINTS" ] || fail "too few kill points: $kill_points"
}

# The same with --merge: its hours of 00:60 to 00:99 come after 01:00, so
# each day is written anew as well as appended to, and a kill may fall in
# the writing of a day beside its file or in the rename over it.
test_kill_everywhere_merge() {
  MERGE=(--merge)
  test_kill_everywhere
}

# A merge without --state, killed at every write and rename, then run
# again: the kill leaves each day's old file or its new one, or an append
# cut anywhere, and the run after it finishes the days as one merge would.
# The files hold rows the killed run is not given, which a torn rewrite
# would lose.
test_kill_merge_plain() {
  make_input >full.raw
  head -n 130 full.raw >first.raw
  tail -n +60 full.raw >second.raw
  local call k days out kills=0
  mkdir base reference
  (cd base && "$ferrow" --merge ../first.raw >/dev/null)
  cp -a base/. reference/
  (cd reference && "$ferrow" --merge ../second.raw >/dev/null)
  days=$(cd reference && sha256sum ./*.csv)
  for call in write rename; do
    for ((k = 1; ; k++)); do
      rm -rf killed && cp -a base killed
      [ "$(killed_status killed "$call" "$k" --merge ../second.raw)" -eq 137 ] ||
        break
      kills=$((kills + 1))
      out=$(cd killed && "$ferrow" --merge ../second.raw 2>&1) ||
        fail "$call #$k: the run after the kill failed: [$out]"
      [ "$(cd killed && sha256sum ./*.csv)" = "$days" ] ||
        fail "$call #$k: files differ from one merge"
      [ -z "$(ls -A killed | grep '\.merge$')" ] ||
        fail "$call #$k: a temporary file was left"
    done
  done
  echo "kill points: $kills"
  [ "$kills" -ge "$LEAST_MERGE_KILL_POINTS" ] ||
    fail "too few kill points: $kills"
}

# Killed mid-run, then another run appends to a day before the next --state
# run, which takes out the killed run's rows and keeps the other's: the
# files are then those of the other run followed by one whole run. Where
# the other run's rows are copies of the very rows the killed run would
# have written next, right after its own, the bytes are those the killed
# run alone leaves when a power cut keeps its last write: they are taken
# for its own, and the files hold them once, as one run leaves them.
# case | what a power cut left of the killed run's rows of day 59, or what
# the killed run wrote around another's | the other run's input | the
# other's rows and one run, or one run's rows once
OTHER_RUN_CASES=(
  "all its rows | all | other.raw | recovered"
  "a cut-off row | all but 5 bytes | other.raw | recovered"
  "part of its rows | 40 rows | other.raw | recovered"
  "its rows again from the start | 40 rows | day59.raw | recovered"
  "went on after the other's row | the other's row after 40 | - | recovered"
  "all its rows again | all | day59.raw | recovered"
  "its next rows, copied | 40 rows | rest59.raw | once"
)

# cut_day59 WHAT DIR: leaves in DIR's day 59 what a power cut may keep.
cut_day59() {
  local day="$2/2016-02-28_ZORL_Raw_Data_SN107.csv"
  case $1 in
    all) ;;
    "all but 5 bytes") truncate -s "$(($(wc -c <"$day") - 5))" "$day" ;;
    "40 rows") truncate -s "$(head -n 41 "$day" | wc -c)" "$day" ;;
    "the other's row after 40")
      # The killed run closed the day, the other wrote to it, the killed
      # run opened it again, noted where the other's row lies, and went on.
      local end other='2016-02-28 23:59:59,other run,,,,,,,,,,\r\n'
      end=$(head -n 41 "$day" | wc -c)
      awk -v row="$other" 'NR == 42 { printf row } 1' "$day" >"$day.new"
      cat "$day.new" >"$day" && rm "$day.new"
      awk -v gap="gap $end $((end + $(printf "$other" | wc -c)))" \
        '{ print } /^pending-daily .*2016-02-28/ { print gap }' \
        "$2/state" >"$2/state.new" && mv "$2/state.new" "$2/state"
      ;;
  esac
}

# other_run_case DIR LEFT OTHER: a --state run in DIR killed, what a power
# cut leaves of its day 59, then a plain run over OTHER.
other_run_case() {
  rm -rf "$1" && mkdir "$1"
  [ "$(killed_status "$1" fsync 5 --state=state --rejects=rejects.raw \
    ../grow.raw)" -eq 137 ] || fail "the run was not killed"
  cut_day59 "$2" "$1"
  [ "$3" = - ] || (cd "$1" && "$ferrow" "../$3" >/dev/null)
}

test_other_rows_kept() {
  make_input >grow.raw
  printf '59,2016,59,2359,other run\r\n' >other.raw
  grep ',2016,59,' grow.raw >day59.raw
  tail -n +41 day59.raw >rest59.raw
  local row name left other expected call k
  for row in "${OTHER_RUN_CASES[@]}"; do
    IFS='|' read -r name left other expected <<<"$row"
    name=${name% } left=${left# } left=${left% } other=${other# }
    other=${other% } expected=${expected# }
    rm -rf reference && mkdir reference
    [ "$other" = - ] || [ "$expected" = once ] ||
      (cd reference && "$ferrow" "../$other" >/dev/null)
    [ "$left" != "the other's row after 40" ] ||
      (cd reference && "$ferrow" ../other.raw >/dev/null)
    run_state reference
    other_run_case run "$left" "$other"
    run_state run || fail "$name: the recovering run failed"
    [ "$(snapshot run)" = "$(snapshot reference)" ] ||
      fail "$name: files differ from the other run and one run"
    # A kill at any step of the recovery, then the next run, changes
    # nothing of the outcome. Its calls come first: the rewrite of a day (a
    # write, an fsync, a rename), the folder's fsync, the state's save.
    for call in $KILL_CALLS; do
      for ((k = 1; k <= 4; k++)); do
        other_run_case killed "$left" "$other"
        [ "$(killed_status killed "$call" "$k" --state=state \
          --rejects=rejects.raw ../grow.raw)" -eq 137 ] || break
        run_state killed ||
          fail "$name, $call #$k: the run after the kill failed"
        [ "$(snapshot killed)" = "$(snapshot reference)" ] ||
          fail "$name, $call #$k: files differ from the other run and one run"
      done
    done
  done
}

# What a recovery meets after a run with -C out was killed at its first
# write to 2016-02-29, and what it must then do: a day it cannot open, a
# folder that has gone, a day that held data and has gone stop it with
# its pending list kept; once the cause is mended, the next run recovers
# and the files are one plain run's. A day that the killed run created and
# that has gone held nothing of it, and a day it noted ahead of its input
# is not its own: for those the run goes on at once.
DAY59=2016-02-28_ZORL_Raw_Data_SN107.csv
DAY60=2016-02-29_ZORL_Raw_Data_SN107.csv
# case | before the rerun | the rerun's -C | its status | its message | mend
RECOVERY_CASES=(
  "folder gone | mv out moved | moved | 1 | ^Error: Unable to undo the run cut short in .*out.$DAY59: its folder .*out. is gone. Put the folder back where it was, or delete state to convert the input from its start.$ | mv moved out"
  "held data, gone | rm out/$DAY59 | out | 1 | ^Error: Unable to undo the run cut short in .*out.$DAY59: the file is gone, though it held [0-9]* bytes before that run. Put it back, or delete state to convert the input from its start.$ | cp -p saved.csv out/$DAY59"
  "created, gone | rm out/$DAY59 | out | 0 | ^Processing ../grow.raw . . .$ | "
  "a day noted ahead, another run's | printf '1,2016,65,0000,other run\\r\\n' >other.raw && $ferrow -C out other.raw >/dev/null | out | 0 | ^Processing ../grow.raw . . .$ | grep -q 'other run' out/2016-03-05_ZORL_Raw_Data_SN107.csv && rm out/2016-03-05_ZORL_Raw_Data_SN107.csv"
  "same rows from another run, taken for its own | grep ',2016,60,' ../full.raw >copy.raw && $ferrow -C out copy.raw >/dev/null | out | 0 | ^Processing ../grow.raw . . .$ | "
)
# Wine opens files relative to a folder it holds open, where strace cannot
# tell one file's opens from another's.
[ "${FERROW_SYSTEM:-}" = windows ] || RECOVERY_CASES+=(
  "unopenable | | out | 1 | ^Error: Unable to undo the run cut short in .*out.$DAY59: Permission denied.$ | "
)

test_recovery_cases() {
  make_input >full.raw
  head -c 3000 full.raw >grow.raw
  local entry name before dir status pattern mend out got folder
  for entry in "${RECOVERY_CASES[@]}"; do
    IFS='|' read -r name before dir status pattern mend <<<"$entry"
    name=$(echo $name) dir=$(echo $dir) status=$(echo $status)
    pattern=${pattern# } pattern=${pattern% } mend=${mend# }
    rm -rf run && mkdir -p run/out
    head -c 3000 full.raw >grow.raw
    # The days that held data before the killed run: its undo has a size
    # other than 0 to go back to.
    if [ "$name" = "held data, gone" ]; then
      (cd run && "$ferrow" --state=state -C out ../grow.raw >/dev/null)
    fi
    cp full.raw grow.raw
    [ "$(KEPT_FILES=out/2016-02-29_ZORL_Raw_Data_SN107.csv killed_status run write 1 \
      --state=state -C out ../grow.raw)" -eq 137 ] || fail "$name: not killed"
    [ -s "run/out/$DAY59" ] || fail "$name: the killed run wrote nothing"
    cp -p "run/out/$DAY59" run/saved.csv
    cp run/state run/state.before
    (cd run && eval "${before:-:}")
    if [ "$name" = unopenable ]; then
      folder=$(cd run/out && pwd)
      out=$(cd run && traced -f -o /dev/null -P "$folder/$DAY59" \
        -e inject=openat:error=EACCES "$ferrow" --state=state -C out ../grow.raw)
    else
      out=$(cd run && "$ferrow" --state=state -C "$dir" ../grow.raw)
    fi
    got=$?
    [ "$got" -eq "$status" ] || fail "$name: status $got, want $status"
    grep -q "$pattern" <<<"$out" || fail "$name: printed [$out]"
    if [ "$status" -ne 0 ]; then
      cmp -s run/state run/state.before || fail "$name: the pending list changed"
      (cd run && eval "${mend:-:}")
      (cd run && "$ferrow" --state=state -C out ../grow.raw >/dev/null) ||
        fail "$name: the run after the mend failed"
    else
      (cd run && eval "${mend:-:}") || fail "$name: the check after the run failed"
    fi
    rm -rf reference && mkdir reference
    (cd reference && "$ferrow" ../grow.raw >/dev/null)
    [ "$(snapshot run/out)" = "$(snapshot reference)" ] ||
      fail "$name: files differ from one plain run"
  done
}

# A merge killed inside its write to a reject file whose last line had no
# line end: the write that was cut short left the line end the run puts
# first and part of a skipped line, and the recovery, looking for the
# conflict after them, finds the file too short to hold it. The file is
# cut back, and the run again writes both lines once.
test_reject_file_mid_line() {
  MERGE=(--merge)
  mkdir run
  printf '0,2016,59,0000,%s\r\n' "$VALUES" >grow.raw
  (cd run && "$ferrow" -q ../grow.raw)
  printf 'bad\n0,2016,59,0000,-7,99\r\n' >grow.raw
  printf 'half a line' >run/rejects.raw
  [ "$(KEPT_FILES=rejects.raw killed_status run write 1 "${MERGE[@]}" \
    --state=state --rejects=rejects.raw ../grow.raw)" -eq 137 ] ||
    fail "not killed"
  printf '\nbad' >>run/rejects.raw
  run_state run || fail "the run after the kill"
  printf 'half a line\nbad\n0,2016,59,0000,-7,99\r\n' | cmp - run/rejects.raw ||
    fail "reject file: [$(cat -A run/rejects.raw)]"
}

# The state cannot be saved (its rename fails, as in a read-only or full
# folder): the run says so, naming the state file, and leaves no daily or
# reject file behind, new or changed: at the first save, with a day that
# held data, and at the third save, after rows were written and are undone.
test_state_unsaved() {
  if [ "${FERROW_SYSTEM:-}" = windows ]; then
    echo "skipped: Wine renames in its server, out of strace's reach"
    exit 77
  fi
  make_input >grow.raw
  local day when
  for day in none old later; do
    when=1
    [ "$day" = later ] && when=3+
    rm -rf run && mkdir -p run/out
    [ "$day" = old ] && printf 'kept\r\n' >run/out/2016-02-28_ZORL_Raw_Data_SN107.csv
    local before out
    before=$(snapshot run)
    out=$(cd run && traced -f -o /dev/null -e inject=rename:error=ENOSPC:when=$when \
      "$ferrow" -v --state=state -C out --rejects=out/rejects.raw ../grow.raw 2>&1)
    [ $? -eq 1 ] || fail "$day: not a failure"
    grep -q '^Error: Unable to write state file state: No space left on device.$' <<<"$out" ||
      fail "$day: printed [$out]"
    # Nothing of the run stands, and the summary says so.
    grep -q '^ferrow: \([1-9][0-9]*\) lines\? read, 0 rows written, \1 not kept, 0 skipped: ' <<<"$out" ||
      fail "$day: summary [$out]"
    grep -q '; from byte 0, 0 bytes consumed$' <<<"$out" || fail "$day: summary [$out]"
    [ "$(snapshot run)" = "$before" ] || fail "$day: files left: $(ls run/out)"
  done
}

# No two runs wait on each other in a circle, the reject file and the
# recovery included: each case must end well within the time limit.
test_lock_order() {
  if [ "${FERROW_SYSTEM:-}" = windows ]; then
    echo "skipped: Wine reads a FIFO that has no data yet as ended"
    exit 77
  fi
  local day59=out/2016-02-28_ZORL_Raw_Data_SN107.csv
  local day60=out/2016-02-29_ZORL_Raw_Data_SN107.csv
  mkdir -p run/out
  # A recovery holds the reject file (first in its pending list: a line
  # too long to hold is kept at once) when it comes to a day that a plain
  # run holds, which will want the reject file at its end.
  { head -c 1100000 /dev/zero | tr '\0' x; printf '\n'
    make_input | head -n 80; } >run/grow.raw
  [ "$(cd run && KEPT_FILES=$day59 killed_status . write 1 --state=state \
    -C out --rejects=out/R.txt grow.raw)" -eq 137 ] || fail "not killed"
  grep -q 'pending-rejects.*pending-daily' <<<"$(tr '\n' ' ' <run/state)" ||
    fail "pending list: $(cat run/state)"
  mkfifo run/fifo
  # A first block of rows, so that the plain run holds the day while it
  # waits for the rest.
  { yes '1,2016,59,0000,other run' | head -n 45000
    printf 'bad line\r\n'; sleep 3; } >run/fifo &
  (cd run && timeout 30 "$ferrow" -C out --rejects=out/R.txt fifo >/dev/null) &
  local plain=$! tries=0
  # The plain run holds the day once it has written to it.
  until [ -s "run/$day59" ] || ((++tries > 100)); do sleep 0.1; done
  local out status
  out=$(cd run && timeout 30 "$ferrow" --state=state -C out \
    --rejects=out/R.txt grow.raw)
  status=$?
  wait "$plain" || fail "the plain run: status $?"
  # The plain run's lines came after the killed run's in the reject file:
  # the recovery keeps them and takes out the killed run's, which the run
  # after it keeps again, once.
  [ "$status" -eq 0 ] || fail "the recovery: status $status [$out]"
  grep -q 'other run' "run/$day59" || fail "the plain run's row is gone"
  grep -q '^bad line' run/out/R.txt || fail "the plain run's rejected line is gone"
  [ "$(grep -c '^xxx' run/out/R.txt)" -eq 1 ] ||
    fail "the killed run's long line is not there once"

  # Two recoveries whose pending lists name the same days in opposite
  # orders, started while a third process holds the first day.
  rm -rf run && mkdir -p run/out
  make_input | head -n 200 >run/in.raw
  printf 'x\r\n' >"run/$day59"
  printf 'x\r\n' >"run/$day60"
  local name first second
  for name in A B; do
    first=$day59 second=$day60
    [ "$name" = B ] && first=$day60 second=$day59
    printf '%s\n' 'ferrow state 1' 'program ferrow' 'version 1.0.0' \
      "input $PWD/run/in.raw" 'saved 2026-01-01T00:00:00Z' 'position 0' \
      'head 0 cbf29ce484222325' 'window 0 cbf29ce484222325' \
      "pending-daily 0 $PWD/run/$first" "pending-daily 0 $PWD/run/$second" \
      >"run/$name.state"
  done
  (cd run && flock "$day59" sleep 2) &
  sleep 0.5
  (cd run && timeout 30 "$ferrow" --state=A.state -C out in.raw >/dev/null) &
  local a=$!
  (cd run && timeout 30 "$ferrow" --state=B.state -C out in.raw >/dev/null) &
  local b=$!
  wait "$a"; status=$?
  [ "$status" -eq 1 ] || fail "recovery A: status $status"
  wait "$b"; status=$?
  [ "$status" -eq 1 ] || fail "recovery B: status $status"
}

# One file in the pending list twice: under a link to its folder, noted
# before the file existed, and under the folder, noted with its size once
# the run held it. The recovery undoes the file once, from that size, and
# ends: two handles of one file would wait on each other's lock for ever.
test_one_file_listed_twice() {
  if [ "${FERROW_SYSTEM:-}" = windows ]; then
    echo "skipped: the pending list names the file by the host's identity"
    exit 77
  fi
  mkdir -p run/out reference
  ln -s out run/link
  make_input | head -n 40 >run/in.raw
  printf '0,2016,59,0000,other run\r\n' >run/other.raw
  (cd reference && "$ferrow" ../run/other.raw ../run/in.raw >/dev/null)
  (cd run/out && "$ferrow" ../other.raw >/dev/null)
  local size identity status
  size=$(stat -c %s "run/out/$DAY59")
  identity=$(stat -c '%d %i' "run/out/$DAY59")
  # The killed run's rows, as it left them.
  (cd run/out && "$ferrow" ../in.raw >/dev/null)
  printf '%s\n' 'ferrow state 1' 'program ferrow' 'version 1.0.0' \
    "input $PWD/run/in.raw" 'saved 2026-01-01T00:00:00Z' 'position 0' \
    'head 0 cbf29ce484222325' 'window 0 cbf29ce484222325' \
    "pending-daily 0 $PWD/run/link/$DAY59" \
    "pending-daily $size $PWD/run/out/$DAY59" "identity $identity" \
    >run/state
  (cd run && timeout 30 "$ferrow" --state=state -C out in.raw >/dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "the recovery: status $status"
  [ "$(snapshot run/out)" = "$(snapshot reference)" ] ||
    fail "the day is not the other run's rows and the input's once: $(cat "run/out/$DAY59")"
}

# A state file reached through a link, first while the link leads nowhere,
# then to the file the first run made: the state is written where the
# link leads, and the link stays.
test_state_link() {
  if [ "${FERROW_SYSTEM:-}" = windows ]; then
    echo "skipped: Wine shows a Unix link as the file it leads to"
    exit 77
  fi
  make_input >full.raw
  head -c 5000 full.raw >grow.raw
  mkdir keep
  ln -s keep/state st
  local size
  for size in 5000 "$(wc -c <full.raw)"; do
    head -c "$size" full.raw >grow.raw
    "$ferrow" --state=st grow.raw >/dev/null || fail "$size: the run failed"
    [ -L st ] || fail "$size: the link was replaced"
    grep -q "^position $(perl -0777 -ne 'print rindex($_, "\n") + 1' grow.raw)$" keep/state ||
      fail "$size: the state is not where the link leads"
  done
}

# A daily file cut in the middle of its last row, as a writer killed
# mid-write leaves it: the next row starts on a line of its own, in both
# modes.
test_torn_tail() {
  local mode name=2016-02-28_ZORL_Raw_Data_SN107.csv
  printf '1,2016,59,0000,%s\r\n2,2016,59,0000,%s\r\n' "$VALUES" "$VALUES" >a.raw
  printf '3,2016,59,0000,%s\r\n' "$VALUES" >b.raw
  for mode in plain state; do
    rm -rf "$mode" && mkdir "$mode"
    (cd "$mode" && "$ferrow" ../a.raw >/dev/null)
    truncate -s -20 "$mode/$name"
    local torn
    torn=$(cat "$mode/$name")
    if [ "$mode" = plain ]; then
      (cd "$mode" && "$ferrow" ../b.raw >/dev/null)
    else
      (cd "$mode" && "$ferrow" --state=state ../b.raw >/dev/null)
    fi
    [ "$(cat "$mode/$name")" = "$torn"$'\r\n'"2016-02-28 00:00:03,$VALUES"$'\r' ] ||
      fail "$mode: a row was glued to the cut-off one"
  done
}

# Two runs over an input grown between them, a line split by the growth,
# then a run that finds nothing new and writes nothing at all.
test_growing_input() {
  make_input >full.raw
  head -c 5000 full.raw >grow.raw
  mkdir inc
  run_state inc || fail "first run"
  local state_before
  state_before=$(cat inc/state)
  [ "$(tail -c 1 grow.raw)" != $'\n' ] || fail "the first part should end mid-line"
  cp full.raw grow.raw
  run_state inc || fail "second run"
  [ "$(cat inc/state)" != "$state_before" ] || fail "position not saved"
  reference reference
  [ "$(snapshot inc)" = "$(snapshot reference)" ] || fail "files differ"
  local stamp
  stamp=$(stat -c %Y.%s inc/* | tr '\n' ' ')
  sleep 1
  expect 0 "Processing ../grow.raw . . ." \
    bash -c "cd inc && '$ferrow' --state=state --rejects=rejects.raw ../grow.raw"
  [ "$(stat -c %Y.%s inc/* | tr '\n' ' ')" = "$stamp" ] ||
    fail "a run with nothing new wrote"
}

# An input that is not the one the state was made from is refused, with
# nothing written: cut shorter, replaced, edited before the position.
test_changed_input() {
  make_input >grow.raw
  mkdir inc
  run_state inc || fail "first run"
  local size change
  size=$(wc -c <grow.raw)
  cp grow.raw good.raw
  for change in shorter replaced edited_start edited_window; do
    cp good.raw grow.raw
    case $change in
      shorter) truncate -s -10 grow.raw ;;
      replaced) make_input | sed 's/^1,/9,/' >grow.raw ;;
      edited_start) printf 'X' | dd of=grow.raw bs=1 seek=1 conv=notrunc 2>/dev/null ;;
      edited_window) printf 'X' | dd of=grow.raw bs=1 seek=$((size - 100)) conv=notrunc 2>/dev/null ;;
    esac
    printf '1,2016,62,0000,%s\r\n' "$VALUES" >>grow.raw
    expect_refused inc "$change" \
      "^Error: The input file ../grow.raw .* the position $size saved in the state file state: .* delete state to convert the input from its start.$"
  done
}

# A state file that is not one, or is the other program's, is refused.
test_bad_state() {
  printf '1,2016,62,0000,%s\r\n' "$VALUES" >in.raw
  printf 'ferrow state 1\nprogram ferrow\nposition twelve\n' >corrupt
  expect 1 "Error: The state file corrupt cannot be read: line 3 is not as this program writes it." \
    "$ferrow" --state=corrupt in.raw
  "$ferrow-g" --state=other in.raw >/dev/null || fail "ferrow-g run"
  expect 1 "Error: The state file other belongs to ferrow-g, not ferrow." \
    "$ferrow" --state=other in.raw
  [ -z "$(ls ./*SN107.csv 2>/dev/null)" ] || fail "a daily file appeared"
}

# Names beyond ASCII in every path the programs take (the input, -C,
# --rejects, --state): the files land where named, as one plain run writes
# them beside the state file and its lock, and the messages and the state
# file carry the names unchanged.
# A run killed early in a day of 604,800 rows (a week of one-second
# downloads converted plainly into one day) created the day; the run after
# it must undo it in about the time the conversion takes, not in a search
# of the run's rows for each of the day's lines.
test_recovery_time() {
  [ "${FERROW_SYSTEM:-}" = windows ] && { echo "no strace of Wine's writes"; exit 77; }
  perl -e 'for my $copy (1 .. 7) { for my $s (0 .. 86399) {
    printf "%d,2016,100,%d,%s\r\n", $s % 60, int($s / 3600) * 100 +
      int($s / 60) % 60, "-7,21.5,101.3,22.0,45.0,1,2,3,$copy,5,6" } }' >grow.raw
  mkdir reference killed
  local start plain recovery
  start=$(date +%s%N)
  (cd reference && "$ferrow" ../grow.raw >/dev/null)
  plain=$(($(date +%s%N) - start))
  [ "$(killed_status killed write 9 --state=state ../grow.raw)" -eq 137 ] ||
    fail "the run was not killed"
  start=$(date +%s%N)
  run_state killed || fail "the run after the kill failed"
  recovery=$(($(date +%s%N) - start))
  rm killed/rejects.raw 2>/dev/null
  [ "$(snapshot killed)" = "$(snapshot reference)" ] ||
    fail "files differ from one plain run"
  echo "conversion $((plain / 1000000)) ms, recovery and conversion $((recovery / 1000000)) ms"
  # Both runs convert the whole input; the recovery also replays it as far
  # as the day the killed run left, comparing the day as it reads it:
  # under twice the conversion here. Reading the day whole and sorting the
  # run's rows was seven times; a search of the run's rows for each line
  # of the day was over 300 times.
  [ "$recovery" -lt $((10 * plain + 500000000)) ] ||
    fail "the recovery took $((recovery / 1000000)) ms"
}

# A run killed once it wrote a day of 1,296,000 rows (15 copies of a
# day's seconds, 72 MB: more than a recovery may take) and before it
# committed: the run after it undoes the day and converts it again within
# 64 MiB of address space, as a run converting it afresh does, so the
# recovery compares the day with its replay as it reads it instead of
# holding it whole.
test_recovery_memory() {
  if [ "${FERROW_SYSTEM:-}" = windows ] || grep -q __asan_init "$ferrow"; then
    echo "skipped: the address-space limit is Linux's, and the sanitizers reserve more"
    exit 77
  fi
  perl -e 'for my $copy (1 .. 15) { for my $s (0 .. 86399) {
    printf "%d,2016,100,%d,%s\r\n", $s % 60, int($s / 3600) * 100 +
      int($s / 60) % 60, "-7,21.5,101.3,22.0,45.0,1,2,3,$copy,5,6" } }' >grow.raw
  mkdir reference killed
  (cd reference && "$ferrow" ../grow.raw >/dev/null)
  local day=2016-04-09_ZORL_Raw_Data_SN107.csv out
  [ "$(cd killed && traced -f -o /dev/null -P "$PWD/$day" \
    -e inject=fsync:signal=KILL "$ferrow" --state=state ../grow.raw \
    >/dev/null 2>&1; echo $?)" -eq 137 ] || fail "the run was not killed"
  cmp -s "reference/$day" "killed/$day" || fail "the killed run left another day"
  grep -q "^pending-daily 0 .*$day$" killed/state || fail "the day is not pending"
  out=$(cd killed && ulimit -v 65536 && "$ferrow" --state=state ../grow.raw 2>&1) ||
    fail "the recovery within 64 MiB: [$out]"
  [ "$(snapshot killed)" = "$(snapshot reference)" ] ||
    fail "files differ from one plain run"
}

test_non_ascii_paths() {
  mkdir Données Měření reference
  make_input >full.raw
  head -c 5000 full.raw >Données/grow.raw
  local run=("$ferrow" -C Měření --rejects=Měření/rejetées.raw
    --state=Měření/état Données/grow.raw)
  expect 0 "Processing Données/grow.raw . . ." "${run[@]}"
  cp full.raw Données/grow.raw
  expect 0 "Processing Données/grow.raw . . ." "${run[@]}"
  (cd reference && "$ferrow" --rejects=rejects.raw ../full.raw >/dev/null)
  local name
  for name in reference/*.csv; do
    cmp -s "$name" "Měření/${name#reference/}" || fail "$name differs"
  done
  cmp -s reference/rejects.raw Měření/rejetées.raw || fail "rejects differ"
  [ "$(ls Měření | wc -l)" -eq "$(($(ls reference | wc -l) + 2))" ] ||
    fail "files in Měření: $(ls Měření)"
  grep -q 'Données.grow\.raw' Měření/état || fail "state file: $(cat Měření/état)"
  printf '1,2016,62,0000,%s\r\n' "$VALUES" >Données/grow.raw
  local out
  out=$("${run[@]}")
  [ $? -eq 1 ] || fail "a replaced input was not refused"
  grep -q "^Error: The input file Données/grow.raw .* Měření/état: .* delete Měření/état to convert" <<<"$out" ||
    fail "refusal: [$out]"
}

"test_$2"
finish
