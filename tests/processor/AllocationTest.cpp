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

} // namespace
