#include "IntegratedLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <xmmintrin.h>

namespace render {
namespace {

// Blocks under -70 LUFS are left out from the start.
const double kAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
// Blocks 10 LU under the loudness of those left are then left out too.
const double kRelativeGate = std::pow(10.0, -10.0 / 10.0);

} // namespace

IntegratedLoudness::IntegratedLoudness(int channelCount, int sampleRate) : channels(channelCount)
{
    // The shelf and the high-pass, each designed for the rate, then multiplied out.
    const double rate = sampleRate;
    double f0 = 1681.974450955533;
    const double G = 3.999843853973347;
    double Q = 0.7071752369554196;
    double K = std::tan(M_PI * f0 / rate);
    const double Vh = std::pow(10.0, G / 20.0);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    double pb[3] = { 0.0, 0.0, 0.0 }, pa[3] = { 1.0, 0.0, 0.0 };
    const double rb[3] = { 1.0, -2.0, 1.0 };
    double ra[3] = { 1.0, 0.0, 0.0 };
    const double a0 = 1.0 + K / Q + K * K;
    pb[0] = (Vh + Vb * K / Q + K * K) / a0;
    pb[1] = 2.0 * (K * K - Vh) / a0;
    pb[2] = (Vh - Vb * K / Q + K * K) / a0;
    pa[1] = 2.0 * (K * K - 1.0) / a0;
    pa[2] = (1.0 - K / Q + K * K) / a0;
    f0 = 38.13547087602444;
    Q = 0.5003270373238773;
    K = std::tan(M_PI * f0 / rate);
    ra[1] = 2.0 * (K * K - 1.0) / (1.0 + K / Q + K * K);
    ra[2] = (1.0 - K / Q + K * K) / (1.0 + K / Q + K * K);
    b[0] = pb[0] * rb[0];
    b[1] = pb[0] * rb[1] + pb[1] * rb[0];
    b[2] = pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0];
    b[3] = pb[1] * rb[2] + pb[2] * rb[1];
    b[4] = pb[2] * rb[2];
    a[0] = pa[0] * ra[0];
    a[1] = pa[0] * ra[1] + pa[1] * ra[0];
    a[2] = pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0];
    a[3] = pa[1] * ra[2] + pa[2] * ra[1];
    a[4] = pa[2] * ra[2];

    framesIn100ms = (static_cast<size_t>(sampleRate) + 5) / 10;
    ringFrames = static_cast<size_t>(sampleRate) * 400 / 1000;
    if (ringFrames % framesIn100ms != 0)
        ringFrames += framesIn100ms - ringFrames % framesIn100ms;
    ring.assign(ringFrames * static_cast<size_t>(channels), 0.0);
    neededFrames = framesIn100ms * 4;
}

void IntegratedLoudness::add(const float* interleaved, size_t frames)
{
    const auto stride = static_cast<size_t>(channels);
    while (frames > 0)
    {
        if (frames >= neededFrames)
        {
            filter(interleaved, neededFrames);
            interleaved += neededFrames * stride;
            frames -= neededFrames;
            ringIndex += neededFrames * stride;
            closeBlock();
            neededFrames = framesIn100ms;
            if (ringIndex == ringFrames * stride)
                ringIndex = 0;
        }
        else
        {
            filter(interleaved, frames);
            ringIndex += frames * stride;
            neededFrames -= frames;
            frames = 0;
        }
    }
}

namespace {

// Each channel's terms are taken in the same order as libebur128 takes them:
// the same figures, while the channels' filters run side by side, their states
// held in registers.
template <size_t Channels>
void filterChannels(const float* interleaved, size_t frames, const double* a, const double* b,
                    double (&state)[IntegratedLoudness::kMostChannels][5], double* out)
{
    double s[Channels][5];
    for (size_t c = 0; c < Channels; ++c)
        for (int k = 0; k < 5; ++k)
            s[c][k] = state[c][k];
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < Channels; ++c)
        {
            s[c][0] = static_cast<double>(interleaved[i * Channels + c]) - a[1] * s[c][1] - a[2] * s[c][2]
                      - a[3] * s[c][3] - a[4] * s[c][4];
            out[i * Channels + c] = b[0] * s[c][0] + b[1] * s[c][1] + b[2] * s[c][2] + b[3] * s[c][3] + b[4] * s[c][4];
            s[c][4] = s[c][3];
            s[c][3] = s[c][2];
            s[c][2] = s[c][1];
            s[c][1] = s[c][0];
        }
    for (size_t c = 0; c < Channels; ++c)
        for (int k = 0; k < 5; ++k)
            state[c][k] = s[c][k];
}

// Each channel's energy over frames [from, to) of the ring, added in order.
template <size_t Channels>
void addEnergy(const double* ring, size_t from, size_t to, double* sums)
{
    double e[Channels];
    for (size_t c = 0; c < Channels; ++c)
        e[c] = sums[c];
    for (size_t i = from; i < to; ++i)
        for (size_t c = 0; c < Channels; ++c)
            e[c] += ring[i * Channels + c] * ring[i * Channels + c];
    for (size_t c = 0; c < Channels; ++c)
        sums[c] = e[c];
}

} // namespace

// With results under the smallest normal number flushed to zero, as libebur128
// flushes them.
void IntegratedLoudness::filter(const float* interleaved, size_t frames)
{
    const unsigned int control = _mm_getcsr();
    _mm_setcsr(control | _MM_FLUSH_ZERO_ON);
    const auto quarter = static_cast<int>(ringIndex / static_cast<size_t>(channels) / framesIn100ms);
    quartersSummed = std::min(quartersSummed, quarter);
    double* out = ring.data() + ringIndex;
    if (channels == 2)
        filterChannels<2>(interleaved, frames, a, b, v, out);
    else
        filterChannels<1>(interleaved, frames, a, b, v, out);
    _mm_setcsr(control);
}

// The block of the last 400 ms: each channel's energy summed from its newest
// part at the start of the ring to its oldest at the end, as libebur128 sums it.
void IntegratedLoudness::closeBlock()
{
    const size_t blockFrames = framesIn100ms * 4;
    const auto stride = static_cast<size_t>(channels);
    const size_t end = ringIndex / stride;
    double sums[kMostChannels] {};
    const auto addFrames = [&](size_t from, size_t to) {
        if (channels == 2)
            addEnergy<2>(ring.data(), from, to, sums);
        else
            addEnergy<1>(ring.data(), from, to, sums);
    };
    if (ringFrames == blockFrames)
    {
        // The sums carry on from the last quarter still summed.
        if (quartersSummed > 0)
            std::copy(quarterSums[quartersSummed - 1], quarterSums[quartersSummed - 1] + kMostChannels, sums);
        for (int q = quartersSummed; q < 4; ++q)
        {
            addFrames(static_cast<size_t>(q) * framesIn100ms, static_cast<size_t>(q + 1) * framesIn100ms);
            std::copy(sums, sums + kMostChannels, quarterSums[q]);
        }
        quartersSummed = 4;
    }
    else if (end < blockFrames)
    {
        addFrames(0, end);
        addFrames(ringFrames - (blockFrames - end), ringFrames);
    }
    else
        addFrames(end - blockFrames, end);
    double sum = 0.0;
    for (size_t c = 0; c < stride; ++c)
        sum += sums[c];
    sum /= static_cast<double>(blockFrames);
    if (sum >= kAbsoluteGate)
        blocks.push_back(sum);
}

double IntegratedLoudness::lufs() const
{
    if (blocks.empty())
        return -std::numeric_limits<double>::infinity();
    double threshold = 0.0;
    for (const double z : blocks)
        threshold += z;
    threshold /= static_cast<double>(blocks.size());
    threshold *= kRelativeGate;
    double gated = 0.0;
    size_t counted = 0;
    for (const double z : blocks)
        if (z >= threshold)
        {
            ++counted;
            gated += z;
        }
    if (counted == 0)
        return -std::numeric_limits<double>::infinity();
    gated /= static_cast<double>(counted);
    return 10 * (std::log(gated) / std::log(10.0)) - 0.691;
}

} // namespace render
