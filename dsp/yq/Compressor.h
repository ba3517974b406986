#pragma once

#include "GainComputer.h"

#include <algorithm>
#include <cmath>

// The compressor core: the soft-knee gain computer driven by a detector level,
// and the attack/release envelopes that turn the static gain into the applied
// gain, in feed-forward or in feedback (where the detector hears the output and
// the input level is solved for). One Channel per audio channel holds the
// envelope state; the compressor itself only holds settings and coefficients.

namespace yq {

class Compressor
{
public:
    struct Channel
    {
        double gainDb = 0;         // fast envelope
        double slowGainDb = 0;     // auto-release envelope
        double appliedGainDb = 0;  // the gain actually applied (and shown)
        double appliedNepers = 0;  // the same as the natural logarithm of the linear gain

        void reset() { *this = {}; }
    };

    static constexpr double kAttackMs = 85;
    static constexpr double kSlowAttackMs = 255;
    static constexpr double kAutoReleaseMs = 150;
    static constexpr double kAutoSlowReleaseMs = 1500;
    static constexpr double kMinLevel = 1e-9;   // detector floor
    static constexpr double kDbPerNeper = 8.685889638065035;        // 20 / ln 10
    static constexpr double kPowerDbPerNeper = 4.342944819032518;   // 10 / ln 10
    static constexpr double kNepersPerDb = 0.11512925464970229;     // ln 10 / 20

    // The curve and the envelope times.
    struct Settings
    {
        double threshDb = 0;
        double ratio = 4;               // already limited with effectiveRatio()
        double attackMs = kAttackMs;
        double releaseMs = 100;
        double autoSlowReleaseMs = 0;   // 0: no auto release
    };

    // Prepared for 48 kHz with the default settings.
    Compressor();

    // Recomputes every coefficient for the sample rate.
    void prepare(double sampleRate);

    // Takes the settings; the curve and the coefficients are recomputed only
    // for the values that changed, so an unchanged compressor costs no
    // exponential.
    void set(const Settings& s);

    const Settings& settings() const { return current; }

    // Takes the linear detector level of one channel, moves its envelopes and
    // returns the gain to apply in dB (also left in appliedGainDb).
    double envelope(Channel& ch, double level, bool feedbackMode) const;

    // envelope() in two steps: the detector level in dB, then the envelopes
    // moved with it. In feed-forward the first needs nothing from the second,
    // so a block's levels can be taken ahead.
    static double levelDb(double level);
    // levelDb(√power), without the square root: 10·log10(power).
    static double levelDbOfSquare(double power);
    // The linear gain of a gain in dB, taken through nepers as appliedNepers
    // is: e^(gainDb·ln10/20), so that a gain from either is the same number.
    static double linearGain(double gainDb) { return std::exp(gainDb * kNepersPerDb); }
    double envelopeAt(Channel& ch, double levelDb, bool feedbackMode) const;

    // envelopeAt() in feedback for a detector power (the level squared),
    // returning appliedNepers. Without auto release, the curve's solution is
    // taken in closed form instead of by Newton's steps: below the knee the
    // envelope releases toward 0 dB whatever the level; in the knee the
    // quadratic's root; above it, on the curve's straight line, the steps
    // from the power's logarithm to the new gain in nepers fold into one
    // product and one sum (where the envelope's share is not capped). The
    // next sample's detector, which hears this gain, waits on less. Off the
    // knee the result is envelopeAt()'s to the last bits of the sum; in the
    // knee the exact root, where Newton's steps stop within 1e-6 dB of it.
    double feedbackNepersOfPower(Channel& ch, double power) const;

    // envelopeAt() in feedback for two channels, each channel's gain left in
    // its appliedGainDb. Both targets are worked out before either envelope
    // moves, so that the two curve solutions overlap instead of waiting on
    // each other.
    void followPair(Channel& a, Channel& b, double levelDbA, double levelDbB) const;

    // Input level whose output level through the static curve is outputDb: the
    // solution of t + G(t) = outputDb, started from guessDb (up to four Newton
    // steps), with the curve at that level and the loop's slope 1 + G'(t) there.
    struct Solution
    {
        double inputDb;
        CurvePoint point;
        double loopSlope;
    };
    Solution solveInput(double outputDb, double guessDb) const;

    const SoftKnee& curve() const { return knee; }

private:
    // A feedback step in two halves: where the envelopes head (the static
    // gain, and the cap and scale of their step), then the step. A channel's
    // target reads its state and the step writes it.
    struct Target
    {
        double gainDb;
        double cap;     // the step's share never exceeds this
        double scale;   // the attack and release coefficients are scaled by this
    };
    Target feedbackTarget(const Channel& ch, double levelDb) const;
    double follow(Channel& ch, const Target& target) const;
    // The feed-forward step: towards the curve's gain, never capped or scaled.
    double followCurve(Channel& ch, double target) const;

    void updateAttack();
    void updateRelease();
    void updateAutoRelease();
    void updateCurve();
    void updateLine();

    Settings current;
    double sampleRate = 48000;

    // One-pole coefficients of the envelopes, from the settings' times.
    double attackCoef = 0;
    double releaseCoef = 0;
    double autoAttackCoef = 0;
    double autoReleaseCoef = 1;
    double attackNepers = 0, releaseNepers = 0;   // attackCoef and releaseCoef times ln10/20

    SoftKnee knee;
    // Above the knee the loop's slope 1 + G' is constant: the Newton step's
    // divisor max(0.001, 1 + G') as a factor, and √(1 + G') for the envelopes.
    double linearStepScale = 1, linearLoopScale = 1;

    // The closed forms in feedback. Above the knee: the output level from
    // which the solution lies there, the gain per dB of output level over the
    // threshold, slope / (1 + slope), and for attack and release each, the
    // new gain in nepers as perLnPower·ln(power) + from·keep + offset (from:
    // the fast envelope in dB), with the envelope's share k·√(1 + slope). In
    // the knee: 4c and 1/4c of its quadratic c·u².
    struct LineStep
    {
        double k = 0;
        double perLnPower = 0, keep = 0, offset = 0;
    };
    double lineFromDb = 0, lineGain = 0;
    double fourCurvature = 0, quarterOverCurvature = 0;
    bool closedForm = false;   // no auto release, neither share capped above the knee, a knee that bends
    LineStep attackLine, releaseLine;
};

} // namespace yq
