#!/bin/sh
# Runs a Windows program of the test world in the test run's Wine prefix.
#   run-in-wine.sh <prefix> <program.exe> [arguments...]
set -eu
export WINEPREFIX="$1"
shift
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer is ever asked for.
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
