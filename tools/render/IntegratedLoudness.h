#pragma once

#include <cstddef>
#include <vector>

// The integrated (gated) loudness of BS.1770-4, figure for figure what
// libebur128 reports for it (ebur128_loudness_global, without its histogram):
// the same K-weighting filter with the same coefficients, run with the same
// flushing of tiny values to zero, the same 400 ms blocks every 100 ms summed in
// the same order, the same gates. Only the channels are filtered side by side,
// one sample of each at a time, rather than one channel after the other, and the
// four blocks that close in each 400 ms are summed together, their sums (each in
// its own order) carried side by side rather than one block after the other.
// Two meters of the same rate and channels may also be fed together (a render's
// input and output): each sample's filter waits for the one before it, so two
// signals filtered in one loop cost little more than one.

namespace render {

class IntegratedLoudness
{
public:
    static constexpr int kMostChannels = 2;

    // channels: 1 or 2.
    IntegratedLoudness(int channels, int sampleRate);

    void add(const float* interleaved, size_t frames);
    // first.add(a, frames) and second.add(b, frames), to the same figures, in
    // one loop. The meters need the same rate and channels, not the same past.
    static void addTogether(IntegratedLoudness& first, const float* a, IntegratedLoudness& second, const float* b,
                            size_t frames);
    bool canGoWith(const IntegratedLoudness& other) const;
    // LUFS; -inf when every block is gated out.
    double lufs() const;

    // A signal measured in parts: blocks close every stepFramesAt(rate) frames
    // from the start of what a meter is fed. Where partsJoinAt(rate) (blocks of
    // exactly four steps, as at 44.1, 48 and 96 kHz), one meter fed the frames
    // before a multiple S of the step and another those from S - 3 steps on
    // have between them the blocks of one meter fed it all (but for the
    // second's filter, which starts afresh 300 ms before S), and lufsOf() of
    // them gives its figure.
    static size_t stepFramesAt(int sampleRate);
    static bool partsJoinAt(int sampleRate) { return blockFramesAt(sampleRate) == 4 * stepFramesAt(sampleRate); }
    // The energy of each block closed so far that passes the absolute gate, in order.
    std::vector<double> blockEnergies() const;
    static double lufsOf(const std::vector<double>& blockEnergies);

private:
    // A block's length: 400 ms, rounded up to whole steps.
    static size_t blockFramesAt(int sampleRate);
    // Filters frames of a into first's ring, and of b into second's when there is a second.
    static void filterSignals(IntegratedLoudness* first, const float* a, IntegratedLoudness* second, const float* b,
                              size_t frames);
    // Moves past frames filtered into the ring; closes a block when one is due.
    void advance(size_t frames);
    void closeBlock();
    // The ring holds two cycles of four quarters; the blocks that closed in the
    // newest cycle, summed together (see blocksOfCycle).
    bool twoCycles() const { return ringFrames == framesIn100ms * 4; }
    void blocksOfCycle(int firstBlock, int lastBlock, std::vector<double>& into) const;
    void pushBlock(double energy, std::vector<double>& into) const;

    const int channels;
    const int rate;
    double b[5] {}, a[5] {};
    double v[kMostChannels][5] {};
    size_t framesIn100ms = 0, ringFrames = 0;
    std::vector<double> ring;   // K-weighted samples, interleaved: the last ringFrames frames, twice that with twoCycles()
    size_t ringIndex = 0;       // in samples
    size_t neededFrames = 0;    // until the next block closes
    int firstPending = -1;      // with twoCycles(): the first block of the newest cycle not yet summed, or -1
    int lastPending = -1;
    std::vector<double> blocks; // the energy of each block over the absolute gate, in order
};

} // namespace render
