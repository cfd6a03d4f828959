#!/bin/sh
# Runs a Windows program of the test world in the test run's Wine prefix, or in
# the lane that CTest gave the entry (lanes.cmake): <prefix>-<lane id>.
#   run-in-wine.sh <prefix> <program.exe> [arguments...]
set -eu
. "$(dirname "$0")/fixed-address-layout.sh"
prefix="$1"
shift
. "$(dirname "$0")/lane-prefix.sh"
export WINEPREFIX="$prefix"
export WINEARCH=win64
# Wine's own errors (a program that cmd found but could not start, say) go to the
# test's output, which CTest shows for a failed test; its many "fixme" notes do
# not.
export WINEDEBUG="${WINEDEBUG:--all,err+all}"
# No Mono or Gecko installer is ever asked for.
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
