#pragma once

#include "Problem.h"

#include <cstdint>

namespace render {

// Where rendered samples go once they are on the output's grid (SampleGrid.h):
// interleaved floats, and for integer encodings the same samples as steps,
// left-aligned in 32 bits.
class SampleSink
{
public:
    virtual ~SampleSink() = default;
    virtual Problem write(const float* samples, const int* integers, int64_t frames) = 0;
};

} // namespace render
