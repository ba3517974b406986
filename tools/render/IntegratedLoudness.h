#pragma once

#include <cstddef>
#include <vector>

// The integrated (gated) loudness of BS.1770-4, figure for figure what
// libebur128 reports for it (ebur128_loudness_global, without its histogram):
// the same K-weighting filter with the same coefficients, run with the same
// flushing of tiny values to zero, the same 400 ms blocks every 100 ms summed in
// the same order, the same gates. Only the channels are filtered side by side,
// one sample of each at a time, rather than one channel after the other.

namespace render {

class IntegratedLoudness
{
public:
    static constexpr int kMostChannels = 2;

    // channels: 1 or 2.
    IntegratedLoudness(int channels, int sampleRate);

    void add(const float* interleaved, size_t frames);
    // LUFS; -inf when every block is gated out.
    double lufs() const;

private:
    void filter(const float* interleaved, size_t frames);
    void closeBlock();

    const int channels;
    double b[5] {}, a[5] {};
    double v[kMostChannels][5] {};
    size_t framesIn100ms = 0, ringFrames = 0;
    std::vector<double> ring;   // K-weighted samples, interleaved, the last ringFrames frames
    size_t ringIndex = 0;       // in samples
    size_t neededFrames = 0;    // until the next block closes
    // Each block sums the ring's four 100 ms quarters in the ring's order, each
    // channel from zero: the sums after the first quarters are those of the last
    // block for as long as those quarters have not been written since, and a
    // block starts from them rather than summing those quarters again.
    double quarterSums[4][kMostChannels] {};
    int quartersSummed = 0;     // the first this many quarters' sums hold
    std::vector<double> blocks; // the energy of each block over the absolute gate, in order
};

} // namespace render
