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
status=0
tests/wine/run-in-wine.sh "$prefix" build/tests/demo_pc.exe </dev/null || status=$?
tests/wine/prefix-down.sh "$prefix" >/dev/null
echo
echo "Ready to copy to a cashier PC: $PWD/build/installer.exe"
exit "$status"
