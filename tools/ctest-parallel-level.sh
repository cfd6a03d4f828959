#!/usr/bin/env bash
# Prints how many CTest entries run at once: one in each Wine lane
# (tests/wine/lanes.cmake, TEST_WINE_LANES) and two beside them for the entries
# that need no lane (the launcher's, the checks of the built files).
set -euo pipefail
cd "$(dirname "$0")/.."
lanes="$(cmake -DPRINT_LANE_COUNT=ON -P tests/wine/lanes.cmake)"
echo $((lanes + 2))
