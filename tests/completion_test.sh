#!/usr/bin/env bash
# The bash completion, driven as bash drives it: COMP_WORDS, COMP_CWORD,
# COMP_LINE and COMP_POINT set for a command line typed up to its end,
# then the function called; the candidates and whether a blank follows
# them are compared with what a user should be offered.
# usage: completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "FAIL: $library is missing (bash-completion)"; exit 1; }
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$script"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir daily archive
touch station42.raw skipped.raw limits.csv
failures=0

# compopt only works while bash completes: note what is asked of it.
asked=
compopt() { asked+=" $*"; }

# complete LINE: the candidates for LINE, sorted, one line, and " nospace"
# when no blank is to follow.
complete_line() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  # As bash splits them: "=" is a word of its own.
  local split_words=() word
  for word in "${COMP_WORDS[@]}"; do
    if [[ $word == --*=* ]]; then
      split_words+=("${word%%=*}" '=' "${word#*=}")
    else
      split_words+=("$word")
    fi
  done
  COMP_WORDS=("${split_words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  asked=
  _ferrow "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" \
    "${COMP_WORDS[COMP_CWORD - 1]}"
  local shown
  shown=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  [[ $asked == *nospace* ]] && shown+="nospace"
  echo "${shown% }"
}

while IFS='|' read -r line want; do
  [ -n "$line" ] || continue
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || {
    echo "FAIL: '$line': got [$got], want [$want]"
    failures=$((failures + 1))
  }
done <<'EOF'
ferrow --dir|--directory= nospace
ferrow --directory=|archive daily
ferrow --directory=d|daily
ferrow -C |archive daily
ferrow --state=|archive daily limits.csv skipped.raw station42.raw
ferrow --rejects=sk|skipped.raw
ferrow --rejects |archive daily limits.csv skipped.raw station42.raw
ferrow --report=|csv html text
ferrow --report=c|csv
ferrow --report |--directory= --from= --help --interval= --limits= --no-progress --progress --to= --values --version -C
ferrow --report --values --limits=|archive daily limits.csv
ferrow --report --fr|--from= nospace
ferrow --report --from=|
ferrow-g --q|--quiet
ferrow --me|--merge
ferrow --rep|--report --report=
ferrow -q st|station42.raw
ferrow |archive daily limits.csv skipped.raw station42.raw
EOF

# A folder is offered as one, and an option's "=" is never escaped: the
# completion is not registered to take every candidate for a file name.
spec=$(complete -p ferrow-g)
[[ $spec == *'-o filenames'* ]] && {
  echo "FAIL: registered with -o filenames: $spec"
  failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || exit 1
echo ok
