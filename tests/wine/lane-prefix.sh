# Sourced by the scripts that run test programs: sets prefix to the Wine prefix
# of the lane that CTest gave the entry (lanes.cmake), <prefix>-<lane id>, or
# leaves it as the test run's own prefix when there is none.
# CTest names the lane as "id:<id>,slots:1".
lane="${CTEST_RESOURCE_GROUP_0_WINE_LANE:-}"
if [ -n "$lane" ]; then
    lane="${lane#id:}"
    lane="${lane%%,*}"
    prefix="$prefix-$lane"
    if [ ! -f "$prefix/system.reg" ]; then
        echo "no Wine prefix for lane $lane at $prefix (made by the wine_prefix_up entry)" >&2
        exit 1
    fi
fi
