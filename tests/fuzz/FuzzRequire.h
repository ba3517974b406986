#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// A property every input must leave true; a broken one aborts the run, which
// libFuzzer reports as a finding with the input that caused it.
inline void require(bool condition, const char* property)
{
    if (! condition)
    {
        std::fprintf(stderr, "property violated: %s\n", property);
        std::abort();
    }
}

} // namespace fuzzing
