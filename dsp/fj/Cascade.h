#pragma once

// The IIR engine's kernels: designed sections run in cascade, in transposed
// direct form II, on one or two channels:
//   y = b0·x + s1;  s1 = b1·x - a1·y + s2;  s2 = b2·x - a2·y.

#include "fj/Band.h"

#include <cstddef>

namespace fj {

// One band's designed sections with their state on two channels.
struct Filter {
    bool live = false;   // the sections are applied
    Sections sections;
    double state[kMaxSections][2][2] = {};   // [section][channel][s1, s2]

    void zeroState();

    // One sample of one channel (0 left, 1 right) through every section.
    double tick(int channel, double x)
    {
        for (int k = 0; k < sections.count; ++k) {
            const Section& c = sections.section[static_cast<size_t>(k)];
            double* s = state[k][channel];
            const double y = c.b0 * x + s[0];
            s[0] = c.b1 * x - c.a1 * y + s[1];
            s[1] = c.b2 * x - c.a2 * y;
            x = y;
        }
        return x;
    }

    // n samples of the left channel, section after section.
    void runLeft(double* x, int n);
    // n samples of both channels, section after section, the two channels'
    // recursions side by side.
    void runBoth(double* left, double* right, int n);
};

// Both channels through every section of the given filters, in order, sample
// by sample: each section's recursion waits only for its own previous sample,
// so the sections' recursions overlap. Each section computes exactly what
// runBoth() computes.
void runCascade(Filter* const* filters, int count, double* left, double* right, int n);

} // namespace fj
