#pragma once

// The bus layouts a layout test asks about: each main layout of a table with
// the key input (the second input bus) off, mono, stereo and 5.1.

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>

namespace testing_support {

// A main layout and whether the plug-in takes it.
struct MainLayout
{
    juce::AudioChannelSet in, out;
    bool ok;
};

// Calls check(layout, accepted, description) for each main layout beside each
// key: accepted is what the plug-in must answer, the main layout's answer with
// a key off, mono or stereo, and a refusal with a 5.1 key.
template <typename Check>
void forEachLayoutWithKey(std::initializer_list<MainLayout> mains, Check&& check)
{
    using Set = juce::AudioChannelSet;
    for (const auto& key : { Set::disabled(), Set::mono(), Set::stereo(), Set::create5point1() })
        for (const auto& main : mains)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(main.in);
            layout.inputBuses.add(key);
            layout.outputBuses.add(main.out);
            check(layout, main.ok && key != Set::create5point1(),
                  main.in.getDescription() + " -> " + main.out.getDescription() + ", key " + key.getDescription());
        }
}

} // namespace testing_support
