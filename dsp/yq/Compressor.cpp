#include "Compressor.h"

#include <algorithm>
#include <cmath>

namespace yq {
namespace {

// One-pole coefficient of the form y += (x - y) · k for a time constant in seconds.
double approachCoef(double seconds, double sampleRate) { return 1.0 - std::exp(-1.0 / (seconds * sampleRate)); }

} // namespace

Compressor::Compressor() { prepare(48000.0); }

void Compressor::prepare(double rate)
{
    sampleRate = rate;
    updateAttack();
    updateRelease();
    updateAutoRelease();
    updateCurve();
    updateLine();
}

void Compressor::set(const Settings& s)
{
    const Settings before = current;
    current = s;
    bool lineMoved = false;   // the closed forms follow the coefficients and the curve
    if (s.attackMs != before.attackMs)
    {
        updateAttack();
        lineMoved = true;
    }
    if (s.releaseMs != before.releaseMs)
    {
        updateRelease();
        lineMoved = true;
    }
    if (s.autoSlowReleaseMs != before.autoSlowReleaseMs)
    {
        updateAutoRelease();
        lineMoved = true;
    }
    if (s.threshDb != before.threshDb || s.ratio != before.ratio)
    {
        updateCurve();
        lineMoved = true;
    }
    if (lineMoved)
        updateLine();
}

void Compressor::updateAttack()
{
    attackCoef = approachCoef(0.001 * current.attackMs, sampleRate);
    attackNepers = attackCoef * kNepersPerDb;
    // The auto-release envelope attacks 20 times slower, but not faster than 50 ms.
    const double autoAttackMs = 20.0 * current.attackMs;
    autoAttackCoef = approachCoef(autoAttackMs < 50.0 ? 0.05 : 0.001 * autoAttackMs, sampleRate);
}

void Compressor::updateRelease()
{
    releaseCoef = approachCoef(0.001 * current.releaseMs, sampleRate);
    releaseNepers = releaseCoef * kNepersPerDb;
}

void Compressor::updateAutoRelease()
{
    autoReleaseCoef =
        current.autoSlowReleaseMs > 0 ? approachCoef(0.001 * current.autoSlowReleaseMs, sampleRate) : 1.0;
}

void Compressor::updateCurve()
{
    knee = SoftKnee(current.threshDb, current.ratio, kKneeDb);
    linearStepScale = 1.0 / std::max(0.001, 1.0 + knee.slope);
    linearLoopScale = std::sqrt(1.0 + knee.slope);
}

void Compressor::updateLine()
{
    const double kneeTop = knee.kneeStart + knee.kneeWidth;
    lineFromDb = kneeTop + (kneeTop - knee.threshDb) * knee.slope;
    lineGain = knee.slope * linearStepScale;
    const double cap = 0.5 * (1.0 + knee.slope);
    const auto line = [&](double k) {
        const double share = k * linearLoopScale;
        LineStep step;
        step.k = k;
        step.perLnPower = kPowerDbPerNeper * lineGain * share * kNepersPerDb;
        step.keep = (1.0 - share) * kNepersPerDb;
        step.offset = -knee.threshDb * lineGain * share * kNepersPerDb;
        return std::make_pair(step, share < cap);
    };
    const auto [attack, attackFree] = line(attackCoef);
    const auto [release, releaseFree] = line(releaseCoef);
    attackLine = attack;
    releaseLine = release;
    // Below the knee the share is the release's alone, capped at ½; a knee
    // that does not bend (1:1) has no quadratic to solve.
    closedForm = current.autoSlowReleaseMs <= 0 && attackFree && releaseFree && releaseCoef < 0.5
                && knee.curvature < 0.0;
    fourCurvature = 4.0 * knee.curvature;
    quarterOverCurvature = closedForm ? 0.25 / knee.curvature : 0.0;
}

double Compressor::feedbackNepersOfPower(Channel& ch, double power) const
{
    const double lnPower = std::log(std::max(power, kMinLevel * kMinLevel));
    const double y = kPowerDbPerNeper * lnPower;
    if (! closedForm)
    {
        envelopeAt(ch, y, true);
        return ch.appliedNepers;
    }
    if (y <= knee.kneeStart)
    {
        // Below the knee the solution is y itself and the curve's gain 0 dB:
        // the envelope releases toward 0 whatever the level, the step
        // follow() takes (share k, scale 1).
        const double from = ch.gainDb;
        ch.gainDb = from + ((0.0 - from) * releaseCoef) * 1.0;
        ch.appliedGainDb = ch.gainDb;
        ch.appliedNepers = from * kNepersPerDb + ((0.0 - from) * releaseNepers) * 1.0;
        return ch.appliedNepers;
    }
    if (y < lineFromDb)
    {
        // In the knee, u = t - kneeStart solves c·u² + u = y - kneeStart:
        // the loop's slope there, 1 + 2c·u, is √(1 + 4c·(y - kneeStart)),
        // u = (slope - 1) / 2c and the gain c·u² = (slope - 1)² / 4c.
        const double loopSlope = std::sqrt(1.0 + fourCurvature * (y - knee.kneeStart));
        const double target = (loopSlope - 1.0) * (loopSlope - 1.0) * quarterOverCurvature;
        follow(ch, { target, 0.5 * loopSlope, std::sqrt(loopSlope) });
        return ch.appliedNepers;
    }
    // The solution t + (t - threshold)·slope = y on the line, and its gain
    // (t - threshold)·slope = (y - threshold)·slope / (1 + slope).
    const double target = (y - knee.threshDb) * lineGain;
    const double from = ch.gainDb;
    const LineStep& step = target < from ? attackLine : releaseLine;
    ch.gainDb = from + ((target - from) * step.k) * linearLoopScale;
    ch.appliedGainDb = ch.gainDb;
    ch.appliedNepers = lnPower * step.perLnPower + (from * step.keep + step.offset);
    return ch.appliedNepers;
}

double Compressor::envelope(Channel& ch, double level, bool feedbackMode) const
{
    return envelopeAt(ch, levelDb(level), feedbackMode);
}

double Compressor::levelDb(double level) { return kDbPerNeper * std::log(std::max(level, kMinLevel)); }

double Compressor::levelDbOfSquare(double power)
{
    return kPowerDbPerNeper * std::log(std::max(power, kMinLevel * kMinLevel));
}

// Newton's method on f(t) = t + G(t) - y, whose derivative is the loop's slope
// 1 + G'(t). Within one region of the curve, the error after a step follows
// from the step itself: 0 where G is linear, and curvature·δ² in the knee,
// where the slope also moves by slopeRate·δ. So a step that stays in its region needs no new
// evaluation of the curve, only one that crosses into another; each step waits
// on little more than its division.
Compressor::Solution Compressor::solveInput(double outputDb, double guessDb) const
{
    constexpr double kTolerance = 1e-6;
    constexpr double kMinLoopSlope = 0.001;   // the step's divisor is at least this
    double t = guessDb;
    CurvePoint p = knee.at(t);
    double error = (t - outputDb) + p.gainDb;
    double loopSlope = 1.0 + p.slope;
    bool evaluated = true;   // p is the curve at t
    SoftKnee::Region region = knee.regionOf(t);

    // In the knee f is a quadratic, and Newton's steps on it follow in closed
    // form from the error e and the slope s where they start: each step leaves
    // the error c·δ² and the slope s + 2c·δ, so with q = c·e/s² the next step
    // is δ·q/(1 - 2q) and the next q is (q/(1 - 2q))². Written out with
    // A = s² - 2c·e, B = A² - 2(c·e)², C = B² - 2(c·e)⁴, the steps are
    //   -e/s, -c·e²/(s·A), -c³·e⁴/(s·A·B), -c⁷·e⁸/(s·A·B·C),
    // four divisions that need not wait on each other. Where the steps stay in
    // the knee with the slope above its floor (no step is then clamped), they
    // are taken so, and the iteration stops where the step-by-step one would;
    // otherwise the loop below takes the steps one at a time.
    if (region == SoftKnee::kInKnee && loopSlope >= kMinLoopSlope && std::abs(error) >= kTolerance)
    {
        const double c = knee.curvature, rate = knee.slopeRate;
        const double ce = c * error, ce2 = ce * ce, ce4 = ce2 * ce2;
        const double a = loopSlope * loopSlope - rate * error;
        const double b = a * a - 2.0 * ce2;
        const double cc = b * b - 2.0 * ce4;
        const double sa = loopSlope * a, sab = sa * b;
        const double d1 = -(error / loopSlope);
        const double d2 = -((ce * error) / sa);
        const double d3 = -(((ce2 * ce) * error) / sab);
        const double d4 = -((((ce4 * ce2) * ce) * error) / (sab * cc));
        const double t1 = t + d1, e1 = c * (d1 * d1), s1 = loopSlope + rate * d1;
        const double t2 = t1 + d2, e2 = c * (d2 * d2), s2 = s1 + rate * d2;
        const double t3 = t2 + d3, e3 = c * (d3 * d3), s3 = s2 + rate * d3;
        const double t4 = t3 + d4, s4 = s3 + rate * d4;
        const auto inKnee = [this](double u) { return knee.regionOf(u) == SoftKnee::kInKnee; };
        const auto solution = [this](double u, double slope) { return Solution { u, knee.at(u), slope }; };
        if (inKnee(t1))
        {
            if (std::abs(e1) < kTolerance)
                return solution(t1, s1);
            if (s1 >= kMinLoopSlope && inKnee(t2))
            {
                if (std::abs(e2) < kTolerance)
                    return solution(t2, s2);
                if (s2 >= kMinLoopSlope && inKnee(t3))
                {
                    if (std::abs(e3) < kTolerance)
                        return solution(t3, s3);
                    if (s3 >= kMinLoopSlope && inKnee(t4))
                        return solution(t4, s4);
                }
            }
        }
    }

    for (int step = 0; step < 4 && std::abs(error) >= kTolerance; ++step)
    {
        double delta;
        if (region == SoftKnee::kBelow)
            delta = -error;
        else if (region == SoftKnee::kAbove)
            delta = -(error * linearStepScale);
        else
            delta = -(error / std::max(kMinLoopSlope, loopSlope));
        t += delta;

        const SoftKnee::Region next = knee.regionOf(t);
        if (next != region)
        {
            p = knee.at(t);
            error = (t - outputDb) + p.gainDb;
            loopSlope = 1.0 + p.slope;
            evaluated = true;
        }
        else if (region == SoftKnee::kInKnee)
        {
            error = knee.curvature * (delta * delta);
            loopSlope += knee.slopeRate * delta;
            evaluated = false;
        }
        else
        {
            error = 0.0;
            evaluated = false;
        }
        region = next;
    }
    if (! evaluated)
    {
        p = knee.at(t);
        if (region != SoftKnee::kInKnee)
            loopSlope = 1.0 + p.slope;
    }
    return { t, p, loopSlope };
}

// The per-sample paths take the curve solution and the envelope step in line
// (flatten): no calls, no state spilled between them.
[[gnu::flatten]] double Compressor::envelopeAt(Channel& ch, double y, bool feedbackMode) const
{
    if (! feedbackMode)
        return followCurve(ch, knee.at(y).gainDb);
    return follow(ch, feedbackTarget(ch, y));
}

[[gnu::flatten]] void Compressor::followPair(Channel& a, Channel& b, double yA, double yB) const
{
    const Target toA = feedbackTarget(a, yA);
    const Target toB = feedbackTarget(b, yB);
    follow(a, toA);
    follow(b, toB);
}

Compressor::Target Compressor::feedbackTarget(const Channel& ch, double y) const
{
    // The detector hears the output: find the input level that produced it,
    // starting from the output less the gain in force. That gain is never
    // positive (the curve gives 0 or less, and the envelopes move between such
    // values), so the start is never below the output.
    const Solution s = solveInput(y, y - ch.appliedGainDb);
    const double scale =
        s.point.slope == 0.0 ? 1.0 : s.point.slope == knee.slope ? linearLoopScale : std::sqrt(s.loopSlope);
    return { s.point.gainDb, 0.5 * s.loopSlope, scale };
}

namespace {

// The envelope's step (target - value)·min(cap, k·scale). The share is nearly
// always k·scale; the step is then taken as ((target - value)·k)·scale, so that
// the difference does not wait for the scale (a square root in the knee).
double envelopeStep(double value, double target, double k, double scale, double cap)
{
    if (k * scale < cap)
        return ((target - value) * k) * scale;
    return (target - value) * cap;
}

} // namespace

// Feed-forward: the envelopes step by their coefficients alone (cap 1, scale 1).
double Compressor::followCurve(Channel& ch, double target) const
{
    const double k = target < ch.gainDb ? attackCoef : releaseCoef;
    ch.gainDb += (target - ch.gainDb) * std::min(1.0, k);

    double result = ch.gainDb;
    if (current.autoSlowReleaseMs > 0)
    {
        const double k2 = target < ch.slowGainDb ? autoAttackCoef : autoReleaseCoef;
        ch.slowGainDb += (target - ch.slowGainDb) * std::min(1.0, k2);
        result = 0.5 * (ch.gainDb + ch.slowGainDb);
    }
    ch.appliedGainDb = result;
    ch.appliedNepers = result * kNepersPerDb;
    return result;
}

double Compressor::follow(Channel& ch, const Target& to) const
{
    const double target = to.gainDb;
    const double from = ch.gainDb;
    const bool attacking = target < from;
    const double k = attacking ? attackCoef : releaseCoef;
    ch.gainDb += envelopeStep(from, target, k, to.scale, to.cap);

    double result = ch.gainDb;
    if (current.autoSlowReleaseMs > 0)
    {
        const double k2 = target < ch.slowGainDb ? autoAttackCoef : autoReleaseCoef;
        ch.slowGainDb += envelopeStep(ch.slowGainDb, target, k2, to.scale, to.cap);
        result = 0.5 * (ch.gainDb + ch.slowGainDb);
        ch.appliedNepers = result * kNepersPerDb;
    }
    else if (k * to.scale < to.cap)
    {
        // The same step in nepers beside the one in dB, rather than the new
        // gain converted after it: from·(ln10/20) + ((target - from)·k·(ln10/20))·scale.
        const double kNepers = attacking ? attackNepers : releaseNepers;
        ch.appliedNepers = from * kNepersPerDb + ((target - from) * kNepers) * to.scale;
    }
    else
        ch.appliedNepers = result * kNepersPerDb;
    ch.appliedGainDb = result;
    return result;
}

} // namespace yq
