#!/bin/sh
# Runs a Windows program of the test world in the test run's Wine prefix, or in
# the lane that CTest gave the entry (lanes.cmake): <prefix>-<lane id>.
#   run-in-wine.sh <prefix> <program.exe> [arguments...]
set -eu
. "$(dirname "$0")/fixed-address-layout.sh"
prefix="$1"
shift
. "$(dirname "$0")/lane-prefix.sh"
. "$(dirname "$0")/debug-channels.sh"
export WINEPREFIX="$prefix"
export WINEARCH=win64
# Wine's own errors (a program that cmd found but could not start, say) and the
# events that programs report (debug-channels.sh) go to the test's output, which
# CTest shows for a failed test, and to the prefix's debug log, where the harness
# reads the events (TEST_WINE_DEBUG_LOG); Wine's many "fixme" notes of other
# channels do not.
export WINEDEBUG="${WINEDEBUG:-$wine_debug_channels}"
log=$(wine_debug_log_of "$prefix")
export TEST_WINE_DEBUG_LOG="$log"
if [ -f "$log" ]; then
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/wine-debug.XXXXXX")
    mkfifo "$fifo"
    tee -a "$log" <"$fifo" >&2 &
    exec 2>"$fifo"
    rm -f "$fifo"
fi
# No Mono or Gecko installer is ever asked for.
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
