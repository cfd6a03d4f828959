# Script mode: writes a C++ source that defines FUNCTION_NAME() returning the
# exact bytes of INPUT as a std::string_view.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION_NAME=<name> -P embed_bytes.cmake
foreach(required INPUT OUTPUT FUNCTION_NAME)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "embed_bytes.cmake: ${required} is not set")
    endif()
endforeach()

file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_bytes.cmake: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],)" "\\1\n    " bytes "${bytes}")

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time. Do not edit.
#include <string_view>

namespace {
const unsigned char kBytes[] = {
    ${bytes}
};
}  // namespace

std::string_view ${FUNCTION_NAME}()
{
    return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
