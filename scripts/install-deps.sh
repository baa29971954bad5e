#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (the crash
# and power-cut tests trace the programs with strace, from Python; the
# report's page is drawn by Chromium, checked with tidy and read back with
# Python's imaging library; its figures are checked against pandas; the
# completion is driven through bash-completion's own functions), plus
# any named on the command line; quick when everything is already there.
# --windows adds what the Windows programs need: the MinGW-w64 toolchain,
# Wine to test them, mandoc for the manual in the zip, strace for the
# crash test, unzip to check the zip.
# usage: scripts/install-deps.sh [--windows] [PACKAGE...]
set -euo pipefail
wanted=(cmake ninja-build g++ libgtest-dev libgmock-dev python3 strace
  chromium tidy python3-pil python3-pandas bash-completion)
for argument in "$@"; do
  case "$argument" in
    --windows) wanted+=(g++-mingw-w64-x86-64 wine64 mandoc strace unzip) ;;
    *) wanted+=("$argument") ;;
  esac
done
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
    grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
