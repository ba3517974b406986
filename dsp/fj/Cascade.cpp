/*
 * Runs designed sections over sample buffers in transposed direct form II, keeping each Filter's
 * per-section, per-channel state between calls so consecutive blocks join up. runLeft and runBoth
 * take one filter section by section over the whole block. runCascade copies every section of
 * several filters into a flat array of two-lane vectors, runs them sample by sample, and writes
 * their states back. Each kernel reads the state on entry and stores it on exit, so any of them
 * can follow another on the same Filter.
 */
#include "fj/Cascade.h"

namespace fj {

// Clears all four sections on both channels, including sections beyond count, so a later, longer
// design also starts from rest.
void Filter::zeroState()
{
    for (auto& section : state)
        for (auto& channel : section)
            channel[0] = channel[1] = 0.0;
}

void Filter::runLeft(double* x, int n)
{
    // Sections outer, samples inner: section k filters the whole block in place before section k+1
    // sees it, and its states live in locals until they are stored once at the end.
    for (int k = 0; k < sections.count; ++k) {
        const Section& c = sections.section[k];
        const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        double s1 = state[k][0][0];
        double s2 = state[k][0][1];
        for (int j = 0; j < n; ++j) {
            const double in = x[j];
            const double y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            x[j] = y;
        }
        state[k][0][0] = s1;
        state[k][0][1] = s2;
    }
}

void Filter::runBoth(double* left, double* right, int n)
{
    for (int k = 0; k < sections.count; ++k) {
        const Section& c = sections.section[k];
        const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        double l1 = state[k][0][0], l2 = state[k][0][1];
        double r1 = state[k][1][0], r2 = state[k][1][1];
        for (int j = 0; j < n; ++j) {
            const double xl = left[j];
            const double xr = right[j];
            const double yl = b0 * xl + l1;
            const double yr = b0 * xr + r1;
            l1 = b1 * xl - a1 * yl + l2;
            r1 = b1 * xr - a1 * yr + r2;
            l2 = b2 * xl - a2 * yl;
            r2 = b2 * xr - a2 * yr;
            left[j] = yl;
            right[j] = yr;
        }
        state[k][0][0] = l1;
        state[k][0][1] = l2;
        state[k][1][0] = r1;
        state[k][1][1] = r2;
    }
}

namespace {

// Two doubles in one vector (a GCC/Clang extension): lane 0 is left and lane 1 is right, and
// arithmetic applies lane by lane.
typedef double Pair __attribute__((vector_size(16)));

// One section for the cascade: its coefficients for both channels and its
// two states, left and right side by side.
struct CascadeStage {
    Pair b0, b1, b2, a1, a2;
    Pair s1, s2;
};

void runStages(CascadeStage* stage, int count, double* left, double* right, int n)
{
    // Samples outer, sections inner, the reverse of runBoth's order. The results are the same
    // because each stage still sees its own input in sample order.
    for (int j = 0; j < n; ++j) {
        Pair x = { left[j], right[j] };
        for (int c = 0; c < count; ++c) {
            CascadeStage& t = stage[c];
            const Pair y = t.b0 * x + t.s1;
            t.s1 = t.b1 * x - t.a1 * y + t.s2;
            t.s2 = t.b2 * x - t.a2 * y;
            x = y;
        }
        left[j] = x[0];
        right[j] = x[1];
    }
}

} // namespace

void runCascade(Filter* const* filters, int count, double* left, double* right, int n)
{
    // Sized for kMaxBands filters of at most kMaxSections sections each, so count must not exceed
    // kMaxBands.
    CascadeStage stage[kMaxBands * kMaxSections];
    // Remembers where each stage's state came from, so it can be written back after the run.
    double (*state[kMaxBands * kMaxSections])[2];   // [channel][s1, s2] of each section
    int stages = 0;
    for (int i = 0; i < count; ++i) {
        Filter& f = *filters[i];
        for (int k = 0; k < f.sections.count; ++k, ++stages) {
            const Section& c = f.sections.section[k];
            CascadeStage& t = stage[stages];
            // Both lanes get the same coefficients; only the states differ per channel.
            t.b0 = Pair { c.b0, c.b0 };
            t.b1 = Pair { c.b1, c.b1 };
            t.b2 = Pair { c.b2, c.b2 };
            t.a1 = Pair { c.a1, c.a1 };
            t.a2 = Pair { c.a2, c.a2 };
            t.s1 = Pair { f.state[k][0][0], f.state[k][1][0] };
            t.s2 = Pair { f.state[k][0][1], f.state[k][1][1] };
            state[stages] = f.state[k];
        }
    }
    // With no sections the buffers are left as they are, which is the identity.
    if (stages == 0)
        return;
    runStages(stage, stages, left, right, n);
    // Stores the final states back, lane 0 to channel 0 and lane 1 to channel 1, so each filter's
    // next run continues from here.
    for (int c = 0; c < stages; ++c) {
        state[c][0][0] = stage[c].s1[0];
        state[c][1][0] = stage[c].s1[1];
        state[c][0][1] = stage[c].s2[0];
        state[c][1][1] = stage[c].s2[1];
    }
}

} // namespace fj
