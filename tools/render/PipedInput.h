#pragma once

#include "Problem.h"

// Standard input from a pipe, made readable for the audio library. WAV and AIFF
// carry their header first and are read as they arrive, through a pipe of our
// own that a relay fills with the bytes looked at and then the rest. Other types
// (FLAC) need a seekable file: the whole input is kept in an unnamed temporary
// file first.

namespace render {

// Whether standard input cannot be read from anywhere but its current place (a
// pipe, a socket, a terminal).
bool standardInputIsStream();

// A descriptor the audio library can open with sf_open_fd; the caller owns it.
Problem openPipedInput(int& descriptor);

} // namespace render
