#pragma once

#include <cstddef>

// The factory presets' files (resources/presets/*.opreset), embedded at build time
// in the order of the preset menu (cmake/FactoryPresets.cmake).

namespace resources {

struct EmbeddedFile
{
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

std::size_t factoryPresetCount();

// The file at index in menu order; empty past the end.
EmbeddedFile factoryPresetFile(std::size_t index);

} // namespace resources
