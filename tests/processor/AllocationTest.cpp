// Counts heap allocations made on the calling thread while processBlock runs.
#include "VovuzaAudioProcessor.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// With the key input off, mono and stereo beside the stereo track.
TEST(AudioThread, ProcessingAnyParameterStateAllocatesNothing)
{
    long total = 0;
    for (const int keyChannels : { 0, 1, 2 })
    {
        VovuzaAudioProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.inputBuses.add(keyChannels == 0 ? juce::AudioChannelSet::disabled()
                                               : juce::AudioChannelSet::canonicalChannelSet(keyChannels));
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        ASSERT_TRUE(p.setBusesLayout(layout));
        p.prepareToPlay(48000, 256);
        std::mt19937 rng(21);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        juce::AudioBuffer<float> buffer(2 + keyChannels, 256);
        juce::MidiBuffer midi;

        for (int state = 0; state < 300; ++state)
        {
            // Random positions, with extremes and the OFF zones well represented.
            for (auto* param : p.getParameters())
            {
                const float r = unit(rng);
                param->setValueNotifyingHost(r < 0.15f ? 0.0f : r > 0.85f ? 1.0f : unit(rng));
            }
            for (int block = 0; block < 3; ++block)
            {
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(ch, i, state % 7 == 0 ? 0.0f : unit(rng) * 2.0f - 1.0f);
                const testing_support::AllocationCount count;
                p.processBlock(buffer, midi);
                total += count.made();
            }
        }
    }
    EXPECT_EQ(total, 0);

    // The counter does count: an allocation made on this thread is seen.
    const testing_support::AllocationCount count;
    void* (*volatile allocate)(std::size_t) = &std::malloc;
    std::free(allocate(16));
    EXPECT_EQ(count.made(), 1);
}

// INPUT learn's take runs in the storage it was built with: starting, finishing,
// restarting and cancelling on the message thread make the audio thread
// allocate nothing either.
TEST(AudioThread, AnInputLearnTakeAllocatesNothing)
{
    VovuzaAudioProcessor p;
    p.prepareToPlay(48000, 256);
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer(2, 700);   // longer than prepared: three chunks
    juce::MidiBuffer midi;

    long total = 0;
    auto& learn = p.inputLearn();
    for (int take = 0; take < 3; ++take)
    {
        learn.start(48000);
        for (int block = 0; block < 500 && learn.measuring(); ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(ch, i, unit(rng));
            const testing_support::AllocationCount count;
            p.processBlock(buffer, midi);
            total += count.made();
            if (take == 1 && block == 100)
                learn.start(48000);
            if (take == 2 && block == 200)
                learn.cancel();
        }
        learn.poll(0.0);
    }
    EXPECT_EQ(total, 0);
    EXPECT_FALSE(learn.measuring());
}

// With an editor's analyzer reading PRE and POST, the audio thread only copies
// into the queue allocated before, whether a reader keeps up or not (a full
// queue drops chunks).
TEST(AudioThread, FeedingTheAnalyzerAllocatesNothing)
{
    VovuzaAudioProcessor p;
    p.prepareToPlay(48000, 256);
    auto& tap = p.analyzerTap();
    ASSERT_TRUE(tap.attach());
    tap.start(48000, true, true);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    juce::AudioBuffer<float> buffer(2, 700);   // longer than prepared: three chunks
    juce::MidiBuffer midi;

    long total = 0;
    int framesRead = 0;
    for (int state = 0; state < 100; ++state)
    {
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost(unit(rng) < 0.5f ? unit(rng) : 0.0f);
        for (int block = 0; block < 3; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 700; ++i)
                    buffer.setSample(ch, i, unit(rng) * 2.0f - 1.0f);
            const testing_support::AllocationCount count;
            p.processBlock(buffer, midi);
            total += count.made();
        }
        // The reader keeps up for a while, then falls behind.
        if (state < 40)
            framesRead += tap.read(tap.capacity(), [](const float* const*, int, auto, int) {});
    }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(framesRead, 40 * 3 * 700);
    EXPECT_EQ(tap.capacity(), 4096) << "85 ms at 48 kHz";
    EXPECT_GT(tap.readable(), tap.capacity() - 700) << "the queue filled up";
    tap.detach();
}

} // namespace
