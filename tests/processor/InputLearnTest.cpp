/*
 * Tests the processor's input-learn take from end to end. Pink noise is scaled with libebur128 to
 * a chosen short-term loudness and played through processBlock in host-sized blocks. The result is
 * then collected by polling, as the editor's timer would. Host owns one processor prepared for a
 * given channel count, and its poll moves a fake clock forward on each call. The checks cover the
 * learned INPUT gain and the loudness it gives, a single undo step, and audio left unchanged
 * during a take. They also cover INPUT's range limits and silent, short, cancelled, stalled and
 * restarted takes.
 */
#include "ProcessorHelpers.h"
#include "support/PinkNoise.h"
#include "vaz/ParameterTable.h"

#include <ebur128.h>

#include <cmath>
#include <vector>

namespace {

using testing_support::plain;
using testing_support::setPlain;
using vovuza::InputLearn;

constexpr double kRate = 48000;
constexpr int kBlock = 512;

// libebur128's loudness of a buffer's channels: the short-term loudness of its
// last 3 s.
double shortTermLufs(const juce::AudioBuffer<float>& b)
{
    const auto channels = static_cast<unsigned>(b.getNumChannels());
    // EBUR128_MODE_S is needed for ebur128_loudness_shortterm to give a reading.
    ebur128_state* st = ebur128_init(channels, static_cast<unsigned long>(kRate), EBUR128_MODE_S);
    // Channel 0 is weighted as left and every other channel as right, so a stereo buffer reads as
    // L/R and a mono one as a single left channel.
    for (unsigned ch = 0; ch < channels; ++ch)
        ebur128_set_channel(st, ch, ch == 0 ? EBUR128_LEFT : EBUR128_RIGHT);
    // libebur128 takes frames interleaved, so the planar JUCE buffer is copied sample by sample
    // into a frame-major vector.
    std::vector<float> interleaved(static_cast<size_t>(b.getNumSamples()) * channels);
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (unsigned ch = 0; ch < channels; ++ch)
            interleaved[static_cast<size_t>(i) * channels + ch] = b.getSample(static_cast<int>(ch), i);
    ebur128_add_frames_float(st, interleaved.data(), static_cast<size_t>(b.getNumSamples()));
    double lufs = 0.0;
    // The short-term window covers only the last 3 s, so whatever comes earlier in the buffer does
    // not affect the reading.
    ebur128_loudness_shortterm(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

// Pink noise on each channel, scaled so that libebur128 reads targetLufs.
juce::AudioBuffer<float> pinkAt(int channels, double seconds, double targetLufs)
{
    juce::AudioBuffer<float> b(channels, static_cast<int>(seconds * kRate));
    for (int ch = 0; ch < channels; ++ch)
    {
        // Each channel gets its own seed (7, 8, ...), so the channels of a stereo track are
        // uncorrelated but the same on every run.
        testing_support::PinkNoise noise(kRate, 7u + static_cast<unsigned>(ch));
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(ch, i, noise.next());
    }
    // Loudness scales with gain in dB, so one correction is enough. For example, a raw reading of
    // -18 LUFS with a target of -30 gives a gain of 10^(-12/20), about 0.251.
    b.applyGain(static_cast<float>(std::pow(10.0, (targetLufs - shortTermLufs(b)) / 20.0)));
    return b;
}

struct Host
{
    explicit Host(int channelCount) : channels(channelCount)
    {
        testing_support::prepareChannels(p, channels, kRate, kBlock);
    }

    // Plays the source through processBlock in host blocks; returns the output.
    juce::AudioBuffer<float> play(const juce::AudioBuffer<float>& source)
    {
        // The output starts as a copy of the source and is processed in place, so the caller's
        // buffer is never changed.
        juce::AudioBuffer<float> out(source);
        juce::MidiBuffer midi;
        for (int at = 0; at < out.getNumSamples(); at += kBlock)
        {
            // The last block may be shorter. 7 s at 48 kHz is 336000 samples, which is 656 full
            // blocks and a final block of 128.
            const int n = std::min(kBlock, out.getNumSamples() - at);
            // This buffer refers to out's channel memory starting at sample at, so processBlock
            // writes straight into out.
            juce::AudioBuffer<float> block(out.getArrayOfWritePointers(), channels, at, n);
            p.processBlock(block, midi);
        }
        return out;
    }

    juce::AudioBuffer<float> silence(double seconds) const
    {
        juce::AudioBuffer<float> b(channels, static_cast<int>(seconds * kRate));
        b.clear();
        return b;
    }

    // The editor's timer, some time after the take.
    InputLearn::Outcome poll() { return p.pollInputLearn(nowMs += 33.0); }

    int channels;
    double nowMs = 0.0;
    // Declared after channels, so channels is already set when the constructor body prepares p
    // with it.
    VovuzaAudioProcessor p;
};

class InputLearnHost : public ::testing::TestWithParam<int>
{
};

TEST_P(InputLearnHost, PutsAMinus30LufsTrackAtTheWorkingLevelInOneUndoStep)
{
    Host host(GetParam());
    auto& p = host.p;
    // Setting INPUT to -5 and copying the state inside its own transaction makes that change a
    // separate undo step. Undoing the learned value therefore goes back to -5 and no further.
    p.undoManager.beginNewTransaction();
    setPlain(p, "input", -5.0f);
    p.parameters.copyState();   // recorded as a step of its own
    p.undoManager.beginNewTransaction();
    const auto stepsBefore = p.undoManager.getUndoDescriptions().size();

    const auto track = pinkAt(host.channels, 8.0, -30.0);
    p.inputLearn().start(p.getSampleRate());
    EXPECT_TRUE(p.inputLearn().measuring());
    host.play(track);
    // Playing the whole 8 s track fills the take, so progress is at 1.0 before the editor polls at
    // all.
    EXPECT_DOUBLE_EQ(p.inputLearn().progress(), 1.0);
    const auto outcome = host.poll();
    ASSERT_EQ(outcome.result, InputLearn::Result::learned);
    EXPECT_FALSE(p.inputLearn().measuring());
    // A -30 LUFS take is expected to need about +12 dB. The output check below then tests whether
    // that gain brings a new -30 LUFS track to kTargetLufs.
    EXPECT_NEAR(outcome.inputDb, 12.0, 0.3);
    // Learning writes the reported gain into the INPUT parameter itself.
    EXPECT_NEAR(plain(p, "input"), outcome.inputDb, 1e-3);
    // Reported once.
    EXPECT_EQ(host.poll().result, InputLearn::Result::none);

    // A new 6 s track is measured over its last 3 s only, so the processor's first blocks after
    // the take fall outside the window.
    const auto out = host.play(pinkAt(host.channels, 6.0, -30.0));
    const double outLufs = shortTermLufs(out);
    EXPECT_NEAR(outLufs, InputLearn::kTargetLufs, 1.0);
    RecordProperty("learnedInputDb", juce::String(outcome.inputDb, 3).toStdString());
    RecordProperty("outputLufs", juce::String(outLufs, 3).toStdString());

    // The learned value is expected to be exactly one new undo transaction, and undoing it
    // restores the -5 set above.
    EXPECT_EQ(p.undoManager.getUndoDescriptions().size(), stepsBefore + 1);
    ASSERT_TRUE(p.undoManager.undo());
    EXPECT_FLOAT_EQ(plain(p, "input"), -5.0f);
}

std::string layoutName(const ::testing::TestParamInfo<int>& layout) { return layout.param == 1 ? "Mono" : "Stereo"; }

// Runs the first test once with 2 channels and once with 1, named Stereo and Mono by layoutName.
INSTANTIATE_TEST_SUITE_P(Take, InputLearnHost, ::testing::Values(2, 1), layoutName);

TEST(InputLearn, ATakeLeavesTheOutputAsItWas)
{
    // Two processors are fed the same track, one measuring and one not. Comparing them sample by
    // sample shows whether measuring changes the audio.
    Host learning(2), idle(2);
    const auto track = pinkAt(2, 7.0, -24.0);
    learning.p.inputLearn().start(kRate);
    const auto a = learning.play(track);
    const auto b = idle.play(track);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << ch << " " << i;
    EXPECT_EQ(learning.poll().result, InputLearn::Result::learned);
}

TEST(InputLearn, StaysWithinInputsRangeFromTheParameterTable)
{
    // ParameterTableTest lists INPUT's range as -24 to +24 dB.
    const auto& facts = vaz::param::kFacts[vaz::param::indexOf("input")];
    EXPECT_EQ(InputLearn::inputLoDb(), facts.lo);
    EXPECT_EQ(InputLearn::inputHiDb(), facts.hi);

    // A take at -60 LUFS asks for +42 dB; INPUT stops at the top of its range.
    Host host(2);
    host.p.inputLearn().start(kRate);
    host.play(pinkAt(2, 7.0, -60.0));
    const auto outcome = host.poll();
    ASSERT_EQ(outcome.result, InputLearn::Result::learned);
    // The gain the take asks for is above the top of the range, so both the outcome and the
    // parameter are expected to stop exactly at facts.hi.
    EXPECT_EQ(outcome.inputDb, facts.hi);
    EXPECT_EQ(plain(host.p, "input"), facts.hi);
}

TEST(InputLearn, SilenceAShortTakeAndACancelLeaveInputAsItWas)
{
    struct Case
    {
        const char* name;
        // The track stays 7 s long in every case. Only its first soundSeconds keep noise, and the
        // rest is cleared to zero.
        double soundSeconds;       // the track, then silence up to 7 s
        bool cancelAfterTwo;
        InputLearn::Result result;
    };
    const Case cases[] {
        { "silence", 0.0, false, InputLearn::Result::silent },
        { "one second then silence", 1.0, false, InputLearn::Result::tooShort },
        { "cancelled", 7.0, true, InputLearn::Result::none },
    };
    for (const auto& c : cases)
    {
        Host host(2);
        auto& p = host.p;
        setPlain(p, "input", 3.0f);
        p.parameters.copyState();
        p.undoManager.beginNewTransaction();
        // A snapshot of the state text and the undo count taken before the take. Every case must
        // leave both unchanged.
        const auto before = testing_support::stateText(p);
        const auto stepsBefore = p.undoManager.getUndoDescriptions().size();

        auto track = pinkAt(2, 7.0, -30.0);
        const int sounding = static_cast<int>(c.soundSeconds * kRate);
        // With 0 s of sound the whole track is zeroed. With 7 s the clear covers zero samples, so
        // nothing is removed.
        track.clear(sounding, track.getNumSamples() - sounding);
        p.inputLearn().start(kRate);
        if (c.cancelAfterTwo)
        {
            // A view of the track's first 2 s (96000 samples). play copies it, so track itself
            // keeps its noise for the full play that follows.
            juce::AudioBuffer<float> head(track.getArrayOfWritePointers(), 2, 0, static_cast<int>(2 * kRate));
            host.play(head);
            p.inputLearn().cancel();
            EXPECT_FALSE(p.inputLearn().measuring()) << c.name;
        }
        // In the cancelled case this full play runs after the cancel, so none of it is measured
        // and the poll reports none.
        host.play(track);

        EXPECT_EQ(host.poll().result, c.result) << c.name;
        EXPECT_FALSE(p.inputLearn().measuring()) << c.name;
        EXPECT_EQ(testing_support::stateText(p), before) << c.name;
        EXPECT_EQ(p.undoManager.getUndoDescriptions().size(), stepsBefore) << c.name;
    }
}

TEST(InputLearn, AHostThatStopsProcessingEndsTheTakeTooShort)
{
    Host host(2);
    auto& learn = host.p.inputLearn();
    learn.start(kRate);
    host.play(pinkAt(2, 1.0, -20.0));
    // 1 s of audio gives about 1/6 progress, so a full take here works out to roughly 6 s.
    EXPECT_NEAR(learn.progress(), 1.0 / 6.0, 0.01);

    // No block for 2 s of wall time, the editor polling all along.
    for (double ms = 0; ms < 1990; ms += 33)
        ASSERT_EQ(learn.poll(ms).result, InputLearn::Result::none) << ms;
    EXPECT_EQ(learn.poll(2100).result, InputLearn::Result::tooShort);
    EXPECT_FALSE(learn.measuring());
    // A take that ends too short leaves INPUT at its default of 0 dB.
    EXPECT_EQ(plain(host.p, "input"), 0.0f);
}

TEST(InputLearn, ARestartMeasuresOnlyTheNewTake)
{
    Host host(2);
    auto& learn = host.p.inputLearn();
    learn.start(kRate);
    host.play(pinkAt(2, 3.0, -10.0));
    learn.start(kRate);
    // Restarting clears what was measured so far, not just the progress shown.
    EXPECT_EQ(learn.progress(), 0.0);
    host.play(pinkAt(2, 7.0, -26.0));
    const auto outcome = host.poll();
    ASSERT_EQ(outcome.result, InputLearn::Result::learned);
    // The -10 LUFS audio from before the restart must not count. -26 + 8 reaches the same level as
    // -30 + 12 in the first test.
    EXPECT_NEAR(outcome.inputDb, 8.0, 0.3);
}

} // namespace
