#pragma once

// INPUT learn: while the host plays, the audio thread measures the track before
// INPUT for a take of a few seconds; the editor then sets INPUT so that the
// track's loudness sits at the console's working level, in one undoable step.
//
// The editor drives it from the message thread (start, cancel, and a poll from
// its refresh timer); the audio thread hands it the pre-INPUT samples with
// feed(), which costs one atomic load while no take is running.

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
    void feed(const double* left, const double* right, int n) noexcept;
};

} // namespace vovuza
