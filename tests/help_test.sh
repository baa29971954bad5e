#!/usr/bin/env bash
# The help of each program fits a terminal of 79 columns, and every
# option's description starts in one column, its continuation lines too.
# usage: help_test.sh BIN_DIR
set -uo pipefail
status=0
for program in ferrow ferrow-g; do
  help=$("$1/$program" --help) || { echo "FAIL: $program --help failed"; exit 1; }
  problems=$(awk '
    length($0) > 79 { print "wider than 79: " $0 }
    /^  (-|    -)/ { option = 1 }
    /^$/ { option = 0 }
    option && substr($0, 25, 2) != "  " { print "option too long: " $0 }
    option && substr($0, 27, 1) == " " && $0 !~ /^ *$/ {
      print "description out of its column: " $0
    }' <<<"$help")
  if [ -n "$problems" ]; then
    echo "FAIL: $program --help:"
    echo "$problems"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo ok
exit "$status"
