// The key input in the signal path: where the gate's and the compressor's
// detectors hear it, how they move to it, and what else it touches (nothing).
#include "DynamicsSignals.h"
#include "StripHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace dyntest;

constexpr double kRate = 48000;
constexpr int kBlock = 480;
constexpr double kRampSamples = 0.005 * kRate;   // every switch moves over 5 ms

// A strip run over a track and a key, as the processor runs it: one snapshot
// per block, the key beside the track.
struct KeyedStrip : StripHarness
{
    using StripHarness::StripHarness;

    // Returns the gain applied to each sample of a track with no zero in it
    // (output over input), the strip's latency removed. changes(at, s) may edit
    // the snapshot before the block starting at sample at.
    template <typename Changes>
    std::vector<double> gains(const std::vector<double>& track, std::vector<double> key, vaz::StripSettings s,
                              Changes&& changes)
    {
        const size_t latency = static_cast<size_t>(strip.latency());
        auto left = track, right = track;
        left.resize(track.size() + latency);
        right.resize(track.size() + latency);
        key.resize(left.size());
        auto keyR = key;
        for (size_t at = 0; at < left.size(); at += kBlock)
        {
            const int n = static_cast<int>(std::min<size_t>(kBlock, left.size() - at));
            changes(at, s);
            strip.set(s);
            strip.process(left.data() + at, right.data() + at, n, key.data() + at, keyR.data() + at);
        }
        std::vector<double> g(track.size());
        for (size_t i = 0; i < track.size(); ++i)
            g[i] = left[i + latency] / track[i];
        return g;
    }

    std::vector<double> gains(const std::vector<double>& track, const std::vector<double>& key,
                              const vaz::StripSettings& s)
    {
        return gains(track, key, s, [](size_t, vaz::StripSettings&) {});
    }
};

// The first sample at or after from whose gain lies above floor.
size_t firstAbove(const std::vector<double>& gains, size_t from, double floor)
{
    for (size_t i = from; i < gains.size(); ++i)
        if (gains[i] > floor)
            return i;
    return gains.size();
}

vaz::StripSettings closedGate(double threshDb)
{
    vaz::StripSettings s;
    s.gate.on = true;
    s.gate.threshDb = threshDb;
    s.gate.hystDb = 0;
    s.gate.rangeDb = 40;
    return s;
}

// The key enters the detector at the same sample as the track, in every
// arrangement of the EQ and the dynamics: a key that starts at sample t opens
// the gate at sample t.
TEST(KeyInput, TheKeyReachesTheDetectorsAlignedWithTheTrack)
{
    const struct { const char* name; bool dynFirst, scInt; } arrangements[] = {
        { "EQ first", false, false }, { "dynamics first", true, false }, { "EQ in the sidechain", false, true } };
    const auto track = dc(9600, 0.001);   // -60 dB: the gate stays closed on the track
    for (const auto& a : arrangements)
        for (const size_t onset : { size_t { 4000 }, size_t { 4321 } })
        {
            auto s = closedGate(-30);
            s.gate.key = true;
            s.dynBeforeEq = a.dynFirst;
            s.scInt = a.scInt;
            s.eq.hfGainDb = 6;
            auto key = dc(9600, 0.0);
            std::fill(key.begin() + static_cast<long>(onset), key.end(), 0.5);
            KeyedStrip h(kRate, kBlock, s);
            const auto g = h.gains(track, key, s);
            const double floor = dbToGain(-40) * 1.001;
            EXPECT_EQ(firstAbove(g, 2000, floor), onset) << a.name;
        }
}

// Switching KEY on moves the detector from the track to the key along a 5 ms
// ramp: a detector level of (1 - k)·track + k·key with k rising by 1/240 per
// sample from the first sample of the block. The gate opens on the sample at
// which that level first exceeds its threshold.
TEST(KeyInput, SwitchingKeyCrossFadesTheDetectorOverFiveMilliseconds)
{
    constexpr double own = 0.001, keyLevel = 1.0;
    constexpr size_t switchAt = 4800;   // a block start
    for (const double threshDb : { -30.0, -6.0, -0.5 })
    {
        auto s = closedGate(threshDb);
        KeyedStrip h(kRate, kBlock, s);
        const auto g = h.gains(dc(9600, own), dc(9600, keyLevel), s,
                               [&](size_t at, vaz::StripSettings& now) { now.gate.key = at >= switchAt; });
        const double threshold = dbToGain(threshDb);
        size_t expected = 0;
        while ((1.0 - double(expected + 1) / kRampSamples) * own + double(expected + 1) / kRampSamples * keyLevel
               <= threshold)
            ++expected;
        EXPECT_EQ(firstAbove(g, 2000, dbToGain(-40) * 1.001), switchAt + expected) << threshDb << " dB";
        EXPECT_GT(expected, 0u);
    }
}

// Toggling either switch back and forth while the track and the key play moves
// the gain along the stage's own envelope, never in one jump: the compressor's
// attack and release take tens of milliseconds, and the gate moves no faster
// than its 0.75 ms attack.
TEST(KeyInput, TogglingEitherSwitchDuringPlaybackDoesNotJump)
{
    const auto track = dc(48000, 0.2);   // -14 dB
    const auto key = dc(48000, 0.05);    // -26 dB
    const double gateAttackStepDb = 40 * (1 - std::exp(-1 / (0.00075 * kRate)));
    const struct { const char* name; bool gate, feedForward; double largestStepDb, movesDb; } cases[] = {
        { "compressor in feedback", false, false, 0.01, 5 },
        { "compressor feed-forward", false, true, 0.01, 5 },
        { "gate", true, false, 1.01 * gateAttackStepDb, 20 },
    };
    for (const auto& c : cases)
    {
        vaz::StripSettings s;
        s.comp.on = ! c.gate;
        s.comp.threshDb = -30;
        s.comp.ratio = 8;
        s.comp.feedForward = c.feedForward;
        s.gate.on = c.gate;
        s.gate.threshDb = -20;   // open on the track, closed on the key
        s.gate.rangeDb = 40;
        KeyedStrip h(kRate, kBlock, s);
        const auto g = h.gains(track, key, s, [&c](size_t at, vaz::StripSettings& now) {
            const bool keyed = (at / 9600) % 2 == 1;   // every 200 ms
            now.gate.key = c.gate && keyed;
            now.comp.key = ! c.gate && keyed;
        });
        double largestStepDb = 0;
        for (size_t i = 4800; i < g.size(); ++i)
            largestStepDb = std::max(largestStepDb, std::abs(gainToDb(g[i]) - gainToDb(g[i - 1])));
        EXPECT_GT(std::abs(gainToDb(g[19199]) - gainToDb(g[9599])), c.movesDb) << c.name;
        EXPECT_LT(largestStepDb, c.largestStepDb) << c.name;
    }
}

// A key the dynamics listen to keeps the strip awake through the track's
// silence, so a track that comes back during a key burst is ducked from its
// first sample; one that nobody listens to lets the strip sleep, and the
// compressor starts from rest.
TEST(KeyInput, AHeardKeyKeepsTheStripAwakeThroughTheTracksSilence)
{
    constexpr double threshDb = -30, ratio = 4;
    constexpr size_t resume = 96000;   // two seconds of silence first
    std::vector<double> track(resume + 4800, 0.0);
    std::fill(track.begin() + resume, track.end(), 0.1);
    const auto key = dc(static_cast<int>(track.size()), 0.5);   // -6 dB, well over the threshold

    for (const bool heard : { true, false })
    {
        vaz::StripSettings s;
        s.comp.on = true;
        s.comp.threshDb = threshDb;
        s.comp.ratio = ratio;
        s.comp.key = heard;
        KeyedStrip h(kRate, kBlock, s);
        auto left = track, right = track, keyL = key, keyR = key;
        bool slept = false;
        for (size_t at = 0; at < track.size(); at += kBlock)
        {
            h.strip.set(s);
            h.strip.process(left.data() + at, right.data() + at, kBlock, keyL.data() + at, keyR.data() + at);
            slept = slept || h.strip.isAsleep();
        }
        EXPECT_EQ(slept, ! heard);
        const size_t firstHeard = resume + static_cast<size_t>(h.strip.latency());
        if (heard)
        {
            // The detector reads a constant c as sqrt(2)·c (a sine reads its
            // peak), above the knee: (level - threshold) · (1/ratio - 1).
            const double settledDb = (gainToDb(0.5 * std::sqrt(2.0)) - threshDb) * (1.0 / ratio - 1.0);
            EXPECT_NEAR(gainToDb(left[firstHeard] / 0.1), settledDb, 0.05);
        }
    }
}

} // namespace
