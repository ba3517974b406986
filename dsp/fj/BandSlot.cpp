#include "fj/BandSlot.h"

#include "fj/Design.h"

namespace fj {
namespace {

// Below this a cross-fade counts as finished; guards against the rounding left
// over after subtracting the fade step 0.01 * fs times.
constexpr double kFadeEnd = 1e-9;

constexpr double kLogSnap = 1e-6;    // log frequency and log Q
constexpr double kGainSnapDb = 0.001;

double boundedFreq(double freq)
{
    if (!(freq >= 1.0))
        return 1.0;   // also catches NaN
    return freq > 1e9 ? 1e9 : freq;
}

double boundedQ(int type, double q)
{
    const double hi = (type == kLowShelf || type == kHighShelf) ? 2.0 : 40.0;
    if (!(q >= 0.1))
        return 0.1;
    return q > hi ? hi : q;
}

double glide(double value, double target, double coef, double snapWithin)
{
    const double next = target + (value - target) * coef;
    return std::fabs(next - target) < snapWithin ? target : next;
}

} // namespace

double LogMemo::operator()(double x)
{
    if (x != in) {
        in = x;
        out = std::log(x);
    }
    return out;
}

GlideForm toGlide(const Band& band, LogMemo& freqLog, LogMemo& qLog)
{
    GlideForm form;
    form.logFreq = freqLog(boundedFreq(band.freq));
    form.logQ = qLog(boundedQ(band.type, band.q));
    if (isGainType(band.type) && band.on && std::isfinite(band.gainDb))
        form.gainDb = band.gainDb;
    return form;
}

Band fromGlide(const GlideForm& form, int type, int slope)
{
    Band band;
    band.on = true;
    band.type = type;
    band.freq = std::exp(form.logFreq);
    band.gainDb = form.gainDb;
    band.q = std::exp(form.logQ);
    band.slope = slope;
    return band;
}

void BandSlot::prepare(double rate)
{
    sampleRate = rate;
    fadeStep = 1.0 / (0.01 * sampleRate);
}

void BandSlot::startAt(const Band& band)
{
    const GlideForm form = toGlide(band, freqLog, qLog);
    const bool gainType = isGainType(band.type);
    bandType = band.type;
    slope = gainType ? 0 : band.slope;
    on = gainType ? true : band.on;
    target = value = form;
    zeroStates();
    previous.live = false;
    designed = false;
    fade = 0.0;
}

bool BandSlot::take(const Band& band)
{
    const GlideForm form = toGlide(band, freqLog, qLog);
    const bool gainType = isGainType(band.type);
    const int newSlope = gainType ? 0 : band.slope;
    const bool newOn = gainType ? true : band.on;

    // A switched-off bell or shelf glides to 0 dB and then drops out. (Only
    // when the slot holds a bell or shelf: a pass filter here must go through
    // the structural change below, or it would never switch off.)
    if (gainType && !band.on && isGainType(bandType) && (current.live || value.gainDb != 0.0)) {
        target.gainDb = 0.0;
        return false;
    }

    const bool structureChanged = bandType != band.type || slope != newSlope || on != newOn;
    if (structureChanged && fade > 0.0)
        return false;   // one structural change at a time

    target = form;
    if (!structureChanged)
        return true;

    const bool wasLive = current.live;
    if (wasLive || fade > 0.0 || !gainType) {
        previous = current;
        fade = 1.0;
        value.gainDb = target.gainDb;
    }
    bandType = band.type;
    slope = newSlope;
    on = newOn;
    value.logFreq = target.logFreq;
    value.logQ = target.logQ;
    current.zeroState();
    designed = false;

    if (band.on && (!gainType || value.gainDb != 0.0)) {
        redesign();
    } else if (wasLive) {
        current.live = false;
        current.zeroState();
    }
    return true;
}

bool BandSlot::silent() const { return !on || (isGainType(bandType) && value.gainDb == 0.0); }

void BandSlot::redesign()
{
    current.sections = design(fromGlide(value, bandType, slope), sampleRate);
    current.live = true;
    designed = true;
    designedAt = value;
    ++designCount;
}

bool BandSlot::controlPoint(double coef)
{
    value.logFreq = glide(value.logFreq, target.logFreq, coef, kLogSnap);
    value.logQ = glide(value.logQ, target.logQ, coef, kLogSnap);
    value.gainDb = glide(value.gainDb, target.gainDb, coef, kGainSnapDb);

    if (silent()) {
        // A filter that is not live keeps a zero state, so only the switch
        // off needs clearing.
        if (!current.live)
            return false;
        current.live = false;
        current.zeroState();
        return true;
    }
    if (current.live && designed && value.logFreq == designedAt.logFreq && value.logQ == designedAt.logQ
        && value.gainDb == designedAt.gainDb)
        return false;
    redesign();
    return true;
}

// The values sit on their targets (a glide from the target returns the
// target) and the design, or its being switched off, matches them.
bool BandSlot::settled() const
{
    if (value.logFreq != target.logFreq || value.logQ != target.logQ || value.gainDb != target.gainDb)
        return false;
    if (silent())
        return !current.live;
    return current.live && designed && value.logFreq == designedAt.logFreq && value.logQ == designedAt.logQ
           && value.gainDb == designedAt.gainDb;
}

bool BandSlot::runFading(double* left, double* right, int n)
{
    const bool stereo = right != nullptr;
    bool ended = false;
    for (int j = 0; j < n; ++j) {
        const double xl = left[j];
        const double xr = stereo ? right[j] : 0.0;
        double newL = xl, newR = xr;
        if (current.live) {
            newL = current.tick(0, xl);
            if (stereo)
                newR = current.tick(1, xr);
        }
        if (fade > 0.0) {
            double oldL = xl, oldR = xr;
            if (previous.live) {
                oldL = previous.tick(0, xl);
                if (stereo)
                    oldR = previous.tick(1, xr);
            }
            newL += fade * (oldL - newL);
            newR += fade * (oldR - newR);
            fade -= fadeStep;
            if (fade <= kFadeEnd) {
                fade = 0.0;
                previous.live = false;
                ended = true;
            }
        }
        left[j] = newL;
        if (stereo)
            right[j] = newR;
    }
    return ended;
}

void BandSlot::zeroStates()
{
    current.zeroState();
    previous.zeroState();
}

} // namespace fj
