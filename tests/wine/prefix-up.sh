#!/bin/sh
# Makes the test run's Wine prefix (once), makes it report Windows 10 (the
# official node.exe refuses Wine's default, Windows 7) and starts its services,
# so that no Wine service inherits the output pipes of a test.
#   prefix-up.sh <prefix>
set -eu
. "$(dirname "$0")/fixed-address-layout.sh"
export WINEPREFIX="$1"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The notes on Wine's behaviour in docs/test-world.md were found with Wine 8.
wine_version=$(wine --version 2>/dev/null || true)
case "$wine_version" in
    wine-8.*) ;;
    *) echo "The test world needs Wine 8, found: ${wine_version:-no wine}" >&2; exit 1 ;;
esac
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1 || echo "wineboot --init: exit $?"
fi
# A server left from the set-up or an earlier run is not persistent: end it first.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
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
echo "Wine prefix ready ($wine_version): $WINEPREFIX"
