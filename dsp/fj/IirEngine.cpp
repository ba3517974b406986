/*
 * Runs kMaxBands BandSlots on an audio stream, dividing each block at fixed control periods. At
 * every period boundary, only the slots still moving take one glide step and may be redesigned.
 * The list of audible slots and their live filters is rebuilt only when something changed. Between
 * boundaries the audio goes through one vector cascade when both channels are given and no slot is
 * fading, and slot by slot otherwise. Any non-finite output is zeroed and clears every filter
 * state.
 */
#include "fj/IirEngine.h"

#include <cassert>
#include <cmath>

namespace fj {

IirEngine::IirEngine() { prepare(48000.0, 512); }

void IirEngine::prepare(double rate, int largestBlock)
{
    sampleRate = rate;
    maxBlock = largestBlock;
    // One glide step per control period with a 20 ms time constant: after 0.02·fs samples (960 at
    // 48 kHz) the remaining distance has shrunk by a factor e, whatever the period length.
    smoothCoef = std::exp(-static_cast<double>(kControlPeriod) / (0.02 * sampleRate));
    for (BandSlot& s : slots)
        s.prepare(sampleRate);
    reset();
}

void IirEngine::reset()
{
    // prepare() calls this, so a new rate restarts every slot on the held curve with no fade.
    // landing also makes the next set() stand each slot at its band at once.
    for (int i = 0; i < kMaxBands; ++i)
        slots[i].startAt(held.bands[i]);
    phase = 0;
    landing = true;
    updateMoving();
    rebuildActive();
}

long long IirEngine::redesignCount() const
{
    long long count = 0;
    for (const BandSlot& s : slots)
        count += s.designs();
    return count;
}

void IirEngine::set(const Curve& curve)
{
    held = curve;
    // deferred records that at least one slot declined part of the new curve. held always keeps
    // the whole curve.
    deferred = false;
    for (int i = 0; i < kMaxBands; ++i) {
        if (landing)
            slots[i].startAt(curve.bands[i]);
        else if (!slots[i].take(curve.bands[i]))
            deferred = true;
    }
    landing = false;
    updateMoving();
    rebuildActive();
}

void IirEngine::updateMoving()
{
    // Bit i is set while slot i is not settled.
    moving = 0;
    for (int i = 0; i < kMaxBands; ++i)
        if (!slots[i].settled())
            moving |= 1u << i;
}

void IirEngine::controlPoint()
{
    // Visits only moving slots: ctz finds the lowest set bit and pending & (pending - 1) clears
    // it, so 0b101 visits slots 0 and 2.
    for (unsigned pending = moving; pending != 0; pending &= pending - 1) {
        const int i = __builtin_ctz(pending);
        BandSlot& s = slots[i];
        if (s.controlPoint(smoothCoef))
            activeStale = true;
        if (s.settled())
            moving &= ~(1u << i);
    }
    // run() also sets activeStale when a fade ends, and the rebuild picks that up here.
    if (activeStale)
        rebuildActive();
}

void IirEngine::rebuildActive()
{
    activeStale = false;
    numActive = 0;
    numStill = 0;
    anyFading = false;
    for (int i = 0; i < kMaxBands; ++i) {
        BandSlot& s = slots[i];
        // A slot that is neither live nor fading is the identity, so skipping it changes no
        // sample.
        if (!s.audible())
            continue;
        active[numActive++] = i;
        anyFading |= s.fading();
        // still also holds the live filters of fading slots. run() uses it only when no slot is
        // fading.
        if (s.isLive())
            still[numStill++] = &s.filter();
    }
}

void IirEngine::process(double* left, double* right, int n)
{
    assert(n <= maxBlock);
    int done = 0;
    while (done < n) {
        if (phase == 0)
            controlPoint();
        // Runs up to the next boundary. For example, with 10 samples left in the period and n =
        // 30, it runs 10 samples, then a control point, then 20.
        int step = kControlPeriod - phase;
        if (step > n - done)
            step = n - done;
        run(left + done, right != nullptr ? right + done : nullptr, step);
        done += step;
        phase = (phase + step) % kControlPeriod;
    }
}

void IirEngine::processFinite(double* left, double* right, int n)
{
    // Nothing audible, moving or stale means every slot is the identity. The samples stay as they
    // are and only the phase advances, so later control points keep their spacing.
    if (numActive != 0 || moving != 0 || activeStale) {
        process(left, right, n);
        return;
    }
    assert(n <= maxBlock);
    // A control point would find nothing to do.
    phase = (phase + n) % kControlPeriod;
}

void IirEngine::run(double* left, double* right, int n)
{
    if (n <= 0)
        return;

    // No band fading, two channels: all sections in one cascade. (A fade that
    // ends between control points leaves the cascade to the next one.)
    if (right != nullptr && !anyFading) {
        runCascade(still, numStill, left, right, n);
        recoverFromNonFinite(left, right, n);
        return;
    }

    // Slots run in index order, each on the previous one's output. A fading slot mixes its old and
    // new filters itself and flags a rebuild when its fade ends.
    for (int a = 0; a < numActive; ++a) {
        BandSlot& s = slots[active[a]];
        if (s.fading()) {
            if (s.runFading(left, right, n))
                activeStale = true;
            continue;
        }
        if (!s.isLive())
            continue;
        // A null right buffer means mono, and only the left buffer is touched.
        if (right == nullptr)
            s.filter().runLeft(left, n);
        else
            s.filter().runBoth(left, right, n);
    }
    recoverFromNonFinite(left, right, n);
}

namespace {

// True when every sample is finite: x * 0 is 0 for those, NaN otherwise.
bool allFinite(const double* x, int n)
{
    // Any infinity or NaN turns the accumulated sum into NaN, so one comparison covers the block.
    // Samples are taken two lanes at a time, and an odd last sample on its own.
    typedef double Pair __attribute__((vector_size(16)));
    Pair acc = {};
    int j = 0;
    for (; j + 2 <= n; j += 2)
        acc += Pair { x[j], x[j + 1] } * 0.0;
    double rest = acc[0] + acc[1];
    for (; j < n; ++j)
        rest += x[j] * 0.0;
    return rest == 0.0;
}

} // namespace

// A non-finite output resets every filter state and zeroes only the offending
// samples, so that a single blow-up costs one short glitch instead of lasting
// silence or noise.
void IirEngine::recoverFromNonFinite(double* left, double* right, int n)
{
    // This fast check runs on every block; the per-sample pass runs only when it fails.
    if (allFinite(left, n) && (right == nullptr || allFinite(right, n)))
        return;
    bool blownUp = false;
    for (int j = 0; j < n; ++j) {
        if (!std::isfinite(left[j])) {
            left[j] = 0.0;
            blownUp = true;
        }
    }
    if (right != nullptr) {
        for (int j = 0; j < n; ++j) {
            if (!std::isfinite(right[j])) {
                right[j] = 0.0;
                blownUp = true;
            }
        }
    }
    // Clears the current and previous states of every slot, not just the one that blew up.
    // Sections, glides and fades stay as they are.
    if (blownUp)
        for (BandSlot& s : slots)
            s.zeroStates();
}

} // namespace fj
