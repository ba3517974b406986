#pragma once

// What the INPUT learn tests of the editor play: a prepared stereo processor
// at 48 kHz and steady pink noise through processBlock, in host-sized blocks.

#include "VovuzaAudioProcessor.h"
#include "support/PinkNoise.h"
#include "vaz/LoudnessTake.h"

#include <vector>

namespace learntest {

constexpr double kRate = 48000;
constexpr int kBlock = 480;   // 10 ms

struct Player
{
    explicit Player(VovuzaAudioProcessor& processor, float gain = 0.5f) : p(processor)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        p.setBusesLayout(layout);
        p.setRateAndBufferSizeDetails(kRate, kBlock);
        p.prepareToPlay(kRate, kBlock);

        // Seven seconds of the track, looped.
        testing_support::PinkNoise left(kRate, 3), right(kRate, 4);
        track.setSize(2, static_cast<int>(7 * kRate));
        for (int i = 0; i < track.getNumSamples(); ++i)
        {
            track.setSample(0, i, gain * left.next());
            track.setSample(1, i, gain * right.next());
        }
    }

    // The INPUT a take of the track's first six seconds asks for.
    double expectedInputDb() const
    {
        vaz::LoudnessTake take;
        take.start(kRate);
        std::vector<double> l(track.getReadPointer(0), track.getReadPointer(0) + track.getNumSamples());
        std::vector<double> r(track.getReadPointer(1), track.getReadPointer(1) + track.getNumSamples());
        take.add(l.data(), r.data(), static_cast<int>(l.size()));
        return vovuza::InputLearn::kTargetLufs - take.result().loudnessLufs;
    }

    // The next block of the track (or of silence) through processBlock.
    void playBlock(bool silent = false)
    {
        juce::AudioBuffer<float> block(2, kBlock);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, track, ch, at, kBlock);
        if (silent)
            block.clear();
        juce::MidiBuffer midi;
        p.processBlock(block, midi);
        at = (at + kBlock) % (track.getNumSamples() - kBlock);
    }

    void play(double seconds, bool silent = false)
    {
        for (int n = 0; n < static_cast<int>(seconds * kRate / kBlock); ++n)
            playBlock(silent);
    }

    VovuzaAudioProcessor& p;
    juce::AudioBuffer<float> track;
    int at = 0;
};

} // namespace learntest
