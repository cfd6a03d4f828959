#!/bin/sh
# Makes the test run's Wine prefix (once) and starts its services, so that no
# Wine service inherits the output pipes of a test.
#   prefix-up.sh <prefix>
set -eu
export WINEPREFIX="$1"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1 || echo "wineboot --init: exit $?"
fi
# A server left from the set-up or an earlier run is not persistent: end it first.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
echo "Wine prefix ready: $WINEPREFIX"
