# Script mode: writes a copy of the provisioning script in which each expected
# download digest is replaced by the SHA-256 of a local file, so that a test
# build can verify fixture files. Each digest must occur exactly once.
#   cmake -DINPUT=<script> -DOUTPUT=<script> -DDIGESTS=<d1|d2|...> -DFILES=<f1|f2|...>
#         -P replace_digests.cmake
foreach(required INPUT OUTPUT DIGESTS FILES)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "replace_digests.cmake: ${required} is not set")
    endif()
endforeach()

string(REPLACE "|" ";" DIGESTS "${DIGESTS}")
string(REPLACE "|" ";" FILES "${FILES}")
file(READ "${INPUT}" script)
list(LENGTH DIGESTS digest_count)
list(LENGTH FILES file_count)
if(NOT digest_count EQUAL file_count)
    message(FATAL_ERROR "replace_digests.cmake: ${digest_count} digests for ${file_count} files")
endif()

math(EXPR last "${digest_count} - 1")
foreach(index RANGE ${last})
    list(GET DIGESTS ${index} digest)
    list(GET FILES ${index} fixture)
    string(REPLACE "${digest}" "" without "${script}")
    string(LENGTH "${script}" before)
    string(LENGTH "${without}" after)
    string(LENGTH "${digest}" digest_length)
    math(EXPR occurrences "(${before} - ${after}) / ${digest_length}")
    if(NOT occurrences EQUAL 1)
        message(FATAL_ERROR "replace_digests.cmake: digest ${digest} occurs ${occurrences} times in ${INPUT}")
    endif()
    file(SHA256 "${fixture}" fixture_digest)
    string(REPLACE "${digest}" "${fixture_digest}" script "${script}")
endforeach()

file(WRITE "${OUTPUT}" "${script}")
