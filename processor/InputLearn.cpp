/*
 * Runs a loudness take shared by the editor and the audio thread through one atomic word, which
 * packs a generation counter above a two-bit phase. start and cancel bump the generation. feed
 * begins a fresh LoudnessTake whenever it meets a generation it has not measured, and marks the
 * word finished once the take completes. poll watches samplesTaken to notice a stalled host and
 * turns a finished word into an Outcome once, returning it to idle.
 */
#include "InputLearn.h"

#include "vaz/ParameterTable.h"

#include <algorithm>

namespace vovuza {
namespace {

// INPUT's row of the parameter table; its lo and hi bound the learned value.
const vaz::param::Facts& inputFacts() { return vaz::param::kFacts[vaz::param::indexOf("input")]; }

} // namespace

double InputLearn::inputLoDb() { return inputFacts().lo; }
double InputLearn::inputHiDb() { return inputFacts().hi; }

void InputLearn::start(double sampleRate)
{
    // A rate of zero or below falls back to 48000, so the take never starts without a positive
    // rate.
    takeRate.store(sampleRate > 0.0 ? sampleRate : 48000.0, std::memory_order_relaxed);
    shownProgress.store(0.0, std::memory_order_relaxed);
    // -1 makes the next poll treat the current count as a fresh move instead of comparing it with
    // an earlier take's.
    lastTaken = -1;
    // A new generation makes measure restart the take, and makes an older take's move to finished
    // fail. takeRate is stored before this release, so feed's acquire load sees it.
    const auto generation = generationOf(control.load(std::memory_order_relaxed)) + 1;
    control.store(word(generation, running), std::memory_order_release);
}

void InputLearn::cancel()
{
    // Bumping the generation on cancel also stops a take that completes at this moment from
    // reporting.
    const auto generation = generationOf(control.load(std::memory_order_relaxed)) + 1;
    control.store(word(generation, idle), std::memory_order_release);
    shownProgress.store(0.0, std::memory_order_relaxed);
}

bool InputLearn::measuring() const { return phaseOf(control.load(std::memory_order_acquire)) != idle; }

double InputLearn::progress() const
{
    return measuring() ? std::clamp(shownProgress.load(std::memory_order_relaxed), 0.0, 1.0) : 0.0;
}

InputLearn::Outcome InputLearn::poll(double nowMs)
{
    auto current = control.load(std::memory_order_acquire);
    if (phaseOf(current) == running)
    {
        const auto taken = samplesTaken.load(std::memory_order_relaxed);
        // The first poll after start, or any change in the sample count, restarts the stall clock.
        if (lastTaken < 0 || taken != lastTaken)
        {
            lastTaken = taken;
            lastMoveMs = nowMs;
            return {};
        }
        if (nowMs - lastMoveMs < vaz::LoudnessTake::kStallSeconds * 1000.0)
            return {};
        // The host stopped processing before the take was complete.
        if (! control.compare_exchange_strong(current, word(generationOf(current) + 1, idle),
                                              std::memory_order_acq_rel))
            return {};
        // This point is reached only if this poll's exchange won. If the audio thread finished or
        // the editor restarted meanwhile, the exchange fails and the next poll sees the newer
        // word.
        shownProgress.store(0.0, std::memory_order_relaxed);
        return { Result::tooShort, 0.0 };
    }
    // Only a finished word reports, and only the poll whose exchange succeeds returns it, so each
    // take reports once.
    if (phaseOf(current) != finished
        || ! control.compare_exchange_strong(current, word(generationOf(current), idle), std::memory_order_acq_rel))
        return {};

    shownProgress.store(0.0, std::memory_order_relaxed);
    switch (static_cast<vaz::LoudnessTake::Verdict>(verdict.load(std::memory_order_relaxed)))
    {
        case vaz::LoudnessTake::Verdict::silent: return { Result::silent, 0.0 };
        case vaz::LoudnessTake::Verdict::tooShort: return { Result::tooShort, 0.0 };
        case vaz::LoudnessTake::Verdict::loud: break;
    }
    // The gain that moves the take to the target, for example a take at -24 LUFS gives +6 dB and
    // one at -10 LUFS gives -8 dB. It is then limited to INPUT's range.
    const double db = kTargetLufs - loudness.load(std::memory_order_relaxed);
    return { Result::learned, std::clamp(db, inputLoDb(), inputHiDb()) };
}

void InputLearn::measure(std::uint64_t current, const double* left, const double* right, int n) noexcept
{
    // A generation newer than the one being measured means start or cancel came in, so the take
    // restarts with the newly published rate.
    if (generationOf(current) != takeGeneration)
    {
        takeGeneration = generationOf(current);
        take.start(takeRate.load(std::memory_order_relaxed));
    }
    take.add(left, right, n);
    samplesTaken.store(take.samplesTaken(), std::memory_order_relaxed);
    shownProgress.store(take.progress(), std::memory_order_relaxed);
    if (! take.complete())
        return;

    const auto result = take.result();
    // The verdict and loudness are stored before the acq_rel exchange publishes finished, so
    // poll's acquire load sees them.
    verdict.store(static_cast<int>(result.verdict), std::memory_order_relaxed);
    loudness.store(result.loudnessLufs, std::memory_order_relaxed);
    // Fails when the editor cancelled or started again meanwhile: that take
    // begins afresh on the next block, and this one never reports.
    control.compare_exchange_strong(current, word(generationOf(current), finished), std::memory_order_acq_rel);
}

} // namespace vovuza
