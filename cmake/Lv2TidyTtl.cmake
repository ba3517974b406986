# Removes the author links the framework writes empty into an LV2 description
# (`foaf:homepage <>`, `foaf:mbox <>`): an empty link names the file itself.
# Usage: cmake -D TTL=path/to/dsp.ttl -P Lv2TidyTtl.cmake
file(READ "${TTL}" text)
string(REGEX REPLACE "\t*foaf:(homepage|mbox) <> ;\n" "" tidy "${text}")
if(NOT tidy STREQUAL text)
    file(WRITE "${TTL}" "${tidy}")
endif()
