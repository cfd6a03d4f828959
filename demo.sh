#!/usr/bin/env bash
# Installs what is missing, builds, and runs installer.exe under Wine on a
# throwaway sandbox cashier PC (the real Node.js, npm and PM2; the test world's
# stand-ins for Git, Zadig, PowerShell, the installers and the Git server),
# printing the operator's transcript.
# Afterwards build/installer.exe is ready to copy to a real cashier PC.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-build-tools.sh
tools/fetch-test-programs.sh
tools/build.sh >/dev/null
prefix="$PWD/build/wineprefix"
tests/wine/prefix-up.sh "$prefix" >/dev/null
# Wine's own debug lines (its error channel, such as the service manager's on the
# first "sc query" of a PC without the service) are no part of what the operator
# sees: they go to a log, as in the tests they go to the test's output.
wine_log="$PWD/build/demo-wine.log"
status=0
tests/wine/run-in-wine.sh "$prefix" build/tests/demo_pc.exe </dev/null 2>"$wine_log" || status=$?
tests/wine/prefix-down.sh "$prefix" >/dev/null
echo
if [ "$status" -ne 0 ] && [ -s "$wine_log" ]; then
    echo "Wine's own error lines of the run: $wine_log"
fi
echo "Ready to copy to a cashier PC: $PWD/build/installer.exe"
exit "$status"
