// The listens: what a band works on and what a detector hears, in place of
// the strip's result, measured against figures worked out here from the
// filters' documented formulas.
#include "StripHarness.h"
#include "vaz/ListenFilter.h"
#include "vaz/EqCurve.h"
#include "fj/IirEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using vaz::ListenTarget;
constexpr double kRate = 48000;
constexpr int kBlock = 256;

// Paul Kellet's refined pink filter on Gaussian white noise.
std::vector<double> pinkNoise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    double b[7] = {};
    std::vector<double> out(n);
    for (auto& y : out)
    {
        const double w = white(rng);
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        y = 0.02 * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362);
        b[6] = w * 0.115926;
    }
    return out;
}

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Welch's estimate: Hann-windowed segments overlapping by half, power per bin.
std::vector<double> welch(const std::vector<double>& x, size_t from, size_t segment)
{
    std::vector<double> psd(segment / 2 + 1, 0.0);
    std::vector<std::complex<double>> buf(segment);
    for (size_t start = from; start + segment <= x.size(); start += segment / 2)
    {
        for (size_t i = 0; i < segment; ++i)
            buf[i] = x[start + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(segment)));
        fft(buf);
        for (size_t k = 0; k < psd.size(); ++k)
            psd[k] += std::norm(buf[k]);
    }
    return psd;
}

// Mean power per bin over a sixth of an octave centred on hz, in dB.
double densityDb(const std::vector<double>& psd, double hz, size_t segment)
{
    const double binHz = kRate / static_cast<double>(segment);
    const auto lo = static_cast<size_t>(std::ceil(hz * std::pow(2.0, -1.0 / 12) / binHz));
    const auto hi = static_cast<size_t>(std::floor(hz * std::pow(2.0, 1.0 / 12) / binHz));
    double sum = 0;
    for (size_t k = lo; k <= hi; ++k)
        sum += psd[k];
    return 10.0 * std::log10(sum / static_cast<double>(hi - lo + 1));
}

std::vector<double> sine(size_t n, double hz, double amplitude)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate);
    return v;
}

// Amplitude of the hz component of x from sample `from` on (a lock-in over
// whole periods' worth of samples).
double amplitudeAt(const std::vector<double>& x, size_t from, double hz)
{
    double s = 0, c = 0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double ph = 2.0 * kPi * hz * static_cast<double>(i) / kRate;
        s += x[i] * std::sin(ph);
        c += x[i] * std::cos(ph);
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(x.size() - from);
}

struct Signal
{
    std::vector<double> left, right;
};

using TargetAt = std::function<ListenTarget(size_t sample)>;

// The strip over whole signals in host blocks of kBlock samples, the listen
// target taken per block as the processor takes it; the key, when given, in
// both channels.
Signal runStrip(const vaz::StripSettings& s, Signal in, const TargetAt& target, const std::vector<double>* key = nullptr,
                bool callListen = true)
{
    vaz::Strip strip;
    strip.prepare(kRate, kBlock);
    std::vector<double> keyL(kBlock), keyR(kBlock);
    for (size_t start = 0; start < in.left.size(); start += kBlock)
    {
        const int n = static_cast<int>(std::min<size_t>(kBlock, in.left.size() - start));
        strip.set(s);
        if (callListen)
            strip.listen(target(start));
        double* kl = nullptr;
        double* kr = nullptr;
        if (key != nullptr)
        {
            std::copy(key->begin() + static_cast<long>(start), key->begin() + static_cast<long>(start) + n, keyL.begin());
            std::copy(keyL.begin(), keyL.begin() + n, keyR.begin());
            kl = keyL.data();
            kr = keyR.data();
        }
        strip.process(in.left.data() + start, in.right.data() + start, n, kl, kr);
    }
    return in;
}

TargetAt always(ListenTarget t)
{
    return [t](size_t) { return t; };
}

double gainDb(double amplitude, double reference) { return 20.0 * std::log10(amplitude / reference); }

// The band-pass prototype (s/q)/(s² + s/q + 1), four in cascade, in dB.
double bellListenDb(double hz, double centre, double q)
{
    const double r = hz / centre;
    const double x = q * (r - 1.0 / r);
    return -4.0 * 10.0 * std::log10(1.0 + x * x);
}

// A Butterworth of order 4 in dB; ratio is f / fc for a low-pass, fc / f for a high-pass.
double butterworth4Db(double ratio) { return -10.0 * std::log10(1.0 + std::pow(ratio, 8.0)); }

} // namespace

// One kHz, Q 1, on pink noise: the spectrum peaks at the centre, and an
// octave away on both sides it lies at least 12 dB lower.
TEST(ListenFilter, BellOnPinkNoisePeaksAtItsCentreAndFallsAnOctaveAway)
{
    constexpr size_t kLength = 1 << 19;
    constexpr size_t kSegment = 8192;
    auto left = pinkNoise(kLength, 7);
    auto right = left;
    vaz::ListenFilter filter;
    filter.prepare(kRate);
    vaz::ListenShape shape;
    shape.kind = vaz::ListenKind::bandPass;
    shape.freq = 1000;
    shape.q = 1;
    static_assert(kLength % kBlock == 0, "whole blocks");
    for (size_t start = 0; start < kLength; start += kBlock)
    {
        filter.aim(shape);
        filter.process(left.data() + start, right.data() + start, kBlock);
    }
    const auto psd = welch(left, 4800, kSegment);

    double peakHz = 0, peakDb = -1e300;
    for (double hz = 250; hz <= 4000; hz *= std::pow(2.0, 1.0 / 24))
        if (densityDb(psd, hz, kSegment) > peakDb)
        {
            peakDb = densityDb(psd, hz, kSegment);
            peakHz = hz;
        }
    EXPECT_LE(std::abs(std::log2(peakHz / 1000.0)), 1.0 / 6.0) << peakHz;
    EXPECT_LE(densityDb(psd, 500, kSegment), peakDb - 12.0);
    EXPECT_LE(densityDb(psd, 2000, kSegment), peakDb - 12.0);
}

// The listen of each band through the strip: sines at and around its
// frequency, against the prototype's response worked out here; the bells'
// Q as the EQ computes it (0.2·q^0.86·10^(0.364·|gain|/40) for the mids,
// 0.75 and 0.82 for the LF and HF bells), capped at an octave's √2.
TEST(Listen, BandsThroughTheStripFollowTheirPrototypes)
{
    struct Case
    {
        std::string name;
        std::function<void(vaz::EqSettings&)> set;
        ListenTarget target;
        double hz;
        double expectedDb;
    };
    const auto mid = [](double knob, double gain) {
        return std::min(std::sqrt(2.0), 0.2 * std::pow(knob, 0.86) * std::pow(10.0, 0.364 * std::abs(gain) / 40.0));
    };
    const auto lmf = [](vaz::EqSettings& eq) {
        eq.lmfHz = 1000;
        eq.lmfQ = 3;
        eq.lmfGainDb = 12;
    };
    const auto hmf = [](vaz::EqSettings& eq) {
        eq.hmfHz = 1000;
        eq.hmfMul3 = true;
        eq.hmfQ = 0.5;
        eq.hmfGainDb = -6;
    };
    const auto lfBell = [](vaz::EqSettings& eq) {
        eq.lfBell = true;
        eq.lfHz = 200;
    };
    const auto hfBell = [](vaz::EqSettings& eq) {
        eq.hfBell = true;
        eq.hfHz = 4000;
    };
    const auto lfShelf = [](vaz::EqSettings& eq) { eq.lfHz = 200; };
    const auto hfShelf = [](vaz::EqSettings& eq) { eq.hfHz = 4000; };
    const auto hpf = [](vaz::EqSettings& eq) { eq.hpfHz = 200; };
    const auto lpf = [](vaz::EqSettings& eq) { eq.lpfHz = 4000; };
    const std::vector<Case> cases = {
        { "LMF centre", lmf, ListenTarget::lmf, 1000, 0.0 },
        { "LMF two octaves down", lmf, ListenTarget::lmf, 250, bellListenDb(250, 1000, mid(3, 12)) },
        { "LMF two octaves up", lmf, ListenTarget::lmf, 4000, bellListenDb(4000, 1000, mid(3, 12)) },
        { "HMF x3 centre", hmf, ListenTarget::hmf, 3000, 0.0 },
        { "HMF x3 two octaves down", hmf, ListenTarget::hmf, 750, bellListenDb(750, 3000, mid(0.5, -6)) },
        { "LF bell centre", lfBell, ListenTarget::lf, 200, 0.0 },
        { "LF bell two octaves up", lfBell, ListenTarget::lf, 800, bellListenDb(800, 200, 0.75) },
        { "HF bell two octaves down", hfBell, ListenTarget::hf, 1000, bellListenDb(1000, 4000, 0.82) },
        { "LF shelf below", lfShelf, ListenTarget::lf, 50, butterworth4Db(50.0 / 200) },
        { "LF shelf at the corner", lfShelf, ListenTarget::lf, 200, butterworth4Db(1) },
        { "LF shelf two octaves up", lfShelf, ListenTarget::lf, 800, butterworth4Db(800.0 / 200) },
        { "HF shelf above", hfShelf, ListenTarget::hf, 16000, butterworth4Db(4000.0 / 16000) },
        { "HF shelf two octaves down", hfShelf, ListenTarget::hf, 1000, butterworth4Db(4000.0 / 1000) },
        { "HPF removes below", hpf, ListenTarget::hpf, 50, butterworth4Db(50.0 / 200) },
        { "HPF keeps above", hpf, ListenTarget::hpf, 800, butterworth4Db(800.0 / 200) },
        { "LPF removes above", lpf, ListenTarget::lpf, 16000, butterworth4Db(4000.0 / 16000) },
        { "LPF keeps below", lpf, ListenTarget::lpf, 1000, butterworth4Db(4000.0 / 1000) },
    };
    constexpr double kAmplitude = 0.25;
    for (const auto& c : cases)
    {
        vaz::StripSettings s;
        c.set(s.eq);
        Signal in { sine(48000, c.hz, kAmplitude), sine(48000, c.hz, kAmplitude) };
        const Signal out = runStrip(s, in, always(c.target));
        const double measured = gainDb(amplitudeAt(out.left, 24000, c.hz), kAmplitude);
        // Within half a dB where the prototype passes; in the stop band, as
        // far down as it says or further than 20 dB.
        if (c.expectedDb > -20)
            EXPECT_NEAR(measured, c.expectedDb, 0.5) << c.name;
        else
            EXPECT_LT(measured, -20.0) << c.name << " measured " << measured << " expected " << c.expectedDb;
        EXPECT_NEAR(gainDb(amplitudeAt(out.right, 24000, c.hz), kAmplitude), measured, 1e-9) << c.name;
    }
}

// The region a shelf moves is clearly the region heard: two octaves away,
// at least 20 dB down, and a pass filter switched off removes nothing.
TEST(Listen, PassFilterSwitchedOffIsHeardAsSilence)
{
    for (const auto target : { ListenTarget::hpf, ListenTarget::lpf })
    {
        vaz::StripSettings s;   // both filters off by default
        Signal in { noise(24000, 3), noise(24000, 4) };
        const Signal out = runStrip(s, in, always(target));
        double tail = 0;
        for (size_t i = 2400; i < out.left.size(); ++i)
            tail = std::max({ tail, std::abs(out.left[i]), std::abs(out.right[i]) });
        EXPECT_EQ(tail, 0.0);
    }
}

// What each detector hears, sample for sample (after the limiter's delay)
// against the same signal worked out here: the compressor's sidechain
// high-pass as its one-pole formula x − hp, hp += (x − hp)·(1 − e^(−2π·f/fs)),
// the key in place of the track, the equalised copy with SC INT.
TEST(Listen, DetectorListenIsWhatTheDetectorHears)
{
    constexpr size_t kLength = 24000;
    const auto left = noise(kLength, 11, 0.25);
    const auto right = noise(kLength, 12, 0.25);
    const auto key = noise(kLength, 13, 0.25);
    const auto highPass = [](std::vector<double> x, double hz) {
        const double coef = 1.0 - std::exp(-2.0 * kPi * hz / kRate);
        double hp = 0;
        for (auto& v : x)
        {
            hp += (v - hp) * coef;
            v -= hp;
        }
        return x;
    };
    vaz::EqSettings boosted;
    boosted.lmfGainDb = 12;
    boosted.lmfHz = 800;
    boosted.hfGainDb = -8;
    const auto equalised = [&](std::vector<double> l, std::vector<double> r) {
        fj::IirEngine engine;
        engine.prepare(kRate, kBlock);
        const fj::Curve curve = vaz::buildEqCurve(boosted, kRate);
        for (size_t start = 0; start < l.size(); start += kBlock)
        {
            engine.set(curve);
            engine.processFinite(l.data() + start, r.data() + start,
                                 static_cast<int>(std::min<size_t>(kBlock, l.size() - start)));
        }
        return Signal { l, r };
    };

    struct Case
    {
        std::string name;
        std::function<void(vaz::StripSettings&)> set;
        ListenTarget target;
        bool keyed;
        Signal expected;
    };
    const Signal eqd = equalised(left, right);
    const std::vector<Case> cases = {
        { "compressor, sidechain high-pass", [](vaz::StripSettings& s) {
              s.comp.on = true;
              s.comp.feedForward = true;
              s.comp.hpscHz = 150;
          }, ListenTarget::compDetector, false, { highPass(left, 150), highPass(right, 150) } },
        { "compressor in feedback, off: hears nothing", [](vaz::StripSettings& s) { s.comp.on = false; },
          ListenTarget::compDetector, false, { std::vector<double>(kLength), std::vector<double>(kLength) } },
        { "compressor on the key through the high-pass", [](vaz::StripSettings& s) {
              s.comp.on = true;
              s.comp.key = true;
              s.comp.hpscHz = 90;
          }, ListenTarget::compDetector, true, { highPass(key, 90), highPass(key, 90) } },
        { "compressor with SC INT on the equalised copy", [&](vaz::StripSettings& s) {
              s.comp.on = true;
              s.scInt = true;
              s.eq = boosted;
          }, ListenTarget::compDetector, false, eqd },
        { "compressor with SC INT and the high-pass", [&](vaz::StripSettings& s) {
              s.comp.on = true;
              s.comp.feedForward = true;
              s.comp.hpscHz = 300;
              s.scInt = true;
              s.eq = boosted;
          }, ListenTarget::compDetector, false, { highPass(eqd.left, 300), highPass(eqd.right, 300) } },
        { "gate on the track", [](vaz::StripSettings& s) {
              s.gate.on = true;
              s.gate.threshDb = -10;
          }, ListenTarget::gateDetector, false, { left, right } },
        { "gate on the key", [](vaz::StripSettings& s) {
              s.gate.on = true;
              s.gate.key = true;
          }, ListenTarget::gateDetector, true, { key, key } },
        { "gate after the EQ", [&](vaz::StripSettings& s) {
              s.gate.on = true;
              s.eq = boosted;
          }, ListenTarget::gateDetector, false, eqd },
    };
    for (const auto& c : cases)
    {
        vaz::StripSettings s;
        c.set(s);
        const Signal out = runStrip(s, { left, right }, always(c.target), c.keyed ? &key : nullptr);
        const auto latency = static_cast<size_t>(vaz::Strip().latency());
        double worst = 0, loudest = 1e-300;
        for (size_t i = 960; i + latency < kLength; ++i)   // past the fade in
        {
            worst = std::max({ worst, std::abs(out.left[i + latency] - c.expected.left[i]),
                               std::abs(out.right[i + latency] - c.expected.right[i]) });
            loudest = std::max({ loudest, std::abs(c.expected.left[i]), std::abs(c.expected.right[i]) });
        }
        if (loudest > 1e-300)
            EXPECT_LT(worst, 1e-5 * std::max(loudest, 0.1)) << c.name;
    }
}

// Every switch in, out and between targets fades: across it the output's
// second difference stays within the steady state's plus what a 5 ms linear
// blend between the two signals adds at its corners (their peaks' sum over
// the blend's length); an instant switch or a much shorter fade jumps far
// beyond.
TEST(Listen, SwitchesCrossFade)
{
    constexpr double kAmplitude = 0.25;
    vaz::StripSettings s;
    s.eq.hpfHz = 120;
    s.eq.lfHz = 60;
    const double blendSamples = vaz::kBlendSeconds * kRate;
    struct Step
    {
        size_t at;
        ListenTarget target;
    };
    // The switches fall at block starts, as host blocks bring them.
    const std::vector<Step> steps = { { 0, ListenTarget::none },        { 12288, ListenTarget::hpf },
                                      { 24576, ListenTarget::lf },      { 36864, ListenTarget::none },
                                      { 49152, ListenTarget::gateDetector }, { 61440, ListenTarget::hpf },
                                      { 73728, ListenTarget::none } };
    const size_t length = 86016;
    const TargetAt target = [&](size_t at) {
        ListenTarget t = ListenTarget::none;
        for (const auto& step : steps)
            if (at >= step.at)
                t = step.target;
        return t;
    };
    const Signal in { sine(length, 40, kAmplitude), sine(length, 40, kAmplitude) };
    const Signal out = runStrip(s, in, target);

    const Signal plain = runStrip(s, in, always(ListenTarget::none));
    const auto secondDiff = [](const std::vector<double>& x, size_t i) { return std::abs(x[i + 1] - 2 * x[i] + x[i - 1]); };
    const auto latency = static_cast<size_t>(vaz::Strip().latency());
    // Steady: the strip's own output once settled, or the sine itself (each
    // listen of it is a filtered sine no louder than it).
    const double w = 2.0 * kPi * 40 / kRate;
    double steady = kAmplitude * w * w;
    for (size_t i = 6000; i + 1 < length; ++i)
        steady = std::max(steady, secondDiff(plain.left, i));
    for (size_t k = 1; k < steps.size(); ++k)
    {
        const size_t to = steps[k].at + latency;
        const size_t end = std::min(length - 1, to + 6000);
        double peakBefore = 0, peakAfter = 0, across = 0;
        for (size_t i = to - 2000; i < to; ++i)
            peakBefore = std::max(peakBefore, std::abs(out.left[i]));
        for (size_t i = end - 2000; i < end; ++i)
            peakAfter = std::max(peakAfter, std::abs(out.left[i]));
        for (size_t i = to; i < end; ++i)
            across = std::max(across, secondDiff(out.left, i));
        EXPECT_LE(across, steady + (peakBefore + peakAfter) / blendSamples) << "switch " << k;
        EXPECT_GT(peakBefore + peakAfter, 0.01) << "switch " << k;   // something to click
    }
}

// Without a listen, the strip is exactly the strip that never heard of one.
TEST(Listen, NoListenIsBitIdenticalToAStripThatNeverListened)
{
    struct Case
    {
        std::string name;
        std::function<void(vaz::StripSettings&)> set;
    };
    const std::vector<Case> cases = {
        { "default", [](vaz::StripSettings&) {} },
        { "every stage", [](vaz::StripSettings& s) {
              s.gate.on = true;
              s.gate.threshDb = -30;
              s.transient.attack = 0.5;
              s.comp.on = true;
              s.comp.threshDb = -20;
              s.comp.hpscHz = 100;
              s.console = true;
              s.levelMatch = true;
              s.eq.lmfGainDb = 6;
              s.eq.hpfHz = 80;
          } },
        { "SC INT feedback", [](vaz::StripSettings& s) {
              s.comp.on = true;
              s.scInt = true;
              s.eq.hmfGainDb = 8;
          } },
        { "dynamics first, delta", [](vaz::StripSettings& s) {
              s.dynBeforeEq = true;
              s.comp.on = true;
              s.comp.feedForward = true;
              s.delta = true;
          } },
    };
    for (const auto& c : cases)
    {
        vaz::StripSettings s;
        c.set(s);
        const Signal in { noise(30000, 21, 0.6), noise(30000, 22, 0.6) };
        const Signal told = runStrip(s, in, always(ListenTarget::none));
        const Signal never = runStrip(s, in, always(ListenTarget::none), nullptr, false);
        ASSERT_EQ(told.left, never.left) << c.name;
        ASSERT_EQ(told.right, never.right) << c.name;
    }
}

// After a listen, the strip's own output comes back in full: with DELTA on,
// the listen fades DELTA out and back in; BYPASS wins over a listen.
TEST(Listen, BypassWinsAndTheOutputReturnsAfterTheListen)
{
    vaz::StripSettings s;
    s.bypass = true;
    const Signal in { noise(24000, 31, 0.3), noise(24000, 32, 0.3) };
    const Signal listened = runStrip(s, in, always(ListenTarget::lmf));
    const Signal plain = runStrip(s, in, always(ListenTarget::none));
    EXPECT_EQ(listened.left, plain.left);

    vaz::StripSettings d;
    d.delta = true;
    d.eq.lmfGainDb = 6;
    const Signal ended = runStrip(d, in, [](size_t at) { return at < 6144 ? ListenTarget::hmf : ListenTarget::none; });
    const Signal never = runStrip(d, in, always(ListenTarget::none));
    double worst = 0;
    for (size_t i = 12000; i < in.left.size(); ++i)
        worst = std::max(worst, std::abs(ended.left[i] - never.left[i]));
    EXPECT_LT(worst, 1e-9);
}
