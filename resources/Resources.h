#pragma once

#include <cstddef>

// Files embedded in the plug-in at build time (cmake/EmbedFile.cmake).

namespace resources {

// resources/emblem.svg: the gold mark drawn left of the title.
extern const unsigned char emblemSvg[];
extern const std::size_t emblemSvgSize;

} // namespace resources
