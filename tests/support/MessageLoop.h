#pragma once

// Runs the framework's message loop from a test on the message thread: timers,
// asynchronous updates and window events are delivered while it runs.

#include <juce_events/juce_events.h>

// The framework's own step of its message loop. The plug-in build leaves out
// the modal loop helpers (runDispatchLoopUntil), so the tests drive the loop
// with this.
namespace juce::detail {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace testing_support {

// Delivers the messages already waiting, at most limit of them; returns how many.
inline int dispatchPendingMessages(int limit = 1000)
{
    int n = 0;
    while (n < limit && juce::detail::dispatchNextMessageOnSystemQueue(true))
        ++n;
    return n;
}

// Runs the message loop for about ms milliseconds.
inline void pumpMessages(int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

} // namespace testing_support
