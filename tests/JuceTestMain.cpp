// GoogleTest entry point for tests that need JUCE's message manager (parameter
// trees, plug-in hosting). The whole run gets a temporary home folder, so no test
// can reach the user's real settings or documents.
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    const testing_support::ScopedTempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
