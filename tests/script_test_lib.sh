# Shared by the shell tests that run the real programs: sourced with the
# programs' folder as $1; each test then runs in a fresh work folder.
set -uo pipefail
bin_dir=$(cd "$1" && pwd)
ferrow=$bin_dir/ferrow
work=$(mktemp -d)
# Failures are counted in a file, so that a check in a subshell counts too.
failure_log=$(mktemp)
trap 'rm -rf "$work" "$failure_log"' EXIT
cd "$work" || exit 1

fail() {
  echo "FAIL: $*"
  echo "$*" >>"$failure_log"
}

# expect STATUS STDOUT_TEXT COMMAND...: runs a command in the work folder.
expect() {
  local want_status=$1 want_out=$2
  shift 2
  local out status
  out=$("$@" 2>&1)
  status=$?
  [ "$status" -eq "$want_status" ] || fail "$*: status $status, want $want_status"
  [ "$out" = "$want_out" ] || fail "$*: printed [$out], want [$want_out]"
}

# traced ARGS...: runs strace with ARGS, where a sanitized program's leak
# check, which cannot work under ptrace, is off.
traced() {
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace "$@"
}

# finish: the test's verdict as the exit status.
finish() {
  [ -s "$failure_log" ] && exit 1
  echo "ok"
}
