# small_reproducible_build(<target>): the compile and link options of the
# programs that go to a cashier PC (the installer, the service's program) and of
# the libraries they are made of, chosen so that the programs stay small and two
# builds of the same sources give the same bytes, wherever they are built.
#  - C++20: <string> no longer declares the library's own string instantiations,
#    so the strings used are instantiated here, without exceptions.
#  - No exceptions or run-time type information: nothing throws or catches, and
#    the library's throw points are those of win32_helpers/runtime_support.cpp,
#    which every such program links (runtime_without_exceptions). This keeps out
#    the exception runtime and, with it, the POSIX thread library that the
#    posix-thread compiler would link for its locks.
#  - Optimised for size; each function and datum in a section of its own, and
#    those that nothing uses dropped at link time; symbols stripped.
#  - No link time stamp in the PE headers, and no folder of the machine in the
#    objects (file names in assertions and debug information).
#  - A program's link map, <build>/<target>.map, tells what went into it.
# A new program of this kind is one call after its add_executable and its
# target_link_libraries (win32_helpers, and its own libraries).
function(small_reproducible_build target)
    set_target_properties(${target} PROPERTIES CXX_STANDARD 20)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:
        -Os -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
        -ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_link_libraries(${target} PRIVATE runtime_without_exceptions)
        target_link_options(${target} PRIVATE -s -Wl,--gc-sections -Wl,--no-insert-timestamp
            -Wl,-Map,${PROJECT_BINARY_DIR}/${target}.map)
    endif()
endfunction()
