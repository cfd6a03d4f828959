#!/bin/sh
# Ends every process of the test run's Wine prefix (stand-in services included).
#   prefix-down.sh <prefix>
set -eu
export WINEPREFIX="$1"
wineserver -k </dev/null >/dev/null 2>&1 || true
echo "Wine prefix stopped: $WINEPREFIX"
