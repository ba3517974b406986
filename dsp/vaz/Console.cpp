#include "Console.h"

#include "Decibels.h"
#include "Ramps.h"

#include <cassert>
#include <cmath>

namespace vaz {
namespace {

constexpr double kLn2 = 0.69314718055994530942;
constexpr double kSeriesBelow = 0.1;     // |s·x| under which the series is used
constexpr double kSmallestStep = 1e-6;   // steps up to this take the midpoint

typedef double Pair __attribute__((vector_size(16)));

// ln(cosh v) - v²/2 for small v from v²: -v⁴/12 + v⁶/45, products only (a
// division costs several times a product, and this runs twice a sample).
template <typename T>
T smallResidual(T v2)
{
    return (v2 * v2) * (v2 * (1.0 / 45.0) - 1.0 / 12.0);
}

// The antiderivative's scale 1/s², taken once and multiplied by.
double inverseSquare(double shape) { return 1.0 / (shape * shape); }

// ln(cosh v) = |v| + ln(1 + e^(-2|v|)) - ln 2, exact for any |v| without
// overflow; a = |v| and l = ln(1 + e^(-2a)), the residual's antiderivative
// from them.
template <typename T>
T largeResidual(T x, T a, T l, double shape)
{
    return (a + l - kLn2) / (shape * shape) - x * x / 2.0;
}

// The residual where a step is too small for the difference quotient, which
// loses its precision there: its limit, the residual at the midpoint.
double residualAtMidpoint(double x, double previous, double shape)
{
    const double mid = (x + previous) / 2.0;
    return saturate(mid, shape) - mid;
}

} // namespace

double saturate(double x, double shape) { return std::tanh(shape * x) / shape; }

double residualAntiderivative(double x, double shape)
{
    const double v = shape * x;
    const double a = std::abs(v);
    // ln(cosh v) = v²/2 - v⁴/12 + v⁶/45 - ...; the v²/2 cancels against x²/2.
    if (a < kSeriesBelow)
        return smallResidual(v * v) * inverseSquare(shape);
    return largeResidual(x, a, std::log1p(std::exp(-2.0 * a)), shape);
}

double compensation(double shape)
{
    const double q = shape / 8.0;
    return q / std::tanh(q);
}

double AdaaMemory::process(double x, double shape)
{
    const double f = residualAntiderivative(x, shape);
    double residual;
    if (! hasPrevious)
        residual = saturate(x, shape) - x;
    else
    {
        if (previousShape != shape)
            previousF = residualAntiderivative(previous, shape);
        const double step = x - previous;
        residual = std::abs(step) > kSmallestStep ? (f - previousF) / step : residualAtMidpoint(x, previous, shape);
    }
    previous = x;
    previousF = f;
    previousShape = shape;
    hasPrevious = true;
    return x + residual;
}

namespace {

bool primed(const AdaaMemory& m, double shape) { return m.hasPrevious && m.previousShape == shape; }

// residualAntiderivative() of both channels, side by side where both take the
// same branch (the series, or the logarithm with its division in two lanes).
Pair antiderivativePair(Pair x, double shape, double shapeInverseSquare)
{
    const Pair v = shape * x;
    const Pair a = { std::abs(v[0]), std::abs(v[1]) };
    const bool small0 = a[0] < kSeriesBelow, small1 = a[1] < kSeriesBelow;
    if (small0 && small1)
        return smallResidual(v * v) * shapeInverseSquare;
    if (small0 || small1)
        return Pair { residualAntiderivative(x[0], shape), residualAntiderivative(x[1], shape) };
    const Pair l = { std::log1p(std::exp(-2.0 * a[0])), std::log1p(std::exp(-2.0 * a[1])) };
    return largeResidual(x, a, l, shape);
}

// One stage's memories of both channels stepped at once, each lane computing
// what AdaaMemory::process() computes (the divisions side by side). A first
// step, a new shape or a step too small for the quotient goes through
// AdaaMemory::process() itself.
Pair processPair(AdaaMemory& a, AdaaMemory& b, Pair x, double shape, double shapeInverseSquare)
{
    if (! primed(a, shape) || ! primed(b, shape))
        return Pair { a.process(x[0], shape), b.process(x[1], shape) };
    const Pair step = x - Pair { a.previous, b.previous };
    if (! (std::abs(step[0]) > kSmallestStep && std::abs(step[1]) > kSmallestStep))
        return Pair { a.process(x[0], shape), b.process(x[1], shape) };

    const Pair f = antiderivativePair(x, shape, shapeInverseSquare);
    const Pair residual = (f - Pair { a.previousF, b.previousF }) / step;
    a.previous = x[0];
    b.previous = x[1];
    a.previousF = f[0];
    b.previousF = f[1];
    return x + residual;
}

// A primed stage of both channels over a block, as AdaaMemory::process()
// steps each sample by sample (the divisions side by side): in[i] holds both
// channels' inputs, f[i] their antiderivatives; out(i, y) takes each sample's
// saturated pair.
template <typename Out>
void differenceQuotients(AdaaMemory& mL, AdaaMemory& mR, const Pair* in, const Pair* f, int n, double shape, Out out)
{
    Pair previous = { mL.previous, mR.previous }, previousF = { mL.previousF, mR.previousF };
    for (int i = 0; i < n; ++i)
    {
        const Pair x = in[i], fx = f[i];
        const Pair step = x - previous;
        Pair residual;
        if (std::abs(step[0]) > kSmallestStep && std::abs(step[1]) > kSmallestStep)
            residual = (fx - previousF) / step;
        else
            for (int c = 0; c < 2; ++c)
                residual[c] = std::abs(step[c]) > kSmallestStep ? (fx[c] - previousF[c]) / step[c]
                                                                 : residualAtMidpoint(x[c], previous[c], shape);
        out(i, x + residual);
        previous = x;
        previousF = fx;
    }
    mL.previous = previous[0];
    mR.previous = previous[1];
    mL.previousF = previousF[0];
    mR.previousF = previousF[1];
}

} // namespace

void Console::prepare(double sampleRate, int newMaxBlock)
{
    maxBlock = newMaxBlock;
    pairs.assign(4 * static_cast<size_t>(newMaxBlock), 0.0);   // new[] aligns to 16 bytes, a pair
    rampStep = blendStep(sampleRate);
    smoothCoef = smoothingCoef(sampleRate);
    busComp = compensation(kBusShape);
    busInverseSquare = inverseSquare(kBusShape);
    reset();
}

void Console::set(bool on, double driveDb)
{
    target = on;
    driveTargetDb = driveDb;
    if (starting)
    {
        onBlend = target ? 1.0 : 0.0;
        driveSmoothedDb = driveTargetDb;
    }
    starting = false;
}

void Console::reset()
{
    clearMemories();
    shapeDriveDb = -1.0e300;
    onBlend = target ? 1.0 : 0.0;
    driveSmoothedDb = driveTargetDb;
    starting = true;
}

void Console::clearMemories()
{
    for (auto* m : { &channelL, &channelR, &busL, &busR })
        *m = AdaaMemory {};
}

void Console::updateChannelShape()
{
    shape = kChannelBase * dbToGain(driveSmoothedDb);
    channelComp = compensation(shape);
    channelInverseSquare = inverseSquare(shape);
    shapeDriveDb = driveSmoothedDb;
}

// The memories' steps in line (flatten): calls per sample cost more than the
// arithmetic around them.
[[gnu::flatten]] void Console::process(double* left, double* right, const double* fader, int n)
{
    assert(n <= maxBlock);
    if (! target && onBlend == 0.0)
    {
        // Off: only the fader, and the drive keeps gliding.
        if (driveSmoothedDb != driveTargetDb)
            for (int i = 0; i < n; ++i)
                smoothToward(driveSmoothedDb, driveTargetDb, smoothCoef);
        if (fader == nullptr)
            return;
        for (int i = 0; i < n; ++i)
        {
            left[i] *= fader[i];
            right[i] *= fader[i];
        }
        return;
    }

    if (steady())
    {
        processSteady(left, right, fader, n);
        return;
    }

    const double blendTarget = target ? 1.0 : 0.0;
    for (int i = 0; i < n; ++i)
    {
        smoothToward(driveSmoothedDb, driveTargetDb, smoothCoef);
        if (target && onBlend == 0.0)
            clearMemories();
        rampToward(onBlend, blendTarget, rampStep);

        const double xL = left[i], xR = right[i];
        const double g = fader != nullptr ? fader[i] : 1.0;
        if (onBlend > 0.0)
        {
            if (driveSmoothedDb != shapeDriveDb)
                updateChannelShape();
            const Pair channel = processPair(channelL, channelR, Pair { xL, xR }, shape, channelInverseSquare);
            const double yL = xL + onBlend * (channelComp * channel[0] - xL);
            const double yR = xR + onBlend * (channelComp * channel[1] - xR);
            const double zL = yL * g, zR = yR * g;
            const Pair bus = processPair(busL, busR, Pair { zL, zR }, kBusShape, busInverseSquare);
            left[i] = zL + onBlend * (busComp * bus[0] - zL);
            right[i] = zR + onBlend * (busComp * bus[1] - zR);
        }
        else
        {
            left[i] = xL * g;
            right[i] = xR * g;
        }
    }
}

// On, fully blended in, the drive settled and every memory primed for its
// stage's shape: nothing changes from sample to sample but the audio, and
// each stage runs over the whole block a sweep at a time (the antiderivatives,
// then the difference quotients), which the processor overlaps far better
// than one sample's chain of calls and divisions after another. Each sample
// gets the arithmetic of the per-sample loop above, to the bit.
bool Console::steady() const
{
    return target && onBlend == 1.0 && driveSmoothedDb == driveTargetDb && shapeDriveDb == driveSmoothedDb
           && primed(channelL, shape) && primed(channelR, shape) && primed(busL, kBusShape)
           && primed(busR, kBusShape);
}

void Console::processSteady(double* left, double* right, const double* fader, int n)
{
    // Both channels in the lanes of one pair: the stage's inputs, then their
    // antiderivatives.
    Pair* in = reinterpret_cast<Pair*>(pairs.data());
    Pair* f = in + maxBlock;
    const double blend = onBlend;
    const auto stage = [&](AdaaMemory& mL, AdaaMemory& mR, double stageShape, double shapeInverseSquare, auto out) {
        for (int i = 0; i < n; ++i)
        {
            in[i] = Pair { left[i], right[i] };
            f[i] = antiderivativePair(in[i], stageShape, shapeInverseSquare);
        }
        differenceQuotients(mL, mR, in, f, n, stageShape, out);
    };

    // The channel stage, level-compensated, then the fader: left and right
    // become the bus stage's inputs.
    stage(channelL, channelR, shape, channelInverseSquare, [&](int i, Pair saturated) {
        const Pair x = in[i];
        const Pair y = x + blend * (channelComp * saturated - x);
        const Pair z = y * (fader != nullptr ? fader[i] : 1.0);
        left[i] = z[0];
        right[i] = z[1];
    });
    stage(busL, busR, kBusShape, busInverseSquare, [&](int i, Pair saturated) {
        const Pair z = in[i];
        const Pair out = z + blend * (busComp * saturated - z);
        left[i] = out[0];
        right[i] = out[1];
    });
}

} // namespace vaz
