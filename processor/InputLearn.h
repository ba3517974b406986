#pragma once

// INPUT learn: while the host plays, the audio thread measures the track before
// INPUT for a take of a few seconds; the editor then sets INPUT so that the
// track's loudness sits at the console's working level, in one undoable step.
//
// The editor drives it from the message thread (start, cancel, and a poll from
// its refresh timer); the audio thread hands it the pre-INPUT samples with
// feed(), which costs one atomic load while no take is running.
//
// The message thread never touches the take itself: start() publishes a new
// generation, and the audio thread begins a fresh take when it meets one; a
// take finishes by moving its own generation to "finished", which fails when a
// cancel or a new start came in between, so a stale take never reports.

#include "vaz/LoudnessTake.h"

#include <atomic>
#include <cstdint>

namespace vovuza {

class InputLearn
{
public:
    static constexpr double kTargetLufs = -18.0;   // the console's working level

    enum class Result
    {
        none,        // nothing to report (idle, or the take still running)
        learned,     // inputDb holds the INPUT to set
        silent,      // the take held (almost) nothing but silence: INPUT unchanged
        tooShort,    // the host stopped playing before the take was complete: INPUT unchanged
    };

    struct Outcome
    {
        Result result = Result::none;
        double inputDb = 0.0;   // with learned: the INPUT that puts the take at kTargetLufs, within INPUT's range
    };

    // Message thread.
    void start(double sampleRate);
    void cancel();
    bool measuring() const;
    // How far the take is, 0 .. 1.
    double progress() const;
    // Called from the editor's timer with the time in milliseconds; reports a
    // finished take once (learned, silent or tooShort), then returns to idle.
    Outcome poll(double nowMs);

    // Audio thread: n samples of both channels before INPUT (the same pointer
    // twice for a mono track).
    void feed(const double* left, const double* right, int n) noexcept
    {
        const auto current = control.load(std::memory_order_acquire);
        if (phaseOf(current) == running)
            measure(current, left, right, n);
    }

    // INPUT's range, from the parameter table.
    static double inputLoDb();
    static double inputHiDb();

private:
    void measure(std::uint64_t current, const double* left, const double* right, int n) noexcept;

    enum Phase : std::uint64_t
    {
        idle = 0,
        running = 1,
        finished = 2,
    };
    static constexpr std::uint64_t word(std::uint64_t generation, Phase phase) { return generation << 2 | phase; }
    static constexpr std::uint64_t generationOf(std::uint64_t w) { return w >> 2; }
    static constexpr Phase phaseOf(std::uint64_t w) { return static_cast<Phase>(w & 3); }

    // Both threads.
    std::atomic<std::uint64_t> control { 0 };
    std::atomic<double> takeRate { 48000.0 };
    std::atomic<double> shownProgress { 0.0 };
    std::atomic<std::int64_t> samplesTaken { 0 };
    std::atomic<int> verdict { 0 };
    std::atomic<double> loudness { 0.0 };

    // Audio thread only.
    vaz::LoudnessTake take;
    std::uint64_t takeGeneration = 0;

    // Message thread only: when the take last moved, to notice a host that has
    // stopped processing.
    std::int64_t lastTaken = -1;
    double lastMoveMs = 0.0;
};

} // namespace vovuza
