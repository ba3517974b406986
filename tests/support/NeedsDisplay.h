#pragma once

// Tests that open windows need an X display. Without one they skip on a
// developer's machine, but fail on a CI machine (the environment variable CI set
// and not empty), so that a virtual display that failed to start cannot let them
// pass unseen.

#include <gtest/gtest.h>

#include <cstdlib>

namespace xtest {

inline bool missingDisplayFails()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != 0;
}

} // namespace xtest

// For a fixture's SetUp (or a test's body): ends it, as a skip or as a failure,
// when haveDisplay is false.
#define SKIP_WITHOUT_DISPLAY(haveDisplay)                                                  \
    do                                                                                     \
    {                                                                                      \
        if (! (haveDisplay))                                                               \
        {                                                                                  \
            if (xtest::missingDisplayFails())                                              \
                FAIL() << "no X display, and CI is set: the virtual display did not start"; \
            GTEST_SKIP() << "no X display";                                                \
        }                                                                                  \
    } while (false)
