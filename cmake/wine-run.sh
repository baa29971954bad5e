#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly, in a Wine prefix of the
# project's own, so that the tests never touch the user's.
# usage: wine-run.sh PROGRAM.exe [ARGUMENT...]
#        wine-run.sh --start   prepare the prefix, keep a Wine server up
#        wine-run.sh --stop    end that server
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
# Wine reads arguments and file names from the Unix side in the charset of
# the locale: UTF-8, whatever the caller's locale says.
export LC_ALL=C.UTF-8
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ferrow-wine}
loader=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
case "${1:-}" in
  --start)
    # One server for every program the tests start, instead of one each; it
    # ends a minute after the last program, should --stop never come. A
    # server left by an earlier run would refuse to be replaced: end it.
    mkdir -p "$WINEPREFIX"
    "$server" -k >/dev/null 2>&1 && "$server" -w
    "$server" -p60 </dev/null >/dev/null 2>&1
    # Booting makes the prefix when it is new and starts Wine's own
    # services, which outlive the program that wakes them: started by a
    # test, they would hold its output open for as long as the server runs.
    "$loader" wineboot >/dev/null 2>&1
    ;;
  --stop)
    "$server" -k >/dev/null 2>&1 || true
    ;;
  *)
    exec "$loader" "$@"
    ;;
esac
