#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
# Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-build-tools.sh
tools/fetch-test-programs.sh
tools/build.sh
ctest --test-dir build --output-on-failure -j 2 </dev/null
