/*
 * Turns the strip's EQ settings into a fixed table of filter bands: high- and low-pass filters, LF
 * and HF ends that are each a shelf or a bell, two bells whose Q follows their gain, and a
 * companion bell tied to the HF band. HF and HMF frequencies are capped at 0.45·fs. With the EQ
 * off, every band keeps its values but is switched off.
 */
#include "EqCurve.h"

#include <algorithm>
#include <cmath>

namespace vaz {
namespace {

static_assert(kEqEntries == fj::kMaxBands, "the engine runs exactly the strip's bands");

using fj::kBell;
using fj::kHighPass;
using fj::kHighShelf;
using fj::kLowPass;
using fj::kLowShelf;

constexpr double kLfBellQ = 0.75, kLfShelfQ = 0.528;
constexpr double kHfBellQ = 0.82, kHfShelfQ = 0.513;
constexpr double kCompanionRatio = 0.386;   // companion bell sits below the HF corner
constexpr double kCompanionGain = -0.231;   // opposite sign, 23.1 % of the shelf gain
constexpr double kCompanionQ = 0.65;
constexpr double kNyquistLimit = 0.45;      // bands are kept below 0.45 · fs
constexpr double kFilterOffHz = 1000;       // frequency a switched-off pass filter is parked at

fj::Band band(bool on, int type, double freq, double gainDb, double q, int slope = 24)
{
    fj::Band b;
    b.on = on;
    b.type = type;
    b.freq = freq;
    b.gainDb = gainDb;
    b.q = q;
    b.slope = slope;
    return b;
}

} // namespace

// The bell narrows as |gain| grows. At knob Q 1 and 0 dB the result is 0.2, and each 40 dB
// multiplies it by 10^0.364. For example, 12 dB gives 0.2·10^0.1092 ≈ 0.257.
double proportionalQ(double knobQ, double gainDb)
{
    return 0.2 * std::pow(knobQ, 0.86) * std::pow(10.0, 0.364 * std::abs(gainDb) / 40.0);
}

fj::Curve buildEqCurve(const EqSettings& eq, double sampleRate)
{
    const double nyq45 = kNyquistLimit * sampleRate;
    const double hf = std::min(nyq45, eq.hfHz);
    const double lmfHz = eq.lmfDiv3 ? eq.lmfHz / 3.0 : eq.lmfHz;
    // LMF is divided by 3 and HMF multiplied by 3, and only HMF is then capped. At 48 kHz, a 10
    // kHz HMF ×3 becomes 21.6 kHz.
    const double hmfHz = std::min(nyq45, eq.hmfMul3 ? eq.hmfHz * 3.0 : eq.hmfHz);

    fj::Curve curve;
    auto& bands = curve.bands;
    // A pass filter is off when its frequency is 0 or below. It is then parked at kFilterOffHz
    // rather than at that value.
    bands[kHpfEntry] = band(eq.hpfHz > 0, kHighPass, eq.hpfHz > 0 ? eq.hpfHz : kFilterOffHz, 0, 1, kHpfSlope);
    bands[kLpfEntry] = band(eq.lpfHz > 0, kLowPass, eq.lpfHz > 0 ? eq.lpfHz : kFilterOffHz, 0, 1, kLpfSlope);
    bands[kLfEntry] = band(true, eq.lfBell ? kBell : kLowShelf, eq.lfHz, eq.lfGainDb,
                           eq.lfBell ? kLfBellQ : kLfShelfQ);
    bands[kLmfEntry] = band(true, kBell, lmfHz, eq.lmfGainDb, proportionalQ(eq.lmfQ, eq.lmfGainDb));
    bands[kHmfEntry] = band(true, kBell, hmfHz, eq.hmfGainDb, proportionalQ(eq.hmfQ, eq.hmfGainDb));
    bands[kHfEntry] = band(true, eq.hfBell ? kBell : kHighShelf, hf, eq.hfGainDb,
                           eq.hfBell ? kHfBellQ : kHfShelfQ);
    // The companion bell works only with the HF shelf and has the opposite sign. A +10 dB shelf
    // gets a -2.31 dB bell at 0.386·hf. With the HF bell chosen, its gain is 0.
    bands[kHfCompanionEntry] = band(true, kBell, kCompanionRatio * hf,
                                    eq.hfBell ? 0.0 : kCompanionGain * eq.hfGainDb, kCompanionQ);

    // Only the on flags are cleared, so the curve keeps every band's frequency, gain and Q.
    if (! eq.on)
        for (auto& b : bands)
            b.on = false;

    return curve;
}

} // namespace vaz
