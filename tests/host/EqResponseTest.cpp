// The strip's filters and EQ measured through the VST3 interface: steady sines
// in, level out, compared with the analog prototypes of each band.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Analog prototypes, evaluated at s = j·f/f0.
cplx bell(double f, double f0, double gainDb, double q)
{
    // a is the square root of the linear gain, so at f = f0 (s = j) the response reduces to
    // (j·a/q)/(j/(a·q)) = a², the full gain, while DC (s = 0) and very high frequencies tend to 1;
    // for example, +9 dB gives a² = 10^(9/20) ≈ 2.82.
    const double a = std::pow(10.0, gainDb / 40.0);
    const cplx s(0, f / f0);
    return (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
}

cplx lowShelf(double f, double f0, double gainDb, double q)
{
    // The boost shape is built from |gainDb| and inverted for cuts, so a cut mirrors the boost of
    // the same size; at DC h = a² (12 dB gives 10^0.6 ≈ 3.98, i.e. +12 dB), and far above f0 it
    // tends to 1.
    const double a = std::pow(10.0, std::abs(gainDb) / 40.0);
    const cplx s(0, f / f0);
    const cplx h = a * (s * s + (std::sqrt(a) / q) * s + a) / (a * s * s + (std::sqrt(a) / q) * s + 1.0);
    return gainDb < 0 ? 1.0 / h : h;
}

cplx highShelf(double f, double f0, double gainDb, double q)
{
    const double g = std::pow(10.0, std::abs(gainDb) / 20.0);
    // Dividing the full linear gain by a low shelf of the same boost swaps its ends: at DC g/g =
    // 1, and far above f0 g/1 = g, so the high shelf reaches its gain at high frequencies.
    const cplx h = g / lowShelf(f, f0, std::abs(gainDb), q);
    return gainDb < 0 ? 1.0 / h : h;
}

// Third-order Butterworth high-pass and second-order Butterworth low-pass.
double butterworthHighPassDb(double f, double f0) { return -10.0 * std::log10(1.0 + std::pow(f0 / f, 6)); }
// These are the magnitude-squared Butterworth laws in dB; at f = f0 both give -10·log10(2) =
// -3.0103 dB, the corner level the high- and low-pass tests check.
double butterworthLowPassDb(double f, double f0) { return -10.0 * std::log10(1.0 + std::pow(f / f0, 4)); }

// Magnitude of the complex response in dB, so products of prototypes add in dB.
double db(cplx h) { return 20.0 * std::log10(std::abs(h)); }

// Knob positions of the parameter ranges, from their mapping formulas.
float logPos(double x, double lo, double hi) { return static_cast<float>(std::log(x / lo) / std::log(hi / lo)); }
// The log sweep from a to b fills positions 0.05 to 1, with x = a at 0.05 and x = b at 1; a
// descending range (a > b, as for the LPF) still maps correctly because both logs change sign.
float offPos(double x, double a, double b) { return static_cast<float>(0.95 * std::log(x / a) / std::log(b / a) + 0.05); }
// For example, 12 dB on -17..17 gives 29/34 ≈ 0.853.
float linPos(double x, double lo, double hi) { return static_cast<float>((x - lo) / (hi - lo)); }

// Each test runs once per sample rate given by the instantiation at the end.
class EqResponse : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override
    {
        juce::String error;
        juce::PluginDescription description;
        // The plug-in is loaded at the fixture's sample rate with kBlock-sample blocks.
        plugin = probe::loadPlugin(juce::File(VOVUZA_BUNDLE), rate(), kBlock, description, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    void TearDown() override
    {
        // SetUp's assertion can leave plugin null, hence the check.
        if (plugin)
            plugin->releaseResources();
    }

    double rate() const { return GetParam(); }

    // The matched design equals the prototype at DC, Nyquist and the matching
    // frequency; between them it stays within hundredths of a dB up to fs/8 and
    // drifts by a few tenths in the top octave. High shelves, matched above their
    // corner, are the loosest below fs/8 (under 0.1 dB).
    double tolerance(double f, double low = 0.05) const { return f <= rate() / 8 ? low : 0.4; }

    void set(const juce::String& name, float normalised)
    {
        // EXPECT instead of ASSERT, so a missing name is reported and the test still measures.
        EXPECT_TRUE(probe::setParameter(*plugin, name, normalised)) << "no parameter " << name;
    }

    // Level change in dB of a steady sine at f through the plug-in.
    double measureDb(double f)
    {
        // Preparation is redone for each measurement because measureDb ends by releasing
        // resources.
        EXPECT_TRUE(probe::prepareLayout(*plugin, 2, rate(), kBlock));
        // 0.6 s of sine is discarded so that filter states and any parameter smoothing settle
        // before summing.
        const int settle = static_cast<int>(rate() * 0.6);
        // At least 20 periods, or 0.2 s worth of periods once f ≥ 100 Hz.
        const int periods = std::max(20, static_cast<int>(f * 0.2));
        // The window is rounded to whole periods so a partial cycle cannot bias the mean square;
        // for example, 1000 Hz at 48 kHz gives 200 periods and 9600 samples.
        const int measure = static_cast<int>(std::round(periods * rate() / f));
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        double sumIn = 0, sumOut = 0;
        const int latency = plugin->getLatencySamples();
        // The latency is added so the delayed output still covers the whole measurement window.
        const int total = settle + measure + latency;
        for (int start = 0; start < total; start += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const float x = static_cast<float>(0.25 * std::sin(2 * kPi * f * (start + i) / rate()));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
                const int t = start + i;
                // The input energy is summed in input time.
                if (t >= settle && t < settle + measure)
                    sumIn += double(x) * x;
            }
            plugin->processBlock(buffer, midi);
            for (int i = 0; i < kBlock; ++i)
            {
                // Output samples are shifted back by the reported latency, so the same stretch of
                // sine is compared; only channel 0 is measured.
                const int t = start + i - latency;
                if (t >= settle && t < settle + measure)
                    sumOut += double(buffer.getSample(0, i)) * buffer.getSample(0, i);
            }
        }
        plugin->releaseResources();
        // Both windows have the same length, so the ratio of sums is the power ratio.
        return 10.0 * std::log10(sumOut / sumIn);
    }

    static constexpr int kBlock = 512;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_P(EqResponse, HighPassIsThirdOrderButterworth)
{
    set("HPF", offPos(100, 20, 350));
    // The corner is set at 100 Hz, where the third-order law gives exactly -3.0103 dB.
    EXPECT_NEAR(measureDb(100), -3.0103, 0.02);
    for (const double f : { 50.0, 200.0, 1000.0 })
        EXPECT_NEAR(measureDb(f), butterworthHighPassDb(f, 100), 0.05) << f;
}

TEST_P(EqResponse, LowPassIsSecondOrderButterworth)
{
    set("LPF", offPos(6000, 12000, 3000));
    EXPECT_NEAR(measureDb(6000), -3.0103, 0.05);
    for (const double f : { 1000.0, 3000.0, 9000.0 })
        EXPECT_NEAR(measureDb(f), butterworthLowPassDb(f, 6000), 0.1) << f;
}

TEST_P(EqResponse, LowShelfBoostFollowsItsPrototype)
{
    set("LF Gain", linPos(12, -17, 17));
    set("LF Freq", logPos(100, 30, 450));
    // Points span from well below the 100 Hz corner to a decade above it.
    for (const double f : { 20.0, 60.0, 100.0, 200.0, 1000.0 })
        EXPECT_NEAR(measureDb(f), db(lowShelf(f, 100, 12, 0.528)), 0.05) << f;
}

TEST_P(EqResponse, HighShelfCutWithItsCompanionBell)
{
    const double hf = 8000;
    set("HF Gain", linPos(-10, -17, 17));
    set("HF Freq", logPos(hf, 1500, 16000));
    for (const double f : { 500.0, 2000.0, 3088.0, 8000.0, 15000.0 })
    {
        // The companion bell is centred at 0.386 × 8000 = 3088 Hz, which is why 3088 is among the
        // probed points.
        const double expected = db(highShelf(f, hf, -10, 0.513) * bell(f, 0.386 * hf, 2.31, 0.65));
        // Below fs/8 the allowance is 0.1 dB; at 44.1 kHz fs/8 is 5512.5 Hz, so the 8000 and 15000
        // Hz points get 0.4 dB.
        EXPECT_NEAR(measureDb(f), expected, tolerance(f, 0.1)) << f;
    }
}

TEST_P(EqResponse, MidBellsWithProportionalQ)
{
    set("LMF Gain", linPos(9, -17, 17));
    set("LMF Freq", logPos(600, 200, 2500));
    set("LMF /3", 1.0f);
    set("HMF Gain", linPos(-6, -17, 17));
    set("HMF Freq", logPos(2000, 600, 7000));
    set("HMF x3", 1.0f);
    // Q rises with the gain's magnitude through the 10^(0.364·|gain|/40) factor, so the 9 dB bell
    // is narrower than the 6 dB one; the HMF cut uses its magnitude, 6.
    const double qL = 0.2 * std::pow(1.5, 0.86) * std::pow(10.0, 0.364 * 9 / 40);
    const double qH = 0.2 * std::pow(1.5, 0.86) * std::pow(10.0, 0.364 * 6 / 40);
    for (const double f : { 60.0, 200.0, 700.0, 6000.0, 12000.0 })
    {
        // The expected centres are the switched ones: LMF /3 moves 600 Hz to 200 Hz, and HMF x3
        // moves 2000 Hz to 6000 Hz.
        const double expected = db(bell(f, 200, 9, qL) * bell(f, 6000, -6, qH));
        EXPECT_NEAR(measureDb(f), expected, tolerance(f)) << f;
    }
}

TEST_P(EqResponse, EqOffIsFlat)
{
    set("HPF", offPos(200, 20, 350));
    set("LF Gain", linPos(12, -17, 17));
    set("EQ On", 0.0f);
    // With EQ On at 0, neither the HPF nor the LF boost may show, within 1e-3 dB.
    for (const double f : { 50.0, 1000.0 })
        EXPECT_NEAR(measureDb(f), 0.0, 1e-3) << f;
}

// Both rates run every test, which checks that the design follows the sample rate.
INSTANTIATE_TEST_SUITE_P(Rates, EqResponse, ::testing::Values(44100.0, 48000.0));

} // namespace
