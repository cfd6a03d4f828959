# The Wine lanes: test PCs that touch what a PC has once (drive C:, the registry,
# PM2's named pipes) each run in a lane, a Wine prefix of its own with its own
# wineserver, and CTest gives every such entry one lane and never one lane to two
# entries (RESOURCE_GROUPS wine_lane:1). The default count follows the machine
# (below); TEST_WINE_LANES overrides it.
#
# Included by CTest at the start of every run (TEST_INCLUDE_FILES): writes the
# lane file, the list of lanes that CTest then hands out (CTEST_RESOURCE_SPEC_FILE)
# and that tests/wine/prefix-up.sh reads to make them.
#   cmake -DPRINT_LANE_COUNT=ON -P tests/wine/lanes.cmake
# prints the count instead.

# One lane for each core that the run may use (nproc: a run under taskset
# counts the cores it is given), and at least four, but no more than two for
# each core: four kept two-core machines busiest for the shortest run, and on
# eight cores alone eight lanes ran the suite in 453 s, sixteen in 425 s with
# an entry taking 1.8 times as long on average. No more lanes than the machine's memory holds at more than the most
# that one lane was seen to hold (471 MB), with room for the run's own prefix
# and the rest of the machine (docs/test-world.md, "Lanes").
set(least_lanes 4)
set(most_lanes_per_core 2)
set(memory_per_lane_mb 600)
set(memory_beside_the_lanes_mb 2048)
execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE nproc_status
                ERROR_QUIET)
if(NOT nproc_status EQUAL 0 OR NOT cores MATCHES "^[1-9][0-9]*$")
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
cmake_host_system_information(RESULT memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
set(lanes_for_the_cores ${cores})
if(lanes_for_the_cores LESS least_lanes)
    set(lanes_for_the_cores ${least_lanes})
endif()
math(EXPR most_lanes_for_the_cores "${cores} * ${most_lanes_per_core}")
if(most_lanes_for_the_cores LESS lanes_for_the_cores)
    set(lanes_for_the_cores ${most_lanes_for_the_cores})
endif()
math(EXPR lanes_for_the_memory "(${memory_mb} - ${memory_beside_the_lanes_mb}) / ${memory_per_lane_mb}")
set(default_lane_count ${lanes_for_the_cores})
if(lanes_for_the_memory LESS default_lane_count)
    set(default_lane_count ${lanes_for_the_memory})
endif()
if(default_lane_count LESS 1)
    set(default_lane_count 1)
elseif(default_lane_count GREATER 99)
    set(default_lane_count 99)
endif()

set(lane_count ${default_lane_count})
if(DEFINED ENV{TEST_WINE_LANES} AND NOT "$ENV{TEST_WINE_LANES}" STREQUAL "")
    set(lane_count "$ENV{TEST_WINE_LANES}")
endif()
if(NOT lane_count MATCHES "^[1-9][0-9]?$")
    message(FATAL_ERROR "TEST_WINE_LANES must be a number from 1 to 99, not \"${lane_count}\"")
endif()

if(PRINT_LANE_COUNT)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${lane_count}")
    return()
endif()

if(NOT CTEST_RESOURCE_SPEC_FILE)
    message(FATAL_ERROR "lanes.cmake: no lane file (CTEST_RESOURCE_SPEC_FILE) to write")
endif()
set(lanes)
foreach(lane RANGE 1 ${lane_count})
    list(APPEND lanes "      {\"id\": \"lane${lane}\", \"slots\": 1}")
endforeach()
list(JOIN lanes ",\n" lanes)
set(lane_file_text "{\n  \"version\": {\"major\": 1, \"minor\": 0},\n  \"local\": [{\n    \"wine_lane\": [\n${lanes}\n    ]\n  }]\n}\n")
# Written only when it changes, so that a run that reads it meanwhile never sees
# half a file.
set(current "")
if(EXISTS "${CTEST_RESOURCE_SPEC_FILE}")
    file(READ "${CTEST_RESOURCE_SPEC_FILE}" current)
endif()
if(NOT current STREQUAL lane_file_text)
    file(WRITE "${CTEST_RESOURCE_SPEC_FILE}.part" "${lane_file_text}")
    file(RENAME "${CTEST_RESOURCE_SPEC_FILE}.part" "${CTEST_RESOURCE_SPEC_FILE}")
endif()
