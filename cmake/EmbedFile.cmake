# Embeds a file's bytes in a target as a C++ array, generated at configure time
# (JUCE's binary-data helper needs juceaide, which this build does not run).
# The array is `resources::<symbol>` with its size in `resources::<symbol>Size`.
function(vovuza_embed_file target file symbol)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
           bytes "${bytes}")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT
"// Generated from @file@ at configure time.
#include <cstddef>

namespace resources {
extern const unsigned char @symbol@[];
extern const std::size_t @symbol@Size;
const unsigned char @symbol@[] = {
    @bytes@
};
const std::size_t @symbol@Size = @size@;
} // namespace resources
")
    target_sources(${target} PRIVATE "${out}")
endfunction()
