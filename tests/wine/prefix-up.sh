#!/bin/sh
# Makes the test run's Wine prefix (once), makes it report Windows 10 (the
# official node.exe refuses Wine's default, Windows 7), and copies it into one
# prefix per lane that the lane file names (lanes.cmake): <prefix>-<id>.
# Then starts a persistent wineserver and Wine's services in each of them, side by
# side, so that no Wine service inherits the output pipes of a test.
#   prefix-up.sh <prefix> [<lane file>]
set -eu
. "$(dirname "$0")/fixed-address-layout.sh"
. "$(dirname "$0")/debug-channels.sh"
prefix="$1"
lane_file="${2:-}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The notes on Wine's behaviour in docs/test-world.md were found with Wine 8.
wine_version=$(wine --version 2>/dev/null || true)
case "$wine_version" in
    wine-8.*) ;;
    *) echo "The test world needs Wine 8, found: ${wine_version:-no wine}" >&2; exit 1 ;;
esac

lanes=""
if [ -n "$lane_file" ]; then
    lanes=$(grep -o '"id": *"[a-z0-9_]*"' "$lane_file" | sed 's/.*"\([a-z0-9_]*\)"$/\1/')
    [ -n "$lanes" ] || { echo "no lanes in $lane_file" >&2; exit 1; }
fi

# Servers left from the set-up or an earlier run are not persistent ones of this
# run: end them, and with a lane file those of the lanes of an earlier
# run, whatever their count, which are made anew below.
stop() {
    WINEPREFIX="$1" wineserver -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$1" wineserver -w </dev/null >/dev/null 2>&1 || true
}
# Runs the command on each lane folder of an earlier run.
each_earlier_lane() {
    if [ -n "$lane_file" ]; then
        for earlier in "$prefix"-lane*; do
            if [ -d "$earlier" ]; then "$@" "$earlier"; fi
        done
    fi
}
stop "$prefix"
each_earlier_lane stop

export WINEPREFIX="$prefix"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1 || echo "wineboot --init: exit $?"
fi
# "winecfg /v" prints the Windows version the prefix reports (win7, win10, ...).
version_file="$WINEPREFIX/.windows-version"
wine winecfg /v </dev/null >"$version_file" 2>/dev/null || true
if [ "$(tr -d '\r\n' <"$version_file")" != win10 ]; then
    wine winecfg /v win10 </dev/null >/dev/null 2>&1
    wine winecfg /v </dev/null >"$version_file" 2>/dev/null || true
    if [ "$(tr -d '\r\n' <"$version_file")" != win10 ]; then
        echo "Wine prefix does not report Windows 10: $(cat "$version_file")" >&2
        exit 1
    fi
fi
rm -f "$version_file"
# The server writes the registry out when it ends, after its last process: only
# then is the prefix whole on disk, to be copied.
wineserver -w </dev/null >/dev/null 2>&1 || true

each_earlier_lane rm -rf
for lane in $lanes; do
    cp -a "$prefix" "$prefix-$lane"
    grep -q '^"CurrentMajorVersionNumber"=dword:0000000a' "$prefix-$lane/system.reg" ||
        { echo "the copy $prefix-$lane does not report Windows 10" >&2; exit 1; }
done

# Wine's services, the Windows services that its service manager starts among
# them, write Wine's debug lines to a new debug log of the prefix
# (debug-channels.sh).
start() {
    log=$(wine_debug_log_of "$1")
    : >"$log"
    WINEPREFIX="$1" wineserver -p </dev/null >/dev/null 2>&1 &&
        WINEPREFIX="$1" WINEDEBUG="$wine_debug_channels" wine wineboot </dev/null >/dev/null 2>>"$log"
}
start "$prefix" &
pids="$!"
for lane in $lanes; do
    start "$prefix-$lane" &
    pids="$pids $!"
done
status=0
for pid in $pids; do
    wait "$pid" || status=1
done
[ "$status" -eq 0 ] || { echo "a Wine prefix did not start" >&2; exit 1; }
echo "Wine prefix ready ($wine_version): $prefix, lanes:" $lanes
