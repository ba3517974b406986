#include "SampleGrid.h"

#include "WideVectors.h"

#include <cmath>

namespace render {
namespace {

// Dither matters where a step is audible: at 16 bits and fewer.
constexpr int kMostBitsDithered = 16;

} // namespace

SampleGrid::SampleGrid(int integerBits, Dither dither)
    : bits(integerBits), dithering(dither == Dither::tpdf && integerBits > 0 && integerBits <= kMostBitsDithered)
{
    if (bits > 0)
    {
        scale = std::ldexp(1.0, bits - 1);
        top = scale - 1.0;
        shift = 32 - bits;
    }
}

double SampleGrid::nextUniform()
{
    // splitmix64: small, fast, and the same sequence on every machine.
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// The steps are powers of two apart, so multiplying by the reciprocal of the
// scale divides exactly, and every step fits a 32-bit integer. Without dither
// each sample is worked out on its own, in vectors where the processor has them
// (AVX2; rounding to the nearest step is one instruction from SSE4.1 on). That
// loop is a function of its own, called only here and defined before its call:
// clang resolves a function built in two versions only within its own file.
VOVUZA_WIDE_VECTORS
int64_t SampleGrid::placeEach(float* samples, int* integers, size_t count) const
{
    // Members copied: a store through integers could otherwise change them.
    const double factor = scale, step = 1.0 / scale, lowest = -scale, highest = top;
    const int left = shift;
    int64_t over = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const double exact = static_cast<double>(samples[i]) * factor;
        double q = exact != exact ? 0.0 : std::nearbyint(exact);
        over += (q > highest) | (q < lowest);
        q = q > highest ? highest : q;
        q = q < lowest ? lowest : q;
        integers[i] = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(q)) << left);
        samples[i] = static_cast<float>(q * step);
    }
    return over;
}

void SampleGrid::place(float* samples, int* integers, size_t count)
{
    if (bits == 0)
        return;
    if (! dithering)
    {
        clipped += placeEach(samples, integers, count);
        return;
    }
    const double step = 1.0 / scale;
    for (size_t i = 0; i < count; ++i)
    {
        const double exact = static_cast<double>(samples[i]) * scale;
        double q = exact;
        if (std::isnan(exact))
            q = 0.0;
        else if (exact != std::nearbyint(exact))
            q = std::nearbyint(exact + nextUniform() - nextUniform());
        if (q > top || q < -scale)
        {
            q = q > top ? top : -scale;
            ++clipped;
        }
        integers[i] = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(q)) << shift);
        samples[i] = static_cast<float>(q * step);
    }
}

} // namespace render
