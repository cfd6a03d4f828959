#!/bin/sh
# Runs the tests of one suite in the order of their source, each in a test
# program of its own, on one PC, and restarts the PC between two of them as a
# power cut or a Windows update does: every process of the lane's Wine prefix
# ends at once (wineserver -k), then the prefix starts again (wineboot), which
# starts the automatic services, and nobody logs on. The tests learn their place
# in the PC's life from TEST_PC_MADE_EARLIER and TEST_PC_GOES_ON_LATER.
#   restart-between-tests.sh <prefix> <test program.exe> <suite>
set -eu
here="$(dirname "$0")"
. "$here/fixed-address-layout.sh"
. "$here/debug-channels.sh"
run_prefix="$1"
program="$2"
suite="$3"
prefix="$run_prefix"
. "$here/lane-prefix.sh"

# "--gtest_list_tests" prints the suite's name, then one test a line, indented.
tests=$("$here/run-in-wine.sh" "$run_prefix" "$program" --gtest_list_tests "--gtest_filter=$suite.*" </dev/null |
    tr -d '\r' | sed -n 's/^  \([A-Za-z0-9_]*\).*/\1/p')
[ -n "$tests" ] || { echo "restart-between-tests: no tests in $suite" >&2; exit 1; }
last=$(printf '%s\n' "$tests" | tail -n 1)

restart() {
    WINEPREFIX="$prefix" wineserver -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w </dev/null >/dev/null 2>&1 || true
    echo "--- the PC is restarted: every process ended, the prefix started again"
    # Wine's services write to the prefix's debug log as after its first start
    # (prefix-up.sh), which goes on.
    WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG="$wine_debug_channels" WINEDLLOVERRIDES="mscoree,mshtml=" \
        sh -c 'wineserver -p 2>/dev/null && wine wineboot' </dev/null >/dev/null 2>>"$(wine_debug_log_of "$prefix")"
}

made_earlier=""
for test in $tests; do
    goes_on=""
    [ "$test" = "$last" ] || goes_on=1
    status=0
    TEST_PC_MADE_EARLIER="$made_earlier" TEST_PC_GOES_ON_LATER="$goes_on" \
        "$here/run-in-wine.sh" "$run_prefix" "$program" --gtest_color=no "--gtest_filter=$suite.$test" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "restart-between-tests: $suite.$test failed; the later tests do not run" >&2
        # What the PC still runs (Zadig, the service) would keep the test's
        # output open: the lane is restarted for the entries after this one.
        restart
        exit "$status"
    fi
    [ -z "$goes_on" ] || restart
    made_earlier=1
done
