#!/usr/bin/env bash
# Static checks: clang-tidy and cppcheck on the product's code, clang-format
# and the .editorconfig rules on every tracked file. Needs the sanitize
# build's compile_commands.json (cmake --preset sanitize), and the windows
# build's for the Windows platform file (cmake --preset windows).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
sources=(converter/*.cc programs/*/main.cc examples/generate_raw.cc bench/line_copy.cc)
windows_sources=(converter/platform_windows.cc)
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | grep -vxF "${windows_sources[@]}")

echo "clang-tidy"
# A file at a time, on every processor: the files are checked apart anyway.
printf '%s\0' "${sources[@]}" |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy -p build/sanitize --quiet 2>/dev/null ||
  status=1

echo "clang-tidy, Windows"
# Clang reads the MinGW-w64 C++ library's headers, not its compiler's own,
# in the language version that compiler takes by default (clang's is older).
mapfile -t windows_includes < <(x86_64-w64-mingw32-g++-posix -xc++ -E -v - \
  </dev/null 2>&1 | sed -n '/^#include <...>/,/^End of/s/^ \(.*c++.*\)$/\1/p')
windows_includes+=(/usr/x86_64-w64-mingw32/include)
clang-tidy -p build/windows --quiet \
  "${windows_includes[@]/#/--extra-arg=-isystem}" \
  --extra-arg=-Wno-ignored-optimization-argument --extra-arg=-std=c++17 \
  "${windows_sources[@]}" 2>/dev/null || status=1

echo "cppcheck"
cppcheck --enable=warning,performance,portability --error-exitcode=1 \
  --inline-suppr --std=c++17 --quiet -I . converter programs examples bench \
  tests/fuzz || status=1

echo "clang-format"
mapfile -t cxx < <(git ls-files '*.cc' '*.h')
clang-format --dry-run --Werror "${cxx[@]}" || status=1

echo "man page"
# Every character of the manual has a glyph in the printed (PostScript) form.
warnings=$(groff -man -Tps -ww docs/ferrow.1.in 2>&1 >/dev/null)
if [ -n "$warnings" ]; then echo "$warnings"; status=1; fi

echo "editorconfig"
# Fixtures keep their raw bytes; everything else is plain text with LF.
mapfile -t text < <(git ls-files | grep -vE '^(tests/e2e/|tests/fuzz/corpus/|examples/.*\.raw$)')
for file in "${text[@]}"; do
  [ -L "$file" ] && continue
  if grep -qP '\r' "$file"; then echo "$file: CR byte"; status=1; fi
  if grep -qP '[ \t]+$' "$file"; then echo "$file: trailing blank"; status=1; fi
  if [ -s "$file" ] && [ -n "$(tail -c 1 "$file")" ]; then
    echo "$file: no final newline"; status=1
  fi
  case "$file" in
    *.cc | *.h | *.sh | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.md | *.json)
      if grep -qP '^\t' "$file"; then echo "$file: tab indent"; status=1; fi ;;
  esac
done

[ "$status" -eq 0 ] && echo "lint clean"
exit "$status"
