// The strip's output stage against a plain, sample-by-sample rendering of the
// same formulas: fader and order fade, console with antiderivative
// anti-aliasing, level match. The strip runs its stages block by block with
// hoisted constants; the two must agree to rounding.
#include "StripHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kRate = 48000;

struct Memory { double x = 0, f = 0, s = 0; bool has = false; };

double antiderivative(double x, double s)
{
    const double v = s * x;
    if (std::abs(v) < 0.1)
        return (-std::pow(v, 4) / 12 + std::pow(v, 6) / 45) / (s * s);
    return (std::abs(v) + std::log1p(std::exp(-2 * std::abs(v))) - std::log(2.0)) / (s * s) - x * x / 2;
}

double adaa(Memory& m, double x, double s)
{
    double r;
    if (! m.has)
        r = std::tanh(s * x) / s - x;
    else
    {
        if (m.s != s)
            m.f = antiderivative(m.x, s);
        const double d = x - m.x;
        r = std::abs(d) > 1e-6 ? (antiderivative(x, s) - m.f) / d
                               : std::tanh(s * (x + m.x) / 2) / s - (x + m.x) / 2;
    }
    m = { x, antiderivative(x, s), s, true };
    return x + r;
}

struct Biquad { double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    double tick(double x) { const double y = b0 * x + s1; s1 = b1 * x - a1 * y + s2; s2 = b2 * x - a2 * y; return y; } };

Biquad shelf()
{
    const double k = std::tan(kPi * 1681.974450955533 / kRate), q = 0.7071752369554196;
    const double vh = 1.5848647011308556, vb = 1.2587209302325617, a0 = 1 + k / q + k * k;
    return { (vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0 };
}

Biquad highPass()
{
    const double k = std::tan(kPi * 38.13547087602444 / kRate), q = 0.5003270373238773, a0 = 1 + k / q + k * k;
    return { 1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0 };
}

// The output stage of one sample after another, SAFETY off (the limiter is then
// a plain delay, applied at the end).
struct Reference
{
    double outGain = 1, driveDb, blend;
    double shape = 0, shapeDb = -1e300, comp = 1;
    Memory ch[2], bus[2];
    Biquad k[4][2] = { { shelf(), highPass() }, { shelf(), highPass() }, { shelf(), highPass() }, { shelf(), highPass() } };
    double inPower = 0, outPower = 0, lmDb = 0, from = 1, to = 1;
    int counter = 0;
    bool live = false;

    explicit Reference(const vaz::StripSettings& s)
        : outGain(std::pow(10.0, s.outputDb / 20)), driveDb(s.driveDb), blend(s.console ? 1 : 0) {}

    void sample(const vaz::StripSettings& s, double& l, double& r, double dl, double dr)
    {
        const double smooth = 1 - std::exp(-1 / (0.02 * kRate)), step = 1 / (0.005 * kRate);
        const double target = std::pow(10.0, s.outputDb / 20);
        outGain = std::abs(target - outGain) < 1e-9 ? target : outGain + smooth * (target - outGain);
        driveDb = std::abs(s.driveDb - driveDb) < 1e-9 ? s.driveDb : driveDb + smooth * (s.driveDb - driveDb);
        if (s.console && blend == 0)
            for (auto* m : { &ch[0], &ch[1], &bus[0], &bus[1] })
                *m = Memory {};
        blend = s.console ? std::min(blend + step, 1.0) : std::max(blend - step, 0.0);
        double* x[2] = { &l, &r };
        for (int c = 0; c < 2; ++c)
        {
            if (blend > 0)
            {
                if (driveDb != shapeDb)
                {
                    shape = 0.05457 * std::pow(10.0, driveDb / 20);
                    comp = (shape / 8) / std::tanh(shape / 8);
                    shapeDb = driveDb;
                }
                const double y = *x[c] + blend * (comp * adaa(ch[c], *x[c], shape) - *x[c]);
                const double z = y * outGain;
                const double busComp = (0.087 / 8) / std::tanh(0.087 / 8);
                *x[c] = z + blend * (busComp * adaa(bus[c], z, 0.087) - z);
            }
            else
                *x[c] = *x[c] * outGain;
        }

        if (s.levelMatch)
        {
            if (! live)
            {
                for (auto& pair : k)
                    for (auto& b : pair)
                        b.s1 = b.s2 = 0;
                live = true;
            }
            const double in[4] = { dl, dr, l, r };
            double w[4];
            for (int j = 0; j < 4; ++j)
                w[j] = k[j][1].tick(k[j][0].tick(in[j]));
            const double a = w[0] * w[0] + w[1] * w[1], b = w[2] * w[2] + w[3] * w[3];
            inPower = a + (inPower - a) * std::exp(-1 / (1.5 * kRate));
            outPower = b + (outPower - b) * std::exp(-1 / (1.5 * kRate));
        }
        else
            live = false;
        if (counter == 0)
        {
            const double coef = std::exp(-32 / (0.4 * kRate));
            double m = 0;
            if (s.levelMatch)
            {
                m = inPower > 1e-8 && outPower > 1e-12 ? std::clamp(10 * std::log10(inPower / outPower), -12.0, 12.0) : lmDb;
                lmDb = m + (lmDb - m) * coef;
            }
            else
                lmDb *= coef;
            from = to;
            if (m == 0 && std::abs(lmDb) < 1e-4)
                lmDb = 0, to = 1;
            else
                to = std::pow(10.0, lmDb / 20);
        }
        counter = (counter + 1) % 32;
        const double g = from + (to - from) * (counter == 0 ? 32 : counter) / 32;
        l *= g;
        r *= g;
    }
};

TEST(Reference, OutputStageMatchesThePlainFormulasToRounding)
{
    // Drive moves, the console switches off and on, level match switches on and
    // off, the output gain jumps: every ramp and cache is exercised.
    std::vector<vaz::StripSettings> plan(12);
    for (size_t b = 0; b < plan.size(); ++b)
    {
        auto& s = plan[b];
        s.guard = false;
        s.console = b != 4 && b != 5;
        s.driveDb = b < 3 ? 12 : b < 7 ? 36 : 3;
        s.levelMatch = b >= 2 && b < 9;
        s.outputDb = b < 6 ? 4 : -7;
    }
    const size_t block = 4096;
    const auto inL = noise(block * plan.size(), 61, 0.9), inR = noise(block * plan.size(), 62, 0.6);

    StripHarness h(kRate, 512, plan[0]);
    auto left = inL, right = inR;
    for (size_t b = 0; b < plan.size(); ++b)
        for (size_t start = b * block; start < (b + 1) * block; start += 512)
        {
            h.strip.set(plan[b]);
            h.strip.process(left.data() + start, right.data() + start, 512);
        }

    Reference ref(plan[0]);
    const auto latency = static_cast<size_t>(h.strip.latency());
    double worst = 0;
    for (size_t i = 0; i + latency < inL.size(); ++i)
    {
        double l = inL[i], r = inR[i];
        ref.sample(plan[i / block], l, r, inL[i], inR[i]);
        const double scale = std::max({ std::abs(l), std::abs(r), 1e-3 });
        worst = std::max({ worst, std::abs(left[i + latency] - l) / scale, std::abs(right[i + latency] - r) / scale });
    }
    std::cout << "[ relative ] largest deviation " << worst << "\n";
    EXPECT_LT(worst, 1e-12);
}

} // namespace
