#pragma once

// What every test binary that runs the plug-in's interface shares, written
// against whichever copy of the framework the binary links: a private home
// folder and a step of the message loop.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "MessageLoop.h"
#include "XDisplay.h"

#include <cstdlib>

namespace testenv {

// Points HOME and the XDG folders at a fresh temporary folder before any test
// runs, so settings and presets are never the user's, and prepares the X
// display when there is one.
class PrivateHome : public ::testing::Environment
{
public:
    explicit PrivateHome(const char* name) : prefix(name) {}

    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(prefix, "", false);
        folder.createDirectory();
        const auto path = folder.getFullPathName();
        setenv("HOME", path.toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").toRawUTF8(), 1);
        setenv("XDG_DATA_HOME", (path + "/.local/share").toRawUTF8(), 1);
        setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").toRawUTF8(), 1);
        xtest::internWindowManagerAtoms();
    }

    void TearDown() override { folder.deleteRecursively(); }

    const juce::File& home() const { return folder; }

private:
    const char* prefix;
    juce::File folder;
};

// Runs the message loop for about ms milliseconds (timers, window events).
inline void pump(int ms) { testing_support::pumpMessages(ms); }

// Runs the message loop until done() holds or limitMs have passed, for what the
// X server delivers and the interface repaints in its own time; returns done().
template <typename Done>
bool pumpUntil(Done done, int limitMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        pump(10);
    return done();
}

} // namespace testenv
