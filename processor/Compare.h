#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// A/B compare: two complete settings of the plug-in the user switches between.
// Switching keeps the editor's view ("expanded", "uiScale") and its analyzer
// choice ("analyzer", "analyzerTilt"), and empties the undo history. Message
// thread only.

namespace vovuza {

struct CompareSlots
{
    // 0 is A, 1 is B; each is a deep copy of the whole parameter tree as it was
    // when stored, invalid until something is stored in it.
    std::array<juce::ValueTree, 2> stored;
    // The slot the live settings belong to.
    int current = 0;
};

// Makes slot current: the live settings are stored in the slot being left, and the
// slot entered is installed if it holds anything (otherwise the live settings
// simply carry on under it). Selecting the current slot, or a slot other than 0
// and 1, does nothing at all.
void selectCompare(CompareSlots& slots, juce::AudioProcessorValueTreeState& parameters, int slot);

// Stores a copy of the live settings in the slot that is not current. Nothing
// else changes.
void copyToOtherSlot(CompareSlots& slots, juce::AudioProcessorValueTreeState& parameters);

} // namespace vovuza
