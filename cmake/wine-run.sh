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
exec wine "$@"
