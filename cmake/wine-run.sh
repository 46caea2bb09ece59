#!/bin/sh
# wine-run.sh PREFIX PROGRAM.exe [ARGS...]: runs a Windows executable under Wine for CTest
# with the prefix in the build folder, no debug channels, no Mono or Gecko installers and
# no winedbg (a crash must end the test as a failure, not wait in a debugger).
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
exec wine "$@"
