#pragma once

#include "Problem.h"

#include <string>

// Standard input or a named pipe, made readable for the audio library. WAV and AIFF
// carry their header first and are read as they arrive, through a pipe of our
// own that a relay fills with the bytes looked at and then the rest. Other types
// (FLAC) need a seekable file: the whole input is kept in an unnamed temporary
// file first.

namespace render {

// Whether standard input cannot be read from anywhere but its current place (a
// pipe, a socket, a terminal).
bool standardInputIsStream();

// Whether path names a stream rather than a file: a named pipe (as a shell's
// process substitution gives), a socket or a character device.
bool pathIsStream(const std::string& path);

// A descriptor the audio library can open with sf_open_fd, reading the stream
// source (standard input, or a stream opened from a path, which this then
// owns); name is what messages call it. The caller owns the descriptor.
Problem openPipedInput(int source, const std::string& name, int& descriptor);

} // namespace render
