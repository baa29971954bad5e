#!/usr/bin/env bash
# Installs the release build into a temporary prefix and checks that the
# installed programs and man pages work; then builds the Debian package,
# checks its contents and, when run as root in CI, installs and removes it.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install build/release --prefix "$prefix" >/dev/null
for program in ferrow ferrow-g; do
  "$prefix/bin/$program" --version | grep -qx "$program [0-9.]*"
  "$prefix/bin/$program" --help | grep -q "^Usage: $program \[OPTION\]... FILE"
  page=$prefix/$program.1
  zcat "$prefix/share/man/man1/$program.1.gz" >"$page"
  # Lint first: a warning fails the check.
  [ -z "$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)" ]
  mandoc -T lint "$page"
  MANPAGER=cat man -l "$prefix/share/man/man1/$program.1.gz" | grep -q "ferrow, ferrow-g"
done
for path in share/bash-completion/completions/ferrow \
  share/bash-completion/completions/ferrow-g share/doc/ferrow/examples/ferrow.cron \
  share/doc/ferrow/examples/ferrow-station.timer share/doc/ferrow/examples/limits.csv \
  share/doc/ferrow/copyright share/doc/ferrow/changelog.gz; do
  [ -e "$prefix/$path" ] || { echo "install lacks $path"; exit 1; }
done
# The installed completion offers every long option that --help lists,
# and only it, from all of it but its last character; an option whose
# value is optional is offered with "=" and without.
for option in $("$prefix/bin/ferrow" --help |
  sed -n 's/^  *\(-[a-zA-Z], \)\?\(--[a-z-]*=\?\).*/\2/p'); do
  want=$option
  [ "$option" = --report ] && want="--report --report="
  (set +u # bash-completion reads unset variables
    source /usr/share/bash-completion/bash_completion
    source "$prefix/share/bash-completion/completions/ferrow"
    COMP_WORDS=(ferrow "${option%?}")
    COMP_CWORD=1
    COMP_LINE="ferrow ${option%?}"
    COMP_POINT=${#COMP_LINE}
    compopt() { :; } # works only while bash completes
    _ferrow
    [ "${COMPREPLY[*]}" = "$want" ]) || { echo "completion of $option"; exit 1; }
done
(cd "$work" && "$prefix/bin/ferrow" "$OLDPWD/examples/ferrow_sample.raw" >/dev/null)
[ "$(ls "$work" | wc -l)" -eq 4 ]
echo "install into a prefix: ok"

cmake --workflow --preset package >/dev/null
package=$(ls build/release/ferrow_*.deb)
contents=$(dpkg-deb -c "$package" | awk '{print $NF == "ferrow.1.gz" ? $(NF-2) : $NF}')
for path in ./usr/bin/ferrow ./usr/bin/ferrow-g ./usr/share/man/man1/ferrow.1.gz \
  ./usr/share/man/man1/ferrow-g.1.gz ./usr/share/bash-completion/completions/ferrow \
  ./usr/share/doc/ferrow/examples/ferrow.cron ./usr/share/doc/ferrow/copyright \
  ./usr/share/doc/ferrow/changelog.gz; do
  grep -qx "$path" <<<"$contents" || { echo "package lacks $path"; exit 1; }
done
echo "package contents: ok"
dpkg-deb -c "$package"
# Debian's own check of a package: an error or a warning fails.
lintian --fail-on error,warning "$package"
echo "lintian: ok"

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$package" >/dev/null
  /usr/bin/ferrow --version
  MANPAGER=cat man ferrow-g | grep -q "ferrow, ferrow-g"
  dpkg -r ferrow >/dev/null
  [ ! -e /usr/bin/ferrow ] && [ ! -e /usr/share/man/man1/ferrow.1.gz ]
  echo "package installs and removes: ok"
fi
