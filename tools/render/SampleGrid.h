#pragma once

#include <cstddef>
#include <cstdint>

// The values an output file can hold. An integer encoding of b bits holds the
// steps k / 2^(b-1) from -1 to just under +1; float encodings hold the plug-in's
// floats as they are. Samples are rounded to the nearest step and clipped at full
// scale (with the same scale as reading, so a sample that was read comes back bit
// for bit).
//
// Rounding alone turns quiet detail into distortion at 8 and 16 bits, so there
// TPDF dither is added first: the sum of two independent uniform values of one
// step each, whose noise does not depend on the signal. A sample that already
// lies on a step is written unchanged, so audio that came in at this resolution
// and was not changed (a neutral render of a 16-bit file, digital silence) stays
// bit for bit what it was. The noise sequence is the same on every run.

namespace render {

enum class Dither
{
    tpdf,
    none,
};

class SampleGrid
{
public:
    // integerBits: 8, 16, 24 or 32; 0 for floating-point encodings.
    SampleGrid(int integerBits, Dither dither);

    // Puts the samples on the grid in place. For integer encodings integers
    // receives the steps, left-aligned in 32 bits.
    void place(float* samples, int* integers, size_t count);

    int integerBits() const { return bits; }
    bool dithers() const { return dithering; }
    int64_t clippedSamples() const { return clipped; }

private:
    double nextUniform();
    // place() without dither: each sample on its own. Returns the samples clipped.
    int64_t placeEach(float* samples, int* integers, size_t count) const;

    int bits;
    bool dithering;
    double scale = 1.0, top = 0.0;
    int shift = 0;
    int64_t clipped = 0;
    uint64_t state = 0x9e3779b97f4a7c15ull;
};

} // namespace render
