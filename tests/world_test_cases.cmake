# The GoogleTest cases of a test source, for CTest to show, run and rerun one by one.
#
#   world_test_cases(<source> <out_var>)
#
# sets <out_var> to GoogleTest filters, one per CTest entry:
#   Suite.Name                for TEST and TEST_F,
#   Prefix/Suite.Name/Case    for each named case of a TEST_P's table
#                             (cases written as Struct{"Case", ...}),
#   Prefix/Suite.Name/*       for a table whose cases are not written so,
#   Suite.*                   for a suite whose tests share one PC (SetUpTestSuite).
# Suites named after <out_var> (the PCs restarted between their tests, which
# tests/wine/restart-between-tests.sh runs as one entry) get no filters here.
# A case that this reading misses is not lost: the entry <program>.every_case_registered
# fails when the program holds a test that no filter names.

set(_case_name "[A-Za-z0-9_]+")

function(world_test_cases source out_var)
    set(left_out_suites ${ARGN})
    file(READ "${source}" text)
    set(filters)

    # Suites that share one PC across their tests.
    string(REGEX MATCHALL "class ${_case_name} : public ::testing::Test {[^}]*static void SetUpTestSuite" shared
           "${text}")
    set(shared_suites)
    foreach(declaration IN LISTS shared)
        string(REGEX REPLACE "^class (${_case_name}) .*" "\\1" suite "${declaration}")
        list(APPEND shared_suites ${suite})
        list(APPEND filters "${suite}.*")
    endforeach()

    string(REGEX MATCHALL "\nTEST(_F)?\\(${_case_name}, ${_case_name}\\)" plain "${text}")
    foreach(declaration IN LISTS plain)
        string(REGEX REPLACE "^\nTEST(_F)?\\((${_case_name}), (${_case_name})\\)$" "\\2;\\3" parts "${declaration}")
        list(GET parts 0 suite)
        list(GET parts 1 name)
        if(NOT suite IN_LIST shared_suites AND NOT suite IN_LIST left_out_suites)
            list(APPEND filters "${suite}.${name}")
        endif()
    endforeach()

    # Each instantiation: its prefix, its suite and the names of its cases, read
    # from the text up to the next blank line.
    set(instantiations)
    set(rest "${text}")
    while(TRUE)
        string(FIND "${rest}" "INSTANTIATE_TEST_SUITE_P(" start)
        if(start EQUAL -1)
            break()
        endif()
        math(EXPR start "${start} + 25")
        string(SUBSTRING "${rest}" ${start} -1 rest)
        string(FIND "${rest}" "\n\n" end)
        string(SUBSTRING "${rest}" 0 ${end} block)
        string(REGEX MATCH "^[ \n]*(${_case_name})?[ \n]*,[ \n]*(${_case_name})," head "${block}")
        set(prefix "${CMAKE_MATCH_1}")
        set(suite "${CMAKE_MATCH_2}")
        if(suite STREQUAL "")
            message(FATAL_ERROR "${source}: cannot read an instantiation: ${block}")
        endif()
        string(REGEX MATCHALL "[A-Za-z]+{\"${_case_name}\"" named "${block}")
        set(cases)
        foreach(case IN LISTS named)
            string(REGEX REPLACE "^[A-Za-z]+{\"(${_case_name})\"$" "\\1" case "${case}")
            list(APPEND cases ${case})
        endforeach()
        if(NOT cases)
            set(cases "*")
        endif()
        if(prefix STREQUAL "")
            set(suite_name "${suite}")
        else()
            set(suite_name "${prefix}/${suite}")
        endif()
        string(REGEX MATCHALL "\nTEST_P\\(${suite}, ${_case_name}\\)" tests "${text}")
        foreach(declaration IN LISTS tests)
            string(REGEX REPLACE "^\nTEST_P\\(${suite}, (${_case_name})\\)$" "\\1" name "${declaration}")
            foreach(case IN LISTS cases)
                list(APPEND filters "${suite_name}.${name}/${case}")
            endforeach()
        endforeach()
    endwhile()

    set(${out_var} "${filters}" PARENT_SCOPE)
endfunction()
