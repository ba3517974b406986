/*
 * Builds the filter that lets the user hear one EQ band. It reads that band exactly as the EQ
 * curve holds it and maps it to a kind: low-pass, high-pass or band-pass. The pass kinds go
 * through the general designer; band-pass is a cascade of identical sections, and it runs on both
 * channels. ListenFilter glides the frequency, in log2, and the Q toward the aimed shape once per
 * control period, redesigning while either differs. The first aim, or a change of kind, jumps
 * there at once.
 */
#include "ListenFilter.h"

#include "EqCurve.h"
#include "Ramps.h"
#include "fj/Design.h"

#include <algorithm>
#include <cmath>

namespace vaz {
namespace {

constexpr double kGlideSeconds = 0.01;   // the frequency's glide, time constant

int entryOf(ListenTarget t)
{
    switch (t)
    {
        case ListenTarget::hpf: return kHpfEntry;
        case ListenTarget::lpf: return kLpfEntry;
        case ListenTarget::lf: return kLfEntry;
        case ListenTarget::lmf: return kLmfEntry;
        case ListenTarget::hmf: return kHmfEntry;
        case ListenTarget::hf: return kHfEntry;
        // Non-band targets, none and the two detectors, give -1, and listenShape() then returns
        // the default shape.
        default: return -1;
    }
}

// What the listen plays for a band of the EQ: the region it moves, or what it removes.
ListenKind listenKindOf(int bandType)
{
    switch (bandType)
    {
        // A low shelf moves the region below its corner, and a high-pass removes that region, so
        // both are heard through a low-pass. The high side mirrors this.
        case fj::kLowShelf: return ListenKind::lowPass;
        case fj::kHighShelf: return ListenKind::highPass;
        case fj::kHighPass: return ListenKind::lowPass;
        case fj::kLowPass: return ListenKind::highPass;
        default: return ListenKind::bandPass;
    }
}

} // namespace

ListenShape listenShape(ListenTarget t, const fj::Curve& eqCurve)
{
    ListenShape shape;
    const int entry = entryOf(t);
    if (entry < 0)
        return shape;
    // The bands exactly as the EQ runs them: frequencies after ÷3 and ×3 and
    // the Nyquist limit, the bells' Q as the EQ computes it.
    const fj::Band& band = eqCurve.bands[static_cast<size_t>(entry)];
    const bool passFilter = band.type == fj::kHighPass || band.type == fj::kLowPass;
    // Only the pass filters are checked for on here. A switched-off pass filter removes nothing.
    if (passFilter && ! band.on)
        return shape;
    shape.kind = listenKindOf(band.type);
    shape.freq = band.freq;
    // The band-pass Q is capped at kOneOctaveQ. A sharper bell is therefore heard through a band
    // no narrower than that.
    shape.q = shape.kind == ListenKind::bandPass ? std::min(band.q, kOneOctaveQ) : band.q;
    return shape;
}

fj::Sections designListen(const ListenShape& shape, double sampleRate)
{
    if (shape.kind == ListenKind::silence)
        return {};
    if (shape.kind != ListenKind::bandPass)
    {
        fj::Band pass;
        pass.on = true;
        pass.type = shape.kind == ListenKind::lowPass ? fj::kLowPass : fj::kHighPass;
        pass.freq = shape.freq;
        // The listen uses kListenSlope, not the EQ band's own slope.
        pass.slope = kListenSlope;
        return fj::design(pass, sampleRate);
    }
    const fj::Section section = fj::designBandPass(shape.freq, shape.q, sampleRate);
    fj::Sections out;
    static_assert(kListenBellSections <= fj::kMaxSections, "the cascade fits one filter");
    // Identical band-pass sections are cascaded kListenBellSections times to steepen the skirts.
    for (int k = 0; k < kListenBellSections; ++k)
        out.section[static_cast<size_t>(k)] = section;
    out.count = kListenBellSections;
    return out;
}

void ListenFilter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // The 10 ms time constant is taken at the control rate, since the glide steps once per
    // kControlPeriod samples.
    glideCoef = 1.0 - decayCoef(kGlideSeconds, sampleRate / kControlPeriod);
    reset();
}

void ListenFilter::reset()
{
    filter.zeroState();
    landed = false;
}

void ListenFilter::aim(const ListenShape& shape)
{
    target = shape;
    logFreqTarget = std::log2(shape.freq);
    if (! landed || shape.kind != now.kind)
    {
        // A new kind of filter starts from rest at its place.
        if (landed)
            filter.zeroState();
        now = shape;
        logFreq = logFreqTarget;
        landed = true;
        // With the same kind, only the target moves and process() glides toward it.
        redesign();
    }
}

void ListenFilter::redesign()
{
    now.freq = std::exp2(logFreq);
    filter.sections = designListen(now, sampleRate);
}

void ListenFilter::process(double* left, double* right, int n)
{
    if (now.kind == ListenKind::silence)
    {
        std::fill(left, left + n, 0.0);
        std::fill(right, right + n, 0.0);
        return;
    }
    for (int start = 0; start < n; start += kControlPeriod)
    {
        // The filter is redesigned only while the frequency or the Q differs from its target. A
        // short last chunk still advances the glide one full step.
        if (logFreq != logFreqTarget || now.q != target.q)
        {
            smoothToward(logFreq, logFreqTarget, glideCoef);
            smoothToward(now.q, target.q, glideCoef);
            redesign();
        }
        // The last chunk is shortened when n is not a multiple of kControlPeriod.
        filter.runBoth(left + start, right + start, std::min(kControlPeriod, n - start));
    }
}

} // namespace vaz
