#include "IntegratedLoudness.h"

#include <algorithm>
#include <cassert>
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

IntegratedLoudness::IntegratedLoudness(int channelCount, int sampleRate) : channels(channelCount), rate(sampleRate)
{
    // The shelf and the high-pass, each designed for the rate, then multiplied out.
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

    framesIn100ms = stepFramesAt(sampleRate);
    ringFrames = blockFramesAt(sampleRate);
    ring.assign((twoCycles() ? 2 : 1) * ringFrames * static_cast<size_t>(channels), 0.0);
    neededFrames = framesIn100ms * 4;
}

size_t IntegratedLoudness::stepFramesAt(int sampleRate) { return (static_cast<size_t>(sampleRate) + 5) / 10; }

size_t IntegratedLoudness::blockFramesAt(int sampleRate)
{
    const size_t step = stepFramesAt(sampleRate);
    size_t frames = static_cast<size_t>(sampleRate) * 400 / 1000;
    if (frames % step != 0)
        frames += step - frames % step;
    return frames;
}

void IntegratedLoudness::add(const float* interleaved, size_t frames)
{
    const auto stride = static_cast<size_t>(channels);
    while (frames > 0)
    {
        const size_t n = std::min(frames, neededFrames);
        filterSignals(this, interleaved, nullptr, nullptr, n);
        advance(n);
        interleaved += n * stride;
        frames -= n;
    }
}

bool IntegratedLoudness::canGoWith(const IntegratedLoudness& other) const
{
    return channels == other.channels && rate == other.rate;
}

void IntegratedLoudness::addTogether(IntegratedLoudness& first, const float* a, IntegratedLoudness& second,
                                     const float* b, size_t frames)
{
    assert(first.canGoWith(second));
    const auto stride = static_cast<size_t>(first.channels);
    while (frames > 0)
    {
        const size_t n = std::min({ frames, first.neededFrames, second.neededFrames });
        filterSignals(&first, a, &second, b, n);
        first.advance(n);
        second.advance(n);
        a += n * stride;
        b += n * stride;
        frames -= n;
    }
}

void IntegratedLoudness::advance(size_t frames)
{
    ringIndex += frames * static_cast<size_t>(channels);
    neededFrames -= frames;
    if (neededFrames > 0)
        return;
    closeBlock();
    neededFrames = framesIn100ms;
    if (ringIndex == ring.size())
        ringIndex = 0;
}

namespace {

using FilterState = double[IntegratedLoudness::kMostChannels][5];

typedef double Pair __attribute__((vector_size(16)));

// Each channel's terms are taken in the same order as libebur128 takes them:
// the same figures, while the channels' filters run side by side, two channels
// to a pair of vector lanes, their states held in registers. Signals: one, or
// two of the same channels (x and y), whose filters run side by side as well.
template <size_t Channels, size_t Signals>
void filterChannels(const float* x, const float* y, size_t frames, const double* a, const double* b,
                    FilterState& stateX, FilterState* stateY, double* outX, double* outY)
{
    constexpr size_t lanes = Channels * Signals, pairs = (lanes + 1) / 2;
    const auto state = [&](size_t c) -> double* { return c < Channels ? stateX[c] : (*stateY)[c - Channels]; };
    Pair s1[pairs] {}, s2[pairs] {}, s3[pairs] {}, s4[pairs] {};
    for (size_t c = 0; c < lanes; ++c)
    {
        s1[c / 2][c % 2] = state(c)[1], s2[c / 2][c % 2] = state(c)[2];
        s3[c / 2][c % 2] = state(c)[3], s4[c / 2][c % 2] = state(c)[4];
    }
    const Pair a1 = Pair {} + a[1], a2 = Pair {} + a[2], a3 = Pair {} + a[3], a4 = Pair {} + a[4];
    const Pair b0 = Pair {} + b[0], b1 = Pair {} + b[1], b2 = Pair {} + b[2], b3 = Pair {} + b[3], b4 = Pair {} + b[4];
    for (size_t i = 0; i < frames; ++i)
    {
        Pair in[pairs] {};
        for (size_t c = 0; c < lanes; ++c)
            in[c / 2][c % 2] = static_cast<double>(c < Channels ? x[i * Channels + c] : y[i * Channels + c - Channels]);
        for (size_t p = 0; p < pairs; ++p)
        {
            const Pair s0 = in[p] - a1 * s1[p] - a2 * s2[p] - a3 * s3[p] - a4 * s4[p];
            const Pair out = b0 * s0 + b1 * s1[p] + b2 * s2[p] + b3 * s3[p] + b4 * s4[p];
            for (size_t k = 0; k < 2 && 2 * p + k < lanes; ++k)
            {
                const size_t c = 2 * p + k;
                (c < Channels ? outX[i * Channels + c] : outY[i * Channels + c - Channels]) = out[k];
            }
            s4[p] = s3[p];
            s3[p] = s2[p];
            s2[p] = s1[p];
            s1[p] = s0;
        }
    }
    for (size_t c = 0; c < lanes; ++c)
    {
        double* into = state(c);
        into[0] = into[1] = s1[c / 2][c % 2];
        into[2] = s2[c / 2][c % 2], into[3] = s3[c / 2][c % 2], into[4] = s4[c / 2][c % 2];
    }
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

using ChannelSums = double[IntegratedLoudness::kMostChannels];

// One quarter's energy added to several blocks' sums at once: the newest
// quarter to one block's, the quarter it replaced to Old others'. Each sum takes
// its terms in order; the sums are independent of each other, so they advance
// side by side rather than each waiting for its last addition.
template <size_t Channels, int Old>
void addQuarter(const double* newest, ChannelSums* newSum, const double* replaced, ChannelSums* oldSums, size_t frames)
{
    double n[Channels] {}, o[Old > 0 ? Old : 1][Channels] {};
    for (size_t c = 0; c < Channels; ++c)
    {
        if (newSum != nullptr)
            n[c] = (*newSum)[c];
        for (int k = 0; k < Old; ++k)
            o[k][c] = oldSums[k][c];
    }
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < Channels; ++c)
        {
            if (newSum != nullptr)
                n[c] += newest[i * Channels + c] * newest[i * Channels + c];
            if (Old > 0)
            {
                const double square = replaced[i * Channels + c] * replaced[i * Channels + c];
                for (int k = 0; k < Old; ++k)
                    o[k][c] += square;
            }
        }
    for (size_t c = 0; c < Channels; ++c)
    {
        if (newSum != nullptr)
            (*newSum)[c] = n[c];
        for (int k = 0; k < Old; ++k)
            oldSums[k][c] = o[k][c];
    }
}

template <size_t Channels>
void addQuarterTo(int old, const double* newest, ChannelSums* newSum, const double* replaced, ChannelSums* oldSums,
                  size_t frames)
{
    switch (old)
    {
        case 0: addQuarter<Channels, 0>(newest, newSum, replaced, oldSums, frames); break;
        case 1: addQuarter<Channels, 1>(newest, newSum, replaced, oldSums, frames); break;
        case 2: addQuarter<Channels, 2>(newest, newSum, replaced, oldSums, frames); break;
        default: addQuarter<Channels, 3>(newest, newSum, replaced, oldSums, frames); break;
    }
}

} // namespace

// With results under the smallest normal number flushed to zero, as libebur128
// flushes them.
void IntegratedLoudness::filterSignals(IntegratedLoudness* first, const float* a, IntegratedLoudness* second,
                                       const float* b, size_t frames)
{
    const unsigned int control = _mm_getcsr();
    _mm_setcsr(control | _MM_FLUSH_ZERO_ON);
    double* outA = first->ring.data() + first->ringIndex;
    double* outB = second != nullptr ? second->ring.data() + second->ringIndex : nullptr;
    auto* stateB = second != nullptr ? &second->v : nullptr;
    if (first->channels == 2)
        second != nullptr ? filterChannels<2, 2>(a, b, frames, first->a, first->b, first->v, stateB, outA, outB)
                          : filterChannels<2, 1>(a, b, frames, first->a, first->b, first->v, stateB, outA, outB);
    else
        second != nullptr ? filterChannels<1, 2>(a, b, frames, first->a, first->b, first->v, stateB, outA, outB)
                          : filterChannels<1, 1>(a, b, frames, first->a, first->b, first->v, stateB, outA, outB);
    _mm_setcsr(control);
}

void IntegratedLoudness::pushBlock(double energy, std::vector<double>& into) const
{
    energy /= static_cast<double>(framesIn100ms * 4);
    if (energy >= kAbsoluteGate)
        into.push_back(energy);
}

// The block of the last 400 ms: each channel's energy summed from the start of
// the ring to its end, as libebur128 sums it (its newest part first when the
// ring has wrapped).
void IntegratedLoudness::closeBlock()
{
    const auto stride = static_cast<size_t>(channels);
    if (twoCycles())
    {
        // Summed when the cycle's last quarter is in, or when the loudness is read.
        const auto quarter = static_cast<int>(ringIndex / stride / framesIn100ms) - 1;
        const int position = quarter % 4;
        if (firstPending < 0)
            firstPending = position;
        lastPending = position;
        if (position == 3)
        {
            blocksOfCycle(firstPending, lastPending, blocks);
            firstPending = lastPending = -1;
        }
        return;
    }

    const size_t blockFrames = framesIn100ms * 4;
    const size_t end = ringIndex / stride;
    double sums[kMostChannels] {};
    const auto addFrames = [&](size_t from, size_t to) {
        if (channels == 2)
            addEnergy<2>(ring.data(), from, to, sums);
        else
            addEnergy<1>(ring.data(), from, to, sums);
    };
    if (end < blockFrames)
    {
        addFrames(0, end);
        addFrames(ringFrames - (blockFrames - end), ringFrames);
    }
    else
        addFrames(end - blockFrames, end);
    double sum = 0.0;
    for (size_t c = 0; c < stride; ++c)
        sum += sums[c];
    pushBlock(sum, blocks);
}

// The blocks that closed at positions firstBlock..lastBlock of the newest cycle
// of four quarters. Block k sums the ring's four positions in order: the newest
// cycle's quarters up to position k, the cycle before's after it. Blocks k-1 and
// k agree up to position k-1, so block k starts from block k-1's sum there, as
// the sums were shared when each block was summed on its own; from there each
// block goes on with its own quarters, all of them in one sweep per position.
void IntegratedLoudness::blocksOfCycle(int firstBlock, int lastBlock, std::vector<double>& into) const
{
    const auto stride = static_cast<size_t>(channels);
    const size_t quarterSamples = framesIn100ms * stride;
    const size_t newestHalf = ringIndex == 0 ? 1 : (ringIndex - 1) / (4 * quarterSamples);
    const double* newest = ring.data() + newestHalf * 4 * quarterSamples;
    const double* before = ring.data() + (1 - newestHalf) * 4 * quarterSamples;
    ChannelSums sums[4] {};
    for (int p = 0; p < 4; ++p)
    {
        // The block that takes this position's newest quarter, and those that take the one before.
        const bool newTaken = p <= lastBlock;
        const int newBlock = std::max(p, firstBlock);
        if (p > firstBlock && newTaken)
            std::copy(sums[p - 1], sums[p - 1] + kMostChannels, sums[p]);
        const int old = p > firstBlock ? std::min(p, lastBlock + 1) - firstBlock : 0;
        ChannelSums* newSum = newTaken ? &sums[newBlock] : nullptr;
        const double* newQuarter = newest + static_cast<size_t>(p) * quarterSamples;
        const double* oldQuarter = before + static_cast<size_t>(p) * quarterSamples;
        if (channels == 2)
            addQuarterTo<2>(old, newQuarter, newSum, oldQuarter, sums + firstBlock, framesIn100ms);
        else
            addQuarterTo<1>(old, newQuarter, newSum, oldQuarter, sums + firstBlock, framesIn100ms);
    }
    for (int k = firstBlock; k <= lastBlock; ++k)
    {
        double sum = 0.0;
        for (size_t c = 0; c < stride; ++c)
            sum += sums[k][c];
        pushBlock(sum, into);
    }
}

std::vector<double> IntegratedLoudness::blockEnergies() const
{
    std::vector<double> all = blocks;
    if (firstPending >= 0)
        blocksOfCycle(firstPending, lastPending, all);
    return all;
}

double IntegratedLoudness::lufs() const { return lufsOf(blockEnergies()); }

double IntegratedLoudness::lufsOf(const std::vector<double>& blocks)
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
