#pragma once

// The measurement behind INPUT learn: the ITU-R BS.1770 gated loudness of a take
// of a few seconds. The K-weighted mean square of every 100 ms step is kept;
// the 400 ms blocks overlap by 75 % (four steps each), blocks at or under the
// absolute gate (-70 LUFS) drop out, then those under the relative gate (10 LU
// below the mean of the rest). On steady material this equals the short-term
// loudness. Fixed storage: nothing allocates once constructed.

#include "LevelMatch.h"

#include <array>
#include <cstdint>

namespace vaz {

class LoudnessTake
{
public:
    static constexpr double kTakeSeconds = 6.0;
    static constexpr double kStepSeconds = 0.1;
    static constexpr int kSteps = 60;            // kTakeSeconds in steps
    static constexpr int kStepsPerBlock = 4;     // 400 ms blocks, a step apart
    static constexpr int kMinSoundingSteps = 20; // 2 s of sound above the absolute gate
    // With no audio for this long (wall time), the host has stopped processing.
    static constexpr double kStallSeconds = 2.0;
    static constexpr double kAbsoluteGateLufs = -70.0;
    static constexpr double kRelativeGateLu = -10.0;

    enum class Verdict
    {
        loud,       // loudnessLufs holds the take's gated loudness
        silent,     // no block above the absolute gate
        tooShort,   // less than 2 s of sound in the take
    };

    struct Result
    {
        Verdict verdict = Verdict::silent;
        double loudnessLufs = 0.0;
    };

    // A new take at the sample rate: filters designed and cleared, nothing taken.
    void start(double sampleRate);

    // Takes up to n samples of both channels (left == right: one mono channel);
    // samples past the end of the take are ignored.
    void add(const double* left, const double* right, int n) noexcept;

    bool complete() const noexcept { return step == kSteps; }
    std::int64_t samplesTaken() const noexcept { return taken; }
    std::int64_t takeSamples() const noexcept { return std::int64_t { stepLength } * kSteps; }
    double progress() const noexcept { return static_cast<double>(taken) / static_cast<double>(takeSamples()); }

    // The verdict on the steps taken so far (the whole take once complete()).
    Result result() const noexcept;

    // BS.1770's loudness of a K-weighted mean square (summed over the channels).
    static double lufsOf(double meanSquare) noexcept;

private:
    KWeighting k;
    double state[2][2][2] = {};   // [section][s1, s2][channel]
    int stepLength = 4800;
    int inStep = 0;               // samples of the current step taken
    double stepSum = 0.0;         // their summed squares
    int step = kSteps;            // steps complete
    std::int64_t taken = 0;
    std::array<double, kSteps> energies {};   // each step's K-weighted mean square
};

} // namespace vaz
