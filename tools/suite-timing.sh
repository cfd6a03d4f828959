#!/usr/bin/env bash
# Runs CTest on a build and prints what the run cost: the wall time, the sum of
# the entries' own times and their ratio (how much the entries overlapped), the
# five slowest entries, the user and system time of CTest and its children, the
# CPU time the whole machine spent meanwhile (Wine's servers are no children
# of CTest), and the memory of the Wine lanes: the most that one lane's
# processes and all lanes' together held at once (their proportional set size,
# sampled every two seconds), and the least memory the machine had available.
# The test output goes to <build>/Testing/suite-timing.log.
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
sampler=""
end_helpers() {
    for hog in "${hogs[@]}"; do kill "$hog" 2>/dev/null || true; done
    [ -z "$sampler" ] || kill "$sampler" 2>/dev/null || true
}
trap end_helpers EXIT
for _ in $(seq 1 "${CPU_HOGS:-0}"); do
    sha256sum /dev/zero &
    hogs+=("$!")
done

# Samples the memory of the processes of the build's Wine prefixes (those whose
# WINEPREFIX is one of them) every two seconds until the run ends, in kB:
# writes the peaks of one lane and of all lanes together, and the least
# MemAvailable of the machine, to <build>/Testing/suite-timing.memory.
sample_lane_memory() {
    local peak_lane=0 peak_lanes=0 least_available=""
    local pid entry key value rest prefix total
    while :; do
        declare -A lane_kb=()
        for pid in /proc/[0-9]*; do
            prefix=""
            while IFS= read -r -d '' entry; do
                case "$entry" in
                    WINEPREFIX="$build"/wineprefix-lane*) prefix="${entry#WINEPREFIX=}"; break ;;
                esac
            done 2>/dev/null <"$pid/environ" || true
            [ -n "$prefix" ] || continue
            while read -r key value rest; do
                if [ "$key" = "Pss:" ]; then
                    lane_kb[$prefix]=$(( ${lane_kb[$prefix]:-0} + value ))
                    break
                fi
            done 2>/dev/null <"$pid/smaps_rollup" || true
        done
        total=0
        for prefix in "${!lane_kb[@]}"; do
            total=$(( total + lane_kb[$prefix] ))
            [ "${lane_kb[$prefix]}" -le "$peak_lane" ] || peak_lane=${lane_kb[$prefix]}
        done
        [ "$total" -le "$peak_lanes" ] || peak_lanes=$total
        while read -r key value rest; do
            if [ "$key" = "MemAvailable:" ]; then
                if [ -z "$least_available" ] || [ "$value" -lt "$least_available" ]; then
                    least_available=$value
                fi
                break
            fi
        done </proc/meminfo
        unset lane_kb
        echo "$peak_lane $peak_lanes $least_available" >"$build/Testing/suite-timing.memory"
        sleep 2
    done
}
rm -f "$build/Testing/suite-timing.memory"
sample_lane_memory &
sampler=$!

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
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
sampler=""
if read -r peak_lane peak_lanes least_available <"$build/Testing/suite-timing.memory" 2>/dev/null; then
    echo "memory of one lane:   $(( peak_lane / 1024 )) MB at most (proportional set size, every 2 s)"
    echo "memory of all lanes:  $(( peak_lanes / 1024 )) MB at most at once; the machine had $(( least_available / 1024 )) MB available at least"
fi
[ "${#hogs[@]}" -eq 0 ] || echo "beside ${#hogs[@]} CPU hogs (sha256sum /dev/zero)"
if [ "$status" -ne 0 ]; then
    echo "ctest failed (exit $status): see $log" >&2
fi
exit "$status"
