#pragma once

#include <juce_events/juce_events.h>

namespace vovuza {

// Hosts save and load from threads of their own. The live tree, its undo history
// and everything the message thread does with them (the parameter tree's timer,
// undo and redo, A/B, presets, the editor) take no lock, so code off that thread
// touches them only while the message thread is held: fn runs under a
// MessageManagerLock, or at once where that thread holds itself (taking the lock
// there would leave the framework's entry mutex locked).
template <typename Fn>
void withMessageThreadHeld(Fn&& fn)
{
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        fn();
        return;
    }
    const juce::MessageManagerLock messageThread;
    fn();
}

} // namespace vovuza
