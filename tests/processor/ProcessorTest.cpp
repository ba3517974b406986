/*
 * Tests for the processor shell around the strip: which bus layouts it accepts, its fixed identity
 * values, the settings snapshot it builds from the parameters, the latency it reports per sample
 * rate, how it splits host blocks into prepared chunks, the mono switch, delta mode and denormal
 * flushing. With default settings, processing is a pure delay by the reported latency, and
 * expectDelayedCopy checks that bit for bit. The helpers header supplies parameter access by plain
 * value and seeded noise buffers, so every run feeds the same input.
 */
#include "ProcessorHelpers.h"
#include "support/LayoutTable.h"

#include <cmath>
#include <limits>
#include <random>

#include <xmmintrin.h>

namespace {

using testing_support::noiseBuffer;
using testing_support::setPlain;

using Set = juce::AudioChannelSet;

// The main buses match, mono or stereo; the key input beside them is off, mono
// or stereo.
TEST(Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // The second input bus is the key input, off by default.
    VovuzaAudioProcessor p;
    ASSERT_EQ(p.getBusCount(true), 2);
    EXPECT_EQ(p.getBus(true, 1)->getName(), "Key");
    EXPECT_FALSE(p.getBus(true, 1)->isEnabled());
    testing_support::forEachLayoutWithKey(
        {
            { Set::mono(), Set::mono(), true },           { Set::stereo(), Set::stereo(), true },
            { Set::create5point1(), Set::create5point1(), false },
            { Set::mono(), Set::stereo(), false },         { Set::stereo(), Set::mono(), false },
            { Set::disabled(), Set::stereo(), false },     { Set::disabled(), Set::disabled(), false },
        },
        [&p](const auto& layout, bool accepted, const juce::String& what) {
            // Acceptance depends only on the main pair. A 5.1 main layout, mismatched mains and
            // disabled mains are all refused, whatever the key input is set to.
            EXPECT_EQ(p.checkBusesLayoutSupported(layout), accepted) << what;
        });
}

TEST(Processor, Identity)
{
    VovuzaAudioProcessor p;
    EXPECT_EQ(p.getName(), "Vovuza");
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_TRUE(p.hasEditor());
    // There is a single program with a fixed name. Renaming it has no effect.
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");
    p.setCurrentProgram(0);
    p.changeProgramName(0, "x");
    EXPECT_EQ(p.getProgramName(0), "Default");

    auto* bypass = p.getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // The host's bypass parameter is the same object as "bypass" in the parameter tree.
    EXPECT_EQ(bypass, p.parameters.getParameter("bypass"));
    EXPECT_EQ(p.getBusCount(true), 2);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(true, 1)->getName(), "Key");
    EXPECT_FALSE(p.getBus(true, 1)->isEnabledByDefault());
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    // The main input is stereo by default.
    EXPECT_EQ(p.getMainBusNumInputChannels(), 2);
}

TEST(Processor, SnapshotCarriesParameterDefaultsAndConversions)
{
    // A default-built record holds the parameters' defaults too.
    const vaz::StripSettings record;
    // A default-constructed record already holds the gate defaults, -40 and 3, which match the
    // parameters.
    EXPECT_EQ(record.gate.threshDb, -40);
    EXPECT_EQ(record.gate.hystDb, 3);

    VovuzaAudioProcessor p;
    auto s = p.settings();
    EXPECT_EQ(s.gate.threshDb, -40);
    EXPECT_EQ(s.gate.hystDb, 3);
    EXPECT_EQ(s.driveDb, 12);
    EXPECT_TRUE(s.eq.on);
    EXPECT_TRUE(s.guard);
    EXPECT_FALSE(s.bypass);
    EXPECT_EQ(s.eq.hpfHz, 0);
    EXPECT_EQ(s.transient.shape, 1);
    EXPECT_DOUBLE_EQ(s.comp.mix, 1.0);
    EXPECT_NEAR(s.eq.lfHz, 100, 1e-3);

    // Percentages become fractions: 50 gives 0.5, 25 gives 0.25, -100 gives -1.0 and 40 gives 0.4.
    // A comp_channel of 1 turns feed-forward on.
    setPlain(p, "comp_mix", 50);
    setPlain(p, "comp_link", 25);
    setPlain(p, "tr_attack", -100);
    setPlain(p, "tr_sustain", 40);
    setPlain(p, "comp_channel", 1);
    setPlain(p, "hmf_mul3", 1);
    setPlain(p, "hpf", 120);
    s = p.settings();
    EXPECT_NEAR(s.comp.mix, 0.5, 1e-6);
    EXPECT_NEAR(s.comp.link, 0.25, 1e-6);
    EXPECT_NEAR(s.transient.attack, -1.0, 1e-6);
    EXPECT_NEAR(s.transient.sustain, 0.4, 1e-6);
    EXPECT_TRUE(s.comp.feedForward);
    EXPECT_TRUE(s.eq.hmfMul3);
    EXPECT_NEAR(s.eq.hpfHz, 120, 1e-2);

    // The hit shape is the raw value truncated toward zero and clamped to 0..2.
    auto* shape = p.parameters.getRawParameterValue("tr_shape");
    // 2.7 truncates to 2 and -0.3 to 0; 7 clamps to 2 and -4 to 0. Storing to the raw value
    // bypasses the parameter's own range, so the clamp in settings() is what is tested.
    for (const auto& [raw, expected] : { std::pair { 2.7f, 2 }, { -0.3f, 0 }, { 1.9f, 1 }, { 7.0f, 2 }, { -4.0f, 0 } })
    {
        shape->store(raw);
        EXPECT_EQ(p.settings().transient.shape, expected) << raw;
    }
}

TEST(Processor, ReportsLatencyPerSampleRate)
{
    VovuzaAudioProcessor p;
    // 48000 appears twice: preparing again at the same rate reports the same latency.
    for (const auto& [rate, latency] : { std::pair { 48000.0, 107 }, { 48000.0, 107 }, { 44100.0, 101 },
                                        { 96000.0, 179 }, { 192000.0, 295 } })
    {
        p.prepareToPlay(rate, 256);
        EXPECT_EQ(p.getLatencySamples(), latency) << rate;
    }
}

// The processed block must be the input delayed by the latency, bit-exactly.
void expectDelayedCopy(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int latency)
{
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            // The first latency samples are zero, because the delay starts out silent.
            const float expected = i < latency ? 0.0f : in.getSample(ch, i - latency);
            ASSERT_EQ(out.getSample(ch, i), expected) << "channel " << ch << " sample " << i;
        }
}

TEST(Processor, LongHostBlocksAreProcessedInPreparedChunks)
{
    VovuzaAudioProcessor p;
    p.prepareToPlay(48000, 512);
    const auto in = noiseBuffer(2, 3000, 11);
    auto buffer = in;
    juce::MidiBuffer midi;
    const int serial = p.getStrip().feed.serial.load();
    p.processBlock(buffer, midi);
    // The strip's feed serial goes up once per chunk, so six chunks for 3000 samples.
    EXPECT_EQ(p.getStrip().feed.serial.load() - serial, 6);   // 512 x 5 + 440
    expectDelayedCopy(in, buffer, 107);
}

TEST(Processor, ZeroBlockSizeBehavesAsOne)
{
    VovuzaAudioProcessor p;
    // A block size of 0 is treated as 1, so each of the 300 samples becomes its own chunk, and the
    // serial goes up 300 times.
    p.prepareToPlay(48000, 0);
    const auto in = noiseBuffer(2, 300, 12);
    auto buffer = in;
    juce::MidiBuffer midi;
    const int serial = p.getStrip().feed.serial.load();
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.getStrip().feed.serial.load() - serial, 300);
    expectDelayedCopy(in, buffer, 107);
}

TEST(Processor, MonoTrackGivesTheSameOutputWithMonoOnOrOff)
{
    std::vector<juce::AudioBuffer<float>> outputs;
    const auto in = noiseBuffer(1, 2048, 13);
    for (const bool mono : { false, true })
    {
        VovuzaAudioProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(Set::mono());
        // The key bus is disabled, and the main buses are mono in and mono out.
        layout.inputBuses.add(Set::disabled());
        layout.outputBuses.add(Set::mono());
        ASSERT_TRUE(p.setBusesLayout(layout));
        setPlain(p, "mono", mono ? 1.0f : 0.0f);
        setPlain(p, "input", 6);
        setPlain(p, "guard", 0);   // the +6 dB noise would meet the ceiling
        p.prepareToPlay(48000, 512);
        auto buffer = in;
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        outputs.push_back(buffer);
    }
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(outputs[0].getSample(0, i), outputs[1].getSample(0, i)) << i;
    // Sample 1000 is input sample 893, after the 107-sample latency, times +6 dB, about 1.995.
    // Mono on or off does not change a one-channel signal.
    EXPECT_NEAR(outputs[0].getSample(0, 1000), in.getSample(0, 1000 - 107) * std::pow(10.0f, 6 / 20.0f), 1e-6);
}

TEST(Processor, DeltaOfNeutralSettingsIsSilenceThroughTheShell)
{
    VovuzaAudioProcessor p;
    setPlain(p, "delta", 1);
    p.prepareToPlay(44100, 128);
    auto buffer = noiseBuffer(2, 4096, 14);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    // Delta outputs the difference that processing makes. With neutral settings there is no
    // difference, so the block is exactly zero.
    EXPECT_EQ(buffer.getMagnitude(0, 4096), 0.0f);
}

} // namespace

// The processor flushes denormals for its own work and hands the caller's
// floating-point mode back. Quiet input taken 48 dB down comes out below the
// smallest normal float: flushed, it is exactly zero, never a denormal that
// would slow the host's next stage.
TEST(Processor, FlushesDenormalsWhileItRunsOnly)
{
    VovuzaAudioProcessor p;
    // 24 dB down at the input and 24 dB at the output make 48 dB. 1e-36 times about 0.00398 gives
    // about 3.98e-39, which is below the smallest normal float of about 1.18e-38.
    setPlain(p, "input", -24);
    setPlain(p, "output", -24);
    p.prepareToPlay(48000, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;

    // MXCSR holds the SSE flush-to-zero and denormals-are-zero flags, and the caller's setting is
    // saved here.
    const auto callerMode = _mm_getcsr();
    long zeros = 0;
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(ch, i, (i % 2 == 0 ? 1.0f : -1.0f) * 1e-36f);
        p.processBlock(buffer, midi);
        // The caller's mode must be back after every block, not only at the end.
        EXPECT_EQ(_mm_getcsr(), callerMode);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_NE(std::fpclassify(buffer.getSample(ch, i)), FP_SUBNORMAL) << block << ", " << i;
                zeros += std::fpclassify(buffer.getSample(ch, i)) == FP_ZERO ? 1 : 0;
            }
    }
    // Past the latency the signal is there, and every sample of it is flushed.
    EXPECT_EQ(zeros, 8 * 2 * 256);
    // The caller's own arithmetic still makes denormals.
    volatile float smallest = std::numeric_limits<float>::min();
    // The smallest normal float divided by 4 is subnormal only when flush-to-zero is off, which
    // shows that the caller's mode really came back.
    EXPECT_EQ(std::fpclassify(smallest / 4.0f), FP_SUBNORMAL);
}
