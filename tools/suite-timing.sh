#!/usr/bin/env bash
# Runs CTest on a build and prints what the run cost: the wall time, the sum of
# the entries' own times and their ratio (how much the entries overlapped), the
# five slowest entries, the user and system time of CTest and its children, and
# the CPU time the whole machine spent meanwhile (Wine's servers are no children
# of CTest). The test output goes to <build>/Testing/suite-timing.log.
#   tools/suite-timing.sh <build-dir> [ctest arguments...]
# Without arguments after the build, CTest runs as ./test.sh runs it.
# CPU_HOGS=<n> keeps n processes busy computing beside the run (one per core
# shows how the suite fares on a loaded machine); they end with the run.
set -euo pipefail
[ "$#" -ge 1 ] || { echo "usage: $0 <build-dir> [ctest arguments...]" >&2; exit 2; }
build="$(realpath "$1")"
shift
repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$#" -eq 0 ]; then
    set -- -j "$("$repo/tools/ctest-parallel-level.sh")"
fi
log="$build/Testing/suite-timing.log"
mkdir -p "$build/Testing"

hogs=()
end_hogs() { for hog in "${hogs[@]}"; do kill "$hog" 2>/dev/null || true; done; }
trap end_hogs EXIT
for _ in $(seq 1 "${CPU_HOGS:-0}"); do
    sha256sum /dev/zero &
    hogs+=("$!")
done

# The machine's CPU counters in clock ticks: user (with nice) and system (with
# interrupts).
machine_ticks() { awk '/^cpu / { print $2 + $3, $4 + $7 + $8 }' /proc/stat; }
read -r machine_user_before machine_system_before < <(machine_ticks)
start=$(date +%s.%N)
status=0
TIMEFORMAT='%U %S'
{ time ctest --test-dir "$build" --output-on-failure "$@" </dev/null >"$log" 2>&1 || status=$?; } 2>"$build/Testing/suite-timing.times"
end=$(date +%s.%N)
read -r machine_user_after machine_system_after < <(machine_ticks)
read -r ctest_user ctest_system <"$build/Testing/suite-timing.times"
ticks=$(getconf CLK_TCK)

# Entry lines: " 12/122 Test  #58: name ....   Passed   16.92 sec"
awk -v wall_start="$start" -v wall_end="$end" -v ctest_user="$ctest_user" -v ctest_system="$ctest_system" \
    -v machine_user="$(( machine_user_after - machine_user_before ))" \
    -v machine_system="$(( machine_system_after - machine_system_before ))" -v ticks="$ticks" '
    / Test +#[0-9]+: / {
        name = $0; sub(/^.* Test +#[0-9]+: /, "", name); sub(/ \.+.*$/, "", name); sub(/ +\*+.*$/, "", name)
        seconds = $(NF - 1)
        if ($NF == "sec" && seconds ~ /^[0-9.]+$/) {
            count++; sum += seconds; times[count] = seconds; names[count] = name
            if ($0 !~ /Passed/) failed++
        }
    }
    END {
        wall = wall_end - wall_start
        printf "entries:              %d (%d not passed)\n", count, failed
        printf "wall time:            %.0f s\n", wall
        printf "sum of entry times:   %.0f s\n", sum
        printf "sum / wall:           %.2f\n", (wall > 0 ? sum / wall : 0)
        printf "ctest user / system:  %.0f s / %.0f s\n", ctest_user, ctest_system
        printf "machine user / system: %.0f s / %.0f s\n", machine_user / ticks, machine_system / ticks
        print "slowest entries:"
        for (shown = 0; shown < 5 && shown < count; shown++) {
            best = 0
            for (i = 1; i <= count; i++) if (!(i in taken) && (best == 0 || times[i] > times[best])) best = i
            taken[best] = 1
            printf "  %7.1f s  %s\n", times[best], names[best]
        }
    }' "$log"
[ "${#hogs[@]}" -eq 0 ] || echo "beside ${#hogs[@]} CPU hogs (sha256sum /dev/zero)"
if [ "$status" -ne 0 ]; then
    echo "ctest failed (exit $status): see $log" >&2
fi
exit "$status"
