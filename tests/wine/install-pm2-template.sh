#!/usr/bin/env bash
# Installs PM2 as the installer does, with the real Windows Node.js and npm,
# offline, in the test run's (running) Wine prefix, into <out-dir>: the
# package.json and package-lock.json of pm2/ and "npm ci" there, so that
# afterwards <out-dir> is what %ProgramData%\zembrali\npm is on a PC after a run
# (node_modules\pm2, node_modules\.bin\pm2.cmd, ...). Checks that npm ls finds
# the lockfile's tree whole and that pm2.cmd runs node and prints PM2's version.
#   install-pm2-template.sh <prefix> <out-dir>
# Needs tools/fetch-test-programs.sh to have run (build/test-programs).
set -euo pipefail
. "$(dirname "$0")/fixed-address-layout.sh"
[ "$#" -eq 2 ] || { echo "usage: $0 <prefix> <out-dir>" >&2; exit 2; }
repo="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="$(realpath -m "$1")"
out="$(realpath -m "$2")"
programs="$(realpath "$repo/build/test-programs")"
nodejs="$programs/nodejs-v20.20.2"
expected_pm2=7.0.4
for needed in "$nodejs/node.exe" "$nodejs/npm.cmd" "$programs/npm-cache" "$programs/npm-before.txt"; do
    [ -e "$needed" ] || { echo "missing $needed: run tools/fetch-test-programs.sh" >&2; exit 1; }
done

# A Linux path as Windows sees it through drive Z:.
windows() { printf 'Z:%s' "$1" | tr / '\\'; }

rm -rf "$out"
mkdir -p "$out"
cp "$repo/pm2/package.json" "$repo/pm2/package-lock.json" "$out/"
work="$(mktemp -d "${TMPDIR:-/tmp}/install-pm2.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/temp" "$work/appdata" "$work/localappdata" "$work/profile" "$work/pm2-home" "$work/npm-logs"
# npm writes to its cache (temporary files, index entries): it gets a copy.
cp -a "$programs/npm-cache" "$work/npm-cache"

w="$(windows "$work")"
{
    echo '@echo off'
    echo "set \"PATH=$(windows "$nodejs");%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\wbem\""
    echo "set \"TEMP=$w\\temp\""
    echo "set \"TMP=$w\\temp\""
    echo "set \"APPDATA=$w\\appdata\""
    echo "set \"LOCALAPPDATA=$w\\localappdata\""
    echo "set \"USERPROFILE=$w\\profile\""
    echo "set \"PM2_HOME=$w\\pm2-home\""
    echo "set \"npm_config_cache=$w\\npm-cache\""
    echo "set \"npm_config_logs_dir=$w\\npm-logs\""
    echo "set npm_config_offline=true"
    echo "set npm_config_before=$(cat "$programs/npm-before.txt")"
    echo "set npm_config_update_notifier=false"
    echo "set npm_config_audit=false"
    echo "set npm_config_fund=false"
    echo "cd /d \"$w\""
    echo "call npm ci --prefix \"$(windows "$out")\" --no-audit --no-fund >\"$w\\npm-install.txt\" 2>&1"
    echo "if errorlevel 1 exit /b 11"
    echo "call npm ls --all --prefix \"$(windows "$out")\" >\"$w\\npm-ls.txt\" 2>&1"
    echo "if errorlevel 1 exit /b 14"
    echo "call \"$(windows "$out")\\node_modules\\.bin\\pm2.cmd\" -v >\"$w\\pm2-v.txt\" 2>&1"
    echo "if errorlevel 1 exit /b 12"
    echo "call \"$(windows "$out")\\node_modules\\.bin\\pm2.cmd\" kill >\"$w\\pm2-kill.txt\" 2>&1"
    echo "if errorlevel 1 exit /b 13"
    echo "exit /b 0"
} | sed 's/$/\r/' >"$work/install.bat"

show() {
    for file in "$@"; do
        if [ -f "$file" ]; then
            echo "--- $(basename "$file")" >&2
            tr -d '\r' <"$file" >&2
        fi
    done
}
fail() {
    echo "install-pm2-template: $*" >&2
    show "$work/wine.txt" "$work/npm-install.txt" "$work/npm-ls.txt" "$work/pm2-v.txt" "$work/pm2-kill.txt" \
        "$work"/npm-logs/*.log
    exit 1
}

# Only what Wine needs from Linux: Wine hands its environment on to Windows.
status=0
env -i HOME="$HOME" PATH=/usr/bin:/bin WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" \
    wine cmd /c "$(windows "$work/install.bat")" </dev/null >"$work/wine.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the Windows run failed with exit code $status"

for file in node_modules/.bin/pm2.cmd node_modules/pm2/bin/pm2 node_modules/pm2/package.json; do
    [ -f "$out/$file" ] || fail "npm left no $file in $out"
done
installed="$(node -p 'require(process.argv[1]).version' "$out/node_modules/pm2/package.json")"
[ "$installed" = "$expected_pm2" ] || fail "npm installed pm2 $installed, not $expected_pm2"
# The shim must run node straight after endLocal (Wine's cmd ends the batch at
# the failed "goto" of npm's own shim).
last_line="$(tail -n 1 "$out/node_modules/.bin/pm2.cmd" | tr -d '\r')"
case "$last_line" in
    'endLocal & "%_prog%" '*) ;;
    *) fail "pm2.cmd does not run node after endLocal: $last_line" ;;
esac
# pm2 -v prints the version last (after the banner and the daemon's start on a
# new PM2 home); only a pm2.cmd that ran node prints it.
version="$(tr -d '\r' <"$work/pm2-v.txt" | tail -n 1)"
[ "$version" = "$expected_pm2" ] || fail "pm2.cmd -v printed \"$version\", not $expected_pm2"
grep -q 'PM2 Daemon Stopped' "$work/pm2-kill.txt" || fail "pm2 kill did not stop the daemon"
echo "PM2 $expected_pm2 installed from its lockfile in $out"
