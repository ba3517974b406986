// A missing X display skips the window tests on a developer's machine and fails
// them on a CI machine.

#include "NeedsDisplay.h"
#include "TestHome.h"

#include <gtest/gtest-spi.h>

namespace {

using testing_support::ScopedEnv;

void needADisplayThatIsMissing() { SKIP_WITHOUT_DISPLAY(false); }

TEST(NeedsDisplay, AMissingDisplayFailsOnlyWhenCiIsSet)
{
    const struct { const char* ci; bool fails; } cases[] = { { "true", true }, { "1", true }, { "", false } };
    for (const auto& c : cases)
    {
        const ScopedEnv ci("CI", c.ci);
        EXPECT_EQ(xtest::missingDisplayFails(), c.fails) << '"' << c.ci << '"';
    }
    {
        const ScopedEnv ci("CI", "true");
        ::unsetenv("CI");
        EXPECT_FALSE(xtest::missingDisplayFails());
    }
    {
        const ScopedEnv ci("CI", "true");
        EXPECT_FATAL_FAILURE(needADisplayThatIsMissing(), "no X display, and CI is set");
    }
}

} // namespace
