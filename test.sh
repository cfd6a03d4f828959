#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine, then the
# release test that signs a release and runs the installer.exe suites once more
# on the signed file. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-build-tools.sh
tools/fetch-test-programs.sh
tools/build.sh
ctest --test-dir build --output-on-failure -j "$(tools/ctest-parallel-level.sh)" </dev/null
tests/signed-release-test.sh
