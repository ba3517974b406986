#pragma once

#include "Problem.h"

#include <string>

// A look at a bundle's shared object before it is loaded. Loading maps the file's
// segments into memory as its headers describe them; a truncated file whose
// segments reach past its end is mapped all the same, and the first touch of a
// missing page kills the process with SIGBUS. So the headers are read first, and
// every table and segment they describe must lie within the file.

namespace render {

// The shared object of a bundle, as the VST3 layout names it:
// NAME.vst3/Contents/x86_64-linux/NAME.so.
std::string bundleLibraryPath(const std::string& bundlePath);

// Why the ELF file at path cannot be loaded safely, or an empty string when its
// headers, tables and segments are whole.
std::string damageOfSharedObject(const std::string& path);

// A plug-in problem when the bundle is missing or its shared object damaged.
Problem checkBundle(const std::string& bundlePath);

} // namespace render
