#!/usr/bin/env bash
# Builds, tests and packs the Windows programs (cmake --workflow --preset
# windows), then checks what a Windows user gets: programs that need no DLL
# beyond Windows' own, and a zip that holds them with the README and the
# manual (a page that fits a window without sideways scrolling) and runs
# from wherever it is unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows
cmake --workflow --preset windows

for program in ferrow ferrow-g; do
  imports=$(x86_64-w64-mingw32-objdump -p "build/windows/$program.exe" |
    awk '/DLL Name:/ {print $3}' | sort)
  echo "$program.exe imports:" $imports
  for dll in $imports; do
    case "${dll,,}" in
      kernel32.dll | advapi32.dll | msvcrt.dll | shell32.dll) ;;
      *) echo "$program.exe needs $dll, which Windows does not ship"; exit 1 ;;
    esac
  done
done

version=$(sed -n 's/^project(ferrow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=build/windows/ferrow-$version-win64.zip
unzip -l "$zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
folder=$work/ferrow-$version-win64
for file in ferrow.exe ferrow-g.exe README.txt limits.csv ferrow.html; do
  [ -s "$folder/$file" ] || { echo "the zip lacks $file"; exit 1; }
done
# The README's text stands as written, backslashes and all.
grep -qF '`\\?\D:\raw\nul.raw`' "$folder/README.txt" ||
  { echo "README.txt lost the backslashes of a path"; exit 1; }
/usr/bin/python3 tests/manual_page_test.py "$folder/ferrow.html"
run=cmake/wine-run.sh
"$run" --start
(cd "$work" && "$OLDPWD/$run" "$folder/ferrow.exe" "$OLDPWD/examples/ferrow_sample.raw" >/dev/null)
(cd "$work" && "$OLDPWD/$run" "$folder/ferrow-g.exe" --version) | grep -qx "ferrow-g $version"
"$run" --stop
[ "$(ls "$work"/*.csv | wc -l)" -eq 4 ] || { echo "the zipped ferrow.exe made no daily files"; exit 1; }
echo "Windows programs and zip: ok"
