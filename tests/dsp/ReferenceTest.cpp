// Stages of the strip against plain, sample-by-sample renderings of the same
// formulas: the output stage (fader and order fade, console with
// antiderivative anti-aliasing, level match), the transient shaper and the EQ
// cascade. The strip runs its stages block by block, with hoisted constants
// and both channels side by side; the two must agree to rounding.
#include "StripHarness.h"
#include "fj/IirEngine.h"
#include "vaz/EqCurve.h"
#include "vaz/TransientShaper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks four processing stages (output stage, transient shaper, EQ cascade and compressor)
// against sample-by-sample reimplementations of their formulas. Each test runs the real stage over
// noise in varying call sizes or with changing settings. It then replays the same input through a
// plain model: Reference, PlainShaper, a section-by-section biquad loop, or PlainCompressor built
// on PlainKnee. The largest relative deviation must stay below a bound. The plain models keep all
// their state between calls (smoothed parameters, anti-aliasing memories, envelopes, filter
// states), so sample() must be called once per input sample, in order.
constexpr double kRate = 48000;

// State of one anti-aliased tanh path: the previous input, its antiderivative, the drive that
// antiderivative was computed with, and whether a sample has been seen; a default Memory makes the
// next adaa call use the direct formula.
struct Memory { double x = 0, f = 0, s = 0; bool has = false; };

// Antiderivative of tanh(s·x)/s − x in x, equal to 0 at x = 0; it is log cosh(s·x)/s² − x²/2.
double antiderivative(double x, double s)
{
    const double v = s * x;
    // Near zero the log-cosh form subtracts nearly equal numbers, so two series terms replace it.
    // Example: s 0.1, x 0.5 gives v 0.05 and about −5.21e-5.
    if (std::abs(v) < 0.1)
        return (-std::pow(v, 4) / 12 + std::pow(v, 6) / 45) / (s * s);
    // log cosh(v) is written as |v| + log1p(e^(−2|v|)) − ln 2, so large |v| cannot overflow.
    return (std::abs(v) + std::log1p(std::exp(-2 * std::abs(v))) - std::log(2.0)) / (s * s) - x * x / 2;
}

// Returns x plus the difference quotient of the antiderivative between the previous and current
// input, a band-limited tanh(s·x)/s; every branch divides by s, so s must be nonzero.
double adaa(Memory& m, double x, double s)
{
    double r;
    // With no previous point the nonlinearity is evaluated directly.
    if (! m.has)
        r = std::tanh(s * x) / s - x;
    else
    {
        // A changed drive makes the stored antiderivative belong to the old s, so it is recomputed
        // at the previous input with the new s.
        if (m.s != s)
            m.f = antiderivative(m.x, s);
        // Steps of 1e-6 or less would divide by almost nothing, so the function is evaluated at
        // the midpoint instead.
        const double d = x - m.x;
        r = std::abs(d) > 1e-6 ? (antiderivative(x, s) - m.f) / d
                               : std::tanh(s * (x + m.x) / 2) / s - (x + m.x) / 2;
    }
    // Memory is refreshed on every call, the first included.
    m = { x, antiderivative(x, s), s, true };
    return x + r;
}

// Transposed direct form II biquad with a0 normalised to 1; s1 and s2 carry state between tick
// calls.
struct Biquad { double b0, b1, b2, a1, a2, s1 = 0, s2 = 0;
    double tick(double x) { const double y = b0 * x + s1; s1 = b1 * x - a1 * y + s2; s2 = b2 * x - a2 * y; return y; } };

// Fixed second-order shelf from the bilinear transform with prewarped k = tan(π·f/rate); numerator
// weights vh and vb, denominator normalised by a0.
Biquad shelf()
{
    const double k = std::tan(kPi * 1681.974450955533 / kRate), q = 0.7071752369554196;
    const double vh = 1.5848647011308556, vb = 1.2587209302325617, a0 = 1 + k / q + k * k;
    return { (vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0 };
}

// Fixed second-order high-pass of the same design; its numerator is not divided by a0, and since
// dry and processed signals pass identical chains, a constant gain cancels in the power ratio.
Biquad highPass()
{
    const double k = std::tan(kPi * 38.13547087602444 / kRate), q = 0.5003270373238773, a0 = 1 + k / q + k * k;
    return { 1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0 };
}

// The output stage of one sample after another, SAFETY off (the limiter is then
// a plain delay, applied at the end).
struct Reference
{
    // outGain and driveDb are smoothed towards the settings; blend crossfades the console from 0
    // (bypassed) to 1.
    double outGain = 1, driveDb, blend;
    // shapeDb caches the drive that shape and comp were computed for; −1e300 forces the
    // computation on the first console sample.
    double shape = 0, shapeDb = -1e300, comp = 1;
    Memory ch[2], bus[2];
    // One shelf and high-pass pair for each measured signal: dry left, dry right, processed left,
    // processed right.
    Biquad k[4][2] = { { shelf(), highPass() }, { shelf(), highPass() }, { shelf(), highPass() }, { shelf(), highPass() } };
    // Smoothed powers of the filtered dry and processed pairs, the level-match correction in dB,
    // and the linear gains at the two ends of the current 32-sample ramp.
    double inPower = 0, outPower = 0, lmDb = 0, from = 1, to = 1;
    int counter = 0;
    bool live = false;

    // Fader and console blend start at their targets, so the first block has no ramp.
    explicit Reference(const vaz::StripSettings& s)
        : outGain(std::pow(10.0, s.outputDb / 20)), driveDb(s.driveDb), blend(s.console ? 1 : 0) {}

    // Processes one stereo sample in place; dl and dr are the dry inputs for level matching.
    // Order: parameter smoothing, console or plain fader, power measurement, then the ramped
    // correction gain.
    void sample(const vaz::StripSettings& s, double& l, double& r, double dl, double dr)
    {
        // smooth is a one-pole step with a 20 ms time constant; step crosses blend from 0 to 1 in
        // 240 samples at 48 kHz.
        const double smooth = 1 - std::exp(-1 / (0.02 * kRate)), step = 1 / (0.005 * kRate);
        const double target = std::pow(10.0, s.outputDb / 20);
        // Snapping within 1e-9 ends the exponential approach, so the value becomes exactly the
        // target.
        outGain = std::abs(target - outGain) < 1e-9 ? target : outGain + smooth * (target - outGain);
        driveDb = std::abs(s.driveDb - driveDb) < 1e-9 ? s.driveDb : driveDb + smooth * (s.driveDb - driveDb);
        // Turning the console on from fully off clears all four memories, so the first sample uses
        // the direct formula rather than a quotient against stale inputs.
        if (s.console && blend == 0)
            for (auto* m : { &ch[0], &ch[1], &bus[0], &bus[1] })
                *m = Memory {};
        blend = s.console ? std::min(blend + step, 1.0) : std::max(blend - step, 0.0);
        double* x[2] = { &l, &r };
        for (int c = 0; c < 2; ++c)
        {
            if (blend > 0)
            {
                // shape and comp depend only on the smoothed drive and are recomputed only when it
                // moves.
                if (driveDb != shapeDb)
                {
                    shape = 0.05457 * std::pow(10.0, driveDb / 20);
                    // comp makes the compensated curve pass through 1/8: comp·tanh(shape/8)/shape
                    // equals exactly 1/8.
                    comp = (shape / 8) / std::tanh(shape / 8);
                    shapeDb = driveDb;
                }
                // At blend 1 this is the compensated shaper output alone; at lower blend it mixes
                // with the unshaped sample.
                const double y = *x[c] + blend * (comp * adaa(ch[c], *x[c], shape) - *x[c]);
                const double z = y * outGain;
                // The bus stage uses a fixed drive with the same compensation, so it too maps 1/8
                // onto itself.
                const double busComp = (0.087 / 8) / std::tanh(0.087 / 8);
                *x[c] = z + blend * (busComp * adaa(bus[c], z, 0.087) - z);
            }
            else
                *x[c] = *x[c] * outGain;
        }

        if (s.levelMatch)
        {
            // The measurement filters restart from zero state each time level match turns on.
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
            // Powers summed over both channels, each smoothed by a one-pole with a 1.5 s time
            // constant.
            const double a = w[0] * w[0] + w[1] * w[1], b = w[2] * w[2] + w[3] * w[3];
            inPower = a + (inPower - a) * std::exp(-1 / (1.5 * kRate));
            outPower = b + (outPower - b) * std::exp(-1 / (1.5 * kRate));
        }
        else
            live = false;
        // The correction target changes once per 32 samples; the coefficient applies a 0.4 s time
        // constant per update.
        if (counter == 0)
        {
            const double coef = std::exp(-32 / (0.4 * kRate));
            double m = 0;
            if (s.levelMatch)
            {
                // Dry-to-processed power ratio in dB, clamped to ±12; if either power is too
                // small, the current lmDb is kept. Example: 4e-4 over 1e-4 gives about 6.02 dB.
                m = inPower > 1e-8 && outPower > 1e-12 ? std::clamp(10 * std::log10(inPower / outPower), -12.0, 12.0) : lmDb;
                lmDb = m + (lmDb - m) * coef;
            }
            else
                lmDb *= coef;
            // The new ramp starts where the last one ended.
            from = to;
            // A zero target with the correction within 1e-4 dB snaps to exactly unity gain.
            if (m == 0 && std::abs(lmDb) < 1e-4)
                lmDb = 0, to = 1;
            else
                to = std::pow(10.0, lmDb / 20);
        }
        counter = (counter + 1) % 32;
        // g moves linearly from `from` to `to` across 32 samples and reaches `to` on the 32nd.
        // Example: from 1, to 2, counter 1 gives 1.03125.
        const double g = from + (to - from) * (counter == 0 ? 32 : counter) / 32;
        l *= g;
        r *= g;
    }
};

// Fourteen blocks of 4096 samples go through the strip in 512-sample calls, then through Reference
// with each sample's block settings. The strip's output is compared latency samples later,
// relative to the larger reference magnitude floored at 1e-3.
TEST(Reference, OutputStageMatchesThePlainFormulasToRounding)
{
    // Drive moves, the console switches off and on, level match switches on and
    // off, the output gain jumps: every ramp and cache is exercised.
    std::vector<vaz::StripSettings> plan(14);
    for (size_t b = 0; b < plan.size(); ++b)
    {
        auto& s = plan[b];
        s.guard = false;
        // Console off in blocks 4, 5 and 13 exercises both blend ramps and the memory reset on
        // return.
        s.console = b != 4 && b != 5 && b != 13;
        s.driveDb = b < 3 ? 12 : b < 7 ? 36 : 3;
        s.levelMatch = b >= 2 && b < 9;
        s.outputDb = b < 6 ? 4 : b < 10 ? -7 : 0;   // 0: a unity fader, nothing to multiply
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
    // The loop stops where the delayed strip output runs out.
    for (size_t i = 0; i + latency < inL.size(); ++i)
    {
        double l = inL[i], r = inR[i];
        // The unprocessed sample of the same index serves as the level-match reference.
        ref.sample(plan[i / block], l, r, inL[i], inR[i]);
        const double scale = std::max({ std::abs(l), std::abs(r), 1e-3 });
        worst = std::max({ worst, std::abs(left[i + latency] - l) / scale, std::abs(right[i + latency] - r) / scale });
    }
    std::cout << "[ relative ] largest deviation " << worst << "\n";
    EXPECT_LT(worst, 1e-12);
}

// The transient shaper of one sample after another: the band-limited
// detector, the four peak followers with hold (held again while the level
// stays within 1 dB of them), the attack and sustain measures in dB and the
// smoothed gain.
struct PlainShaper
{
    // Trapezoidal state-variable filter stage: g = tan(π·f/rate), damping k, shared denominator d,
    // and two integrator states per channel.
    struct Svf { double g, k, d, a[2] = {}, b[2] = {}; };
    // Peak follower with attack and release coefficients and a hold counter that restarts at
    // length samples.
    struct Follower { double value = 0, attack, release; int hold = 0, length; };

    Svf stage[4];
    Follower env[4];   // fast, slow, long, short
    // attack and sustain are the amounts, smooth the gain coefficient; gainDb persists between
    // samples.
    double attack, sustain, smooth, gainDb = 0;

    static double coef(double seconds) { return std::exp(-1 / (seconds * kRate)); }
    // Rounds a time to whole samples; 15 ms gives 720 at 48 kHz.
    static int samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

    void set(const vaz::TransientSettings& t)
    {
        for (int s = 0; s < 4; ++s)
        {
            // Stages 0–1 sit at detectHpHz and 2–3 at detectLpHz, each clamped to [5 Hz,
            // 0.49·rate] so tan stays finite and positive.
            const double f = std::max(5.0, std::min(s < 2 ? t.detectHpHz : t.detectLpHz, 0.49 * kRate));
            stage[s].g = std::tan(kPi * f / kRate);
            // k = √2 makes each second-order stage Butterworth.
            stage[s].k = std::sqrt(2.0);
            stage[s].d = 1 / (1 + stage[s].g * (stage[s].g + stage[s].k));
        }
        // Indexed by t.shape, which must be 0, 1 or 2.
        const double fastAttackMs[3] = { 0.02, 0.05, 0.7 }, smoothMs[3] = { 0.1, 0.3, 1.5 };
        // Rows hold attack, release and hold times for the followers in order fast, slow, long,
        // short.
        const double seconds[4][3] = { { fastAttackMs[t.shape] * 0.001, 0.040, 0.010 },
                                       { 0.010, 0.040, 0.010 },
                                       { 0.00005, 0.250, 0.015 },
                                       { 0.00005, 0.020, 0.015 } };
        for (int e = 0; e < 4; ++e)
        {
            env[e].attack = coef(seconds[e][0]);
            env[e].release = coef(seconds[e][1]);
            env[e].length = samples(seconds[e][2]);
        }
        attack = t.attack;
        sustain = t.sustain;
        smooth = coef(smoothMs[t.shape] * 0.001);
    }

    void sample(double& l, double& r)
    {
        double x[2] = { l, r };
        for (int s = 0; s < 4; ++s)
            for (int c = 0; c < 2; ++c)
            {
                Svf& f = stage[s];
                // One trapezoidal step: band and low outputs from the current states, then each
                // state becomes 2·output − state.
                const double band = ((x[c] - f.b[c]) * f.g + f.a[c]) * f.d;
                const double low = f.g * band + f.b[c];
                f.a[c] = 2 * band - f.a[c];
                f.b[c] = 2 * low - f.b[c];
                // Stages 0–1 pass the high-pass output x − k·band − low, stages 2–3 the low-pass
                // output.
                x[c] = s < 2 ? x[c] - f.k * band - low : low;
            }
        // Detection follows the louder of the two channels.
        const double u = std::max(std::abs(x[0]), std::abs(x[1]));
        for (auto& e : env)
        {
            // Above the envelope it rises with the attack coefficient and the hold rearms. A level
            // within 1 dB below also rearms the hold. Release runs only once the hold has counted
            // down.
            if (u > e.value)
            {
                e.hold = e.length;
                e.value = u + (e.value - u) * e.attack;
            }
            else if (u >= std::pow(10.0, -1.0 / 20) * e.value)
                e.hold = e.length;
            else if (e.hold < 1)
                e.value = u + (e.value - u) * e.release;
            else
                --e.hold;
        }
        // With zero amounts and the gain at rest the sample is untouched, but the envelopes above
        // keep running.
        if (attack == 0 && sustain == 0 && gainDb == 0)
            return;
        // Threshold for attack: the slow envelope, floored at 1e-5, raised by 6 dB (factor ≈
        // 1.995).
        const double k = env[1].value < 1e-5 ? std::pow(10.0, 6.0 / 20) * 1e-5 : std::pow(10.0, 6.0 / 20) * env[1].value;
        const double fast = std::max(env[0].value, 1e-5), slow = std::max(env[2].value, 1e-5),
                     quick = std::max(env[3].value, 1e-5);
        // Example: fast 0.4 with slow 0.1 gives a threshold of about 0.1995 and a ≈ 6.04 dB.
        const double a = fast > k ? 20 * std::log10(fast / k) : 0.0;
        // Positive where the long envelope exceeds the short one, as in tails after a hit.
        const double s = slow > quick ? 20 * std::log10(slow / quick) : 0.0;
        // Each term is clamped to ±24 dB before summing.
        const double target = std::clamp(attack * a, -24.0, 24.0) + std::clamp(sustain * s, -24.0, 24.0);
        gainDb = target + (gainDb - target) * smooth;
        double gain = 1;
        // A zero target with the gain under 1e-9 dB snaps to exactly 0, so the early return above
        // takes over.
        if (target == 0 && std::abs(gainDb) < 1e-9)
            gainDb = 0;
        else if (gainDb != 0)
            gain = std::pow(10.0, gainDb / 20);
        l *= gain;
        r *= gain;
    }
};

TEST(Reference, TransientShaperMatchesThePlainFormulasToRounding)
{
    // Amounts, hit shape and detector band change between blocks; both
    // amounts return to 0, so the gain glides back and the shaper rests.
    std::vector<vaz::TransientSettings> plan(8);
    for (size_t b = 0; b < plan.size(); ++b)
    {
        auto& t = plan[b];
        // Attack runs 0.9 down to −0.7 and sustain −0.7 up to 0.7 over blocks 0–4; both are 0 from
        // block 5.
        t.attack = b < 5 ? 0.9 - 0.4 * static_cast<double>(b) : 0.0;
        t.sustain = b < 5 ? -0.7 + 0.35 * static_cast<double>(b) : 0.0;
        t.shape = static_cast<int>(b % 3);
        t.detectHpHz = b % 2 == 0 ? 20 : 150;
        t.detectLpHz = b % 4 == 3 ? 3000 : 20000;
    }
    const size_t block = 4800;
    const auto drumsL = noise(block * plan.size(), 71, 0.8), drumsR = noise(block * plan.size(), 72, 0.5);
    // Bursts with silences between them, so the envelopes rise, hold and release.
    auto bursts = [&](std::vector<double> x) {
        for (size_t i = 0; i < x.size(); ++i)
            x[i] *= (i / 1200) % 3 == 0 ? 1.0 : 0.02;
        return x;
    };
    const auto inL = bursts(drumsL), inR = bursts(drumsR);

    vaz::TransientShaper shaper;
    shaper.prepare(kRate, 512);
    shaper.set(plan[0]);
    shaper.reset();
    PlainShaper plain;
    auto left = inL, right = inR;
    double worst = 0;
    size_t shaped = 0;
    // Runs shorter than the detector's four stages, too: stage k filters sample
    // i - k, so every run starts and ends with stages that wait.
    const int sizes[] = { 64, 1, 37, 2, 480, 3, 512, 4 };
    size_t at = 0;
    for (size_t b = 0; b < plan.size(); ++b)
    {
        shaper.set(plan[b]);
        plain.set(plan[b]);
        for (int k = 0; at < (b + 1) * block; ++k)
        {
            // Runs are cut at the block boundary, so settings change exactly where a block starts.
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(sizes[k % 8]), (b + 1) * block - at));
            shaper.process(left.data() + at, right.data() + at, n);
            for (int i = 0; i < n; ++i, ++at)
            {
                double l = inL[at], r = inR[at];
                plain.sample(l, r);
                const double scale = std::max({ std::abs(l), std::abs(r), 1e-6 });
                worst = std::max({ worst, std::abs(left[at] - l) / scale, std::abs(right[at] - r) / scale });
                // A sample counts as shaped when the reference output differs from its input by
                // more than 0.1 %.
                if (std::abs(l - inL[at]) > 1e-3 * std::abs(inL[at]))
                    ++shaped;
            }
        }
    }
    std::cout << "[ relative ] largest deviation " << worst << "\n";
    EXPECT_LT(worst, 1e-12);
    EXPECT_GT(shaped, left.size() / 4);   // the shaper did change the signal
    EXPECT_EQ(shaper.gainDb(), 0.0);      // and came back to rest
}

TEST(Reference, EqCascadeMatchesSectionBySectionFiltering)
{
    // Every band of the strip engaged and still: the engine runs all their
    // sections in one cascade, sample by sample. Filtering section by section
    // with the engine's own designs gives the same samples.
    vaz::EqSettings eq;
    eq.hpfHz = 60;
    eq.lpfHz = 9000;
    eq.lfGainDb = 4;
    eq.lmfGainDb = -3;
    eq.hmfGainDb = 5;
    eq.hfGainDb = 6;
    const auto curve = vaz::buildEqCurve(eq, kRate);
    fj::IirEngine engine;
    engine.prepare(kRate, 512);
    engine.set(curve);
    const auto inL = noise(20000, 81, 0.7), inR = noise(20000, 82, 0.4);
    auto left = inL, right = inR;
    const int sizes[] = { 64, 3, 500, 16, 1 };
    // Irregular call sizes, single samples included, make state carry across calls.
    for (size_t at = 0, k = 0; at < left.size(); ++k)
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(sizes[k % 5]), left.size() - at));
        engine.process(left.data() + at, right.data() + at, n);
        at += static_cast<size_t>(n);
    }

    auto l = inL, r = inR;
    int sections = 0;
    // Each live band's sections are applied one at a time over the whole signal, in slot order,
    // each from zero state, with the same recurrence as Biquad.
    for (int slot = 0; slot < fj::kMaxBands; ++slot)
    {
        if (! engine.isLive(slot))
            continue;
        const auto& designed = engine.sectionsOf(slot);
        for (int k = 0; k < designed.count; ++k, ++sections)
            for (auto* x : { &l, &r })
            {
                const auto& c = designed.section[static_cast<size_t>(k)];
                double s1 = 0, s2 = 0;
                for (auto& v : *x)
                {
                    const double y = c.b0 * v + s1;
                    s1 = c.b1 * v - c.a1 * y + s2;
                    s2 = c.b2 * v - c.a2 * y;
                    v = y;
                }
            }
    }
    EXPECT_EQ(sections, 8);   // HPF (two sections), LPF, LF, LMF, HMF, HF and its companion
    // The comparison is exact, not within a tolerance.
    EXPECT_EQ(left, l);
    EXPECT_EQ(right, r);
}

// The soft knee as the formulas state it: width W, threshold T, ratio R.
struct PlainKnee
{
    // Knee width defaults to 20 dB.
    double threshold, ratio, width = 20;
    struct Point { double gainDb, slope; };

    // Returns gain in dB and its slope for input level x in dB: zero below T − W/2, a quadratic
    // inside the knee that meets both lines in value and slope, and u·(1/R − 1) above. Example: T
    // −24, R 6, x −8 gives u 16 and about −13.33 dB.
    Point at(double x) const
    {
        const double u = x - threshold;
        if (2 * u <= -width)
            return { 0, 0 };
        if (2 * u < width)
            return { (u + width / 2) * (u + width / 2) * (1 / ratio - 1) / (2 * width), (1 / ratio - 1) * (u + width / 2) / width };
        return { u * (1 / ratio - 1), 1 / ratio - 1 };
    }
};

// The compressor stage of one sample after another: detector (sidechain
// high-pass, RMS), link, the static curve solved for the input in feedback
// (Newton's method, evaluating the curve at every step), the two envelopes,
// makeup, mix and the on ramp.
struct PlainCompressor
{
    // Fast and slow gain envelopes in dB; applied is the last returned gain, reused in feedback as
    // the Newton start.
    struct Channel { double fast = 0, slow = 0, applied = 0; };
    PlainKnee knee;
    bool feedback, autoRelease;
    double link, mixTarget, makeupTarget, mix, makeup, hpCoef, rmsCoef, paramCoef, attack, release, autoAttack, autoRel;
    // hp is a one-pole low-pass whose subtraction forms the sidechain high-pass, ms the mean
    // square, and gain the last linear gain per channel.
    double hp[2] = {}, ms[2] = {}, gain[2] = { 1, 1 };
    Channel ch[2];

    // Fraction of the remaining distance a one-pole covers per sample for the given time constant.
    static double approach(double seconds) { return 1 - std::exp(-1 / (seconds * kRate)); }

    // Ratio is clamped to [1, 100]. Makeup is 0.6 of the reduction at −8 dB: with threshold −24
    // and ratio 6 that is +8 dB, about ×2.51. The sidechain filter is off at or below 20.5 Hz.
    // Auto attack works out to 1.7 s, or 5.1 s with slow attack.
    explicit PlainCompressor(const vaz::StripSettings& s)
        : knee { s.comp.threshDb, std::clamp(s.comp.ratio, 1.0, 100.0) }, feedback(! s.comp.feedForward), autoRelease(s.comp.autoRelease),
          link(s.comp.link), mixTarget(s.comp.mix),
          makeupTarget(std::pow(10.0, (s.comp.makeup ? -0.6 * knee.at(-8).gainDb : 0.0) / 20)),
          mix(mixTarget), makeup(makeupTarget),
          hpCoef(s.comp.hpscHz > 20.5 ? 1 - std::exp(-2 * kPi * s.comp.hpscHz / kRate) : 0.0), rmsCoef(approach(0.005)),
          paramCoef(approach(0.02)), attack(approach(0.001 * (s.comp.slowAttack ? 255 : 85))),
          release(approach(0.001 * (s.comp.autoRelease ? 150 : s.comp.releaseMs))),
          autoAttack(approach(20 * (s.comp.slowAttack ? 255 : 85) < 50 ? 0.05 : 0.001 * 20 * (s.comp.slowAttack ? 255 : 85))),
          autoRel(s.comp.autoRelease ? approach(1.5) : 1.0)
    {
    }

    // Converts the detector level to dB, floored at −180, finds the target gain, moves the
    // envelopes towards it and returns the gain to apply.
    double envelope(Channel& c, double level) const
    {
        const double y = 20 * std::log10(std::max(level, 1e-9));
        double target, cap = 1, scale = 1;
        if (! feedback)
            target = knee.at(y).gainDb;
        else
        {
            // In feedback the detector sees the reduced signal, so the input level t must satisfy
            // t + gain(t) = y. Newton's method starts no lower than y and takes up to four steps,
            // with the derivative 1 + slope floored at 0.001.
            double t = std::max(y, y - c.applied);
            PlainKnee::Point p = knee.at(t);
            for (int step = 0; step < 4; ++step)
            {
                p = knee.at(t);
                if (std::abs(p.gainDb + t - y) < 1e-6)
                    break;
                t -= (p.gainDb + t - y) / std::max(0.001, 1 + p.slope);
                p = knee.at(t);
            }
            target = p.gainDb;
            // At ratio 6 above the knee, 1 + slope is 1/6, so cap ≈ 0.083 and scale ≈ 0.408.
            cap = 0.5 * (1 + p.slope);
            scale = std::sqrt(1 + p.slope);
        }
        // The attack coefficient applies when the target asks for more reduction, release
        // otherwise.
        c.fast += (target - c.fast) * std::min(cap, (target < c.fast ? attack : release) * scale);
        c.applied = c.fast;
        if (autoRelease)
        {
            c.slow += (target - c.slow) * std::min(cap, (target < c.slow ? autoAttack : autoRel) * scale);
            // With auto release the applied gain is the mean of both envelopes.
            c.applied = 0.5 * (c.fast + c.slow);
        }
        return c.applied;
    }

    void sample(double& l, double& r)
    {
        makeup = std::abs(makeupTarget - makeup) < 1e-9 ? makeupTarget : makeup + paramCoef * (makeupTarget - makeup);
        mix = std::abs(mixTarget - mix) < 1e-9 ? mixTarget : mix + paramCoef * (mixTarget - mix);
        const double dry[2] = { l, r };
        double x[2];
        for (int c = 0; c < 2; ++c)
        {
            // In feedback the detector input is scaled by the previous sample's gain.
            double v = feedback ? dry[c] * gain[c] : dry[c];
            hp[c] += (v - hp[c]) * hpCoef;
            if (hpCoef > 0)
                v -= hp[c];
            ms[c] += (v * v - ms[c]) * rmsCoef;
            // √(2·mean square) reads a sine's peak: amplitude 1 gives ms 0.5 and level 1.
            x[c] = std::sqrt(2 * ms[c]);
        }
        const double m = std::max(x[0], x[1]);
        // Link pulls each level towards the louder one: link 0.5, level 0.2 and maximum 0.6 give
        // 0.4.
        gain[0] = std::pow(10.0, envelope(ch[0], x[0] + link * (m - x[0])) / 20);
        // Fully linked, channel 1 copies channel 0's state and gain instead of running its own
        // envelope.
        if (link > 0.999)
            ch[1] = ch[0], gain[1] = gain[0];
        else
            gain[1] = std::pow(10.0, envelope(ch[1], x[1] + link * (m - x[1])) / 20);
        double* out[2] = { &l, &r };
        for (int c = 0; c < 2; ++c)
        {
            // Crossfades dry and compressed-with-makeup by mix; the next line moves the output all
            // the way to that value.
            const double o = dry[c] + mix * (dry[c] * gain[c] * makeup - dry[c]);
            *out[c] += 1.0 * (o - *out[c]);
        }
    }
};

TEST(Reference, CompressorMatchesThePlainFormulasToRounding)
{
    // Feed-forward (taken in passes) and feedback, linked and not, with AUTO,
    // SLOW, the sidechain filter, makeup and a parallel mix.
    struct Case { bool feedForward; double link; bool autoRelease, slow, makeup; double hpHz, mix; };
    const Case cases[] = { { true, 1.0, false, false, true, 0, 1.0 },   { true, 0.5, true, false, false, 120, 0.7 },
                           { true, 0.0, false, true, true, 0, 0.4 },    { false, 1.0, true, false, true, 0, 1.0 },
                           { false, 0.5, false, false, true, 80, 1.0 }, { false, 0.0, true, true, false, 0, 0.6 } };
    const auto inL = noise(48000, 91, 0.9), inR = noise(48000, 92, 0.3);
    for (const auto& c : cases)
    {
        vaz::StripSettings s;
        s.comp.on = true;
        s.comp.feedForward = c.feedForward;
        s.comp.link = c.link;
        s.comp.autoRelease = c.autoRelease;
        s.comp.slowAttack = c.slow;
        s.comp.makeup = c.makeup;
        s.comp.hpscHz = c.hpHz;
        s.comp.mix = c.mix;
        s.comp.threshDb = -24;
        s.comp.ratio = 6;
        vaz::CompressorStage stage;
        stage.prepare(kRate, 512);
        stage.set(s.comp);
        stage.reset();
        auto left = inL, right = inR;
        const int sizes[] = { 64, 7, 300, 1, 512 };
        for (size_t at = 0, k = 0; at < left.size(); ++k)
        {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(sizes[k % 5]), left.size() - at));
            stage.process(left.data() + at, right.data() + at, nullptr, nullptr, n);
            at += static_cast<size_t>(n);
        }
        PlainCompressor plain(s);
        double worst = 0, deepest = 0;
        for (size_t i = 0; i < inL.size(); ++i)
        {
            double l = inL[i], r = inR[i];
            plain.sample(l, r);
            const double scale = std::max({ std::abs(l), std::abs(r), 1e-6 });
            worst = std::max({ worst, std::abs(left[i] - l) / scale, std::abs(right[i] - r) / scale });
            // Tracks the deepest applied gain of channel 0, so the test can require more than 6 dB
            // of reduction.
            deepest = std::min(deepest, plain.ch[0].applied);
        }
        std::cout << "[ relative ] " << (c.feedForward ? "feed-forward" : "feedback") << ", link " << c.link
                  << ": largest deviation " << worst << "\n";
        EXPECT_LT(worst, 1e-12) << (c.feedForward ? "feed-forward" : "feedback") << ", link " << c.link;
        EXPECT_LT(deepest, -6.0);   // it did compress
    }
}

} // namespace
