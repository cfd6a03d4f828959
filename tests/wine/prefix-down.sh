#!/bin/sh
# Ends every process of the test run's Wine prefix and of its lanes (stand-in
# services included).
#   prefix-down.sh <prefix>
set -eu
for stopped in "$1" "$1"-lane*; do
    if [ -d "$stopped" ]; then
        WINEPREFIX="$stopped" wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
done
echo "Wine prefix stopped: $1 and its lanes"
