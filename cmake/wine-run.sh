#!/bin/sh
# wine-run.sh PREFIX [--path DIR]... PROGRAM.exe [ARGS...]: runs a Windows executable under
# Wine for CTest with the prefix in the build folder, no debug channels, no Mono or Gecko
# installers and no winedbg (a crash must end the test as a failure, not wait in a
# debugger). Each --path DIR (a Linux folder) goes on Wine's PATH, where Windows finds the
# DLLs a program needs (e_sqlite3.dll from the NuGet restore).
WINEPREFIX=$1
shift
export WINEPREFIX
while [ "$1" = --path ]; do
  dir=$(printf 'Z:%s' "$2" | tr / '\\')
  WINEPATH="${WINEPATH:+$WINEPATH;}$dir"
  shift 2
done
[ -n "${WINEPATH:-}" ] && export WINEPATH
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
# The program's standard error goes through a file. Wine gives every process the program
# starts, and each console host it starts for them, the program's own Unix standard error
# whatever handle it was given, and CTest waits for a test until every copy of its output
# has closed: one of them left running after the test would hold it for the timeout. A
# copy follows the file to the test's standard error until the program has ended.
errors=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
program=$$
exec 3>&2 2>"$errors"
(
  exec <"$errors" >&3 2>/dev/null 3>&-
  rm -f "$errors"
  exec tail -n +1 -s 0.2 -f --pid="$program"
) &
exec wine "$@" 3>&-
