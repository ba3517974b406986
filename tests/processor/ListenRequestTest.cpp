// A listen the editor asks for, as the plug-in's audio thread hears it: what
// the output plays, that nothing about it is a setting, and that it allocates
// nothing.
#include "ProcessorHelpers.h"

#include "support/AllocationCounter.h"

#include <cmath>
#include <vector>

namespace {

using testing_support::setPlain;
using vaz::ListenTarget;

constexpr double kRate = 48000;
constexpr int kBlock = 256;

struct KeyedProcessor
{
    VovuzaAudioProcessor p;
    juce::AudioBuffer<float> buffer { 4, kBlock };
    juce::MidiBuffer midi;
    long samplesDone = 0;

    KeyedProcessor()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        EXPECT_TRUE(p.setBusesLayout(layout));
        setPlain(p, "gate_on", 1.0f);
        setPlain(p, "gate_key", 1.0f);
        p.prepareToPlay(kRate, kBlock);
    }

    // The track: a 1 kHz tone; the key: a 97 Hz tone, both well below the
    // limiter's ceiling. Appends the main output's left channel to out.
    static float track(long i) { return 0.3f * (float) std::sin(2 * M_PI * 1000.0 * (double) i / kRate); }
    static float key(long i) { return 0.25f * (float) std::sin(2 * M_PI * 97.0 * (double) i / kRate); }

    void run(int blocks, std::vector<float>& out)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const long t = samplesDone + i;
                buffer.setSample(0, i, track(t));
                buffer.setSample(1, i, track(t));
                buffer.setSample(2, i, key(t));
                buffer.setSample(3, i, key(t));
            }
            p.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
            samplesDone += kBlock;
        }
    }
};

TEST(ListenRequest, GateDetectorListenPlaysTheKeyAlignedWithTheLatency)
{
    KeyedProcessor k;
    const int latency = k.p.getLatencySamples();
    std::vector<float> out;
    k.run(8, out);
    k.p.audition().listen(ListenTarget::gateDetector);
    const long listenFrom = k.samplesDone;
    k.run(40, out);

    // 5 ms of fade, then the latency: past those, the output is the key.
    const long settled = listenFrom + (long) (0.005 * kRate) + latency + 1;
    double worst = 0;
    for (long i = settled; i < (long) out.size(); ++i)
        worst = std::max(worst, (double) std::abs(out[(size_t) i] - KeyedProcessor::key(i - latency)));
    EXPECT_LT(worst, 1e-6);
}

TEST(ListenRequest, EndedListenGivesBackTheStripsOwnOutput)
{
    KeyedProcessor listened, never;
    std::vector<float> a, b;
    listened.p.audition().listen(ListenTarget::gateDetector);
    listened.run(20, a);
    never.run(20, b);
    // A band released while a detector listen runs does not end it.
    listened.p.audition().end(ListenTarget::lmf);
    EXPECT_EQ(listened.p.audition().current(), ListenTarget::gateDetector);
    listened.p.audition().end(ListenTarget::gateDetector);
    a.clear();
    b.clear();
    listened.run(20, a);
    never.run(20, b);

    const size_t settled = (size_t) (0.005 * kRate) + (size_t) listened.p.getLatencySamples() + 1;
    double worst = 0;
    for (size_t i = settled; i < a.size(); ++i)
        worst = std::max(worst, (double) std::abs(a[i] - b[i]));
    EXPECT_LT(worst, 1e-6);
}

// A listen is a tool, not a setting: the saved state, the undo history and the
// parameters are the same whether one runs or not; on the audio thread it
// allocates nothing, whichever target.
TEST(ListenRequest, IsNoSettingAndAllocatesNothing)
{
    KeyedProcessor k;
    std::vector<float> out;
    out.reserve(64 * kBlock);   // the test's own buffer grows before, not while counting
    k.run(2, out);
    juce::MemoryBlock before;
    k.p.getStateInformation(before);
    const bool couldUndo = k.p.undoManager.canUndo();

    long allocations = 0;
    for (int t = (int) ListenTarget::hpf; t <= (int) ListenTarget::compDetector; ++t)
    {
        k.p.audition().listen((ListenTarget) t);
        const testing_support::AllocationCount count;
        k.run(3, out);
        allocations += count.made();
    }
    EXPECT_EQ(allocations, 0);

    juce::MemoryBlock during;
    k.p.getStateInformation(during);
    EXPECT_TRUE(before == during);
    EXPECT_EQ(k.p.undoManager.canUndo(), couldUndo);
    k.p.audition().end();
    EXPECT_FALSE(k.p.audition().active());
}

} // namespace
