#include "SpectrumAnalyzer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double lowestHz = 20.0;
constexpr double pointSpan = 1000.0;   // 20 Hz to 20 kHz
constexpr double binSpacingHz = 6.0;
constexpr int minFftSize = 4096;

} // namespace

double SpectrumAnalyzer::pointFrequency(int i)
{
    return lowestHz * std::pow(pointSpan, i / double(numPoints - 1));
}

float SpectrumAnalyzer::tiltDb(int i)
{
    static const auto table = [] {
        std::array<float, numPoints> t {};
        for (int k = 0; k < numPoints; ++k)
            t[(size_t) k] = (float) (tiltDbPerOctave * std::log2(pointFrequency(k) / tiltPivotHz));
        return t;
    }();
    return table[(size_t) i];
}

int SpectrumAnalyzer::fftSizeFor(double sampleRate)
{
    int n = minFftSize;
    while (sampleRate / n > binSpacingHz && n < (1 << 20))
        n *= 2;
    return n;
}

SpectrumAnalyzer::SpectrumAnalyzer() { shown.fill(silenceDb); }

SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::prepare(double sampleRate)
{
    const int n = fftSizeFor(sampleRate);
    rate = sampleRate;
    if (n != fftLength)
    {
        fftLength = n;
        fft = std::make_unique<juce::dsp::FFT>(juce::roundToInt(std::log2(n)));
        window.resize((size_t) n);
        for (auto& h : history)
            h.assign((size_t) n, 0.0f);
        timeData.resize((size_t) n);
        freqData.resize((size_t) n);
        binPower.resize((size_t) n / 2 + 1);
        // Periodic Hann.
        for (int k = 0; k < n; ++k)
            window[(size_t) k] = (float) (0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * k / n));
    }

    double sum = 0.0, sumSquares = 0.0;
    for (const float w : window)
    {
        sum += w;
        sumSquares += (double) w * w;
    }
    // A sine of amplitude A puts A * sum / 2 into its bin: scaled by 2 / sum, its
    // bin's power reads A^2. Spread over the window's main lobe, the sine's bins
    // add up to A^2 times the window's equivalent noise bandwidth (in bins).
    const double peakScale = 4.0 / (sum * sum);
    const double noiseBandwidthBins = n * sumSquares / (sum * sum);
    const double binHz = sampleRate / n;

    // Each point weighs the bins with a triangle whose equivalent width is the
    // point's sixth of an octave, but never narrower than a bin either side, so
    // that low points do not fall between bins.
    weights.clear();
    const double halfOctave = std::pow(2.0, smoothingOctaves / 2.0);
    for (int i = 0; i < numPoints; ++i)
    {
        const double f = pointFrequency(i);
        const double bandHz = f * (halfOctave - 1.0 / halfOctave);
        const double reach = std::max(bandHz, binHz);
        const int lo = std::max(0, (int) std::ceil((f - reach) / binHz));
        const int hi = std::min(n / 2, (int) std::floor((f + reach) / binHz));

        auto& band = bands[(size_t) i];
        band.firstBin = lo;
        band.firstWeight = (int) weights.size();
        double weightSum = 0.0;
        for (int k = lo; k <= hi; ++k)
        {
            const double w = 1.0 - std::abs(k * binHz - f) / reach;
            weights.push_back((float) std::max(0.0, w));
            weightSum += std::max(0.0, w);
        }
        band.numBins = std::max(0, hi - lo + 1);
        // The weighted mean power per bin times the bins in the band, less the
        // window's own spreading.
        band.norm = weightSum > 0.0 ? (float) (peakScale * (bandHz / binHz) / (noiseBandwidthBins * weightSum)) : 0.0f;
    }

    fallPerFrame = (float) (fallDbPerSecond * hopSize() / sampleRate);
    reset();
}

void SpectrumAnalyzer::reset()
{
    for (auto& h : history)
        std::fill(h.begin(), h.end(), 0.0f);
    writePos = 0;
    sinceFrame = 0;
    shown.fill(silenceDb);
}

int SpectrumAnalyzer::push(const float* const* channels, int numChannels, int numSamples)
{
    if (! isPrepared() || numChannels <= 0)
        return 0;
    // The tail of a fading signal must not slow the transform down.
    const juce::ScopedNoDenormals noDenormals;

    const int mask = fftLength - 1;
    const int hop = hopSize();
    int frames = 0;
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min({ numSamples - done, hop - sinceFrame, fftLength - writePos });
        for (int c = 0; c < 2; ++c)
        {
            auto* dest = history[(size_t) c].data() + writePos;
            if (c < numChannels)
                std::copy(channels[c] + done, channels[c] + done + n, dest);
            else
                std::fill(dest, dest + n, 0.0f);
        }
        done += n;
        writePos = (writePos + n) & mask;
        sinceFrame += n;
        if (sinceFrame == hop)
        {
            sinceFrame = 0;
            analyseFrame();
            ++frames;
        }
    }
    return frames;
}

void SpectrumAnalyzer::analyseFrame()
{
    // Both channels in one complex transform: left as the real part, right as
    // the imaginary part, oldest sample first.
    const int n = fftLength;
    const int mask = n - 1;
    const auto& left = history[0];
    const auto& right = history[1];
    for (int k = 0; k < n; ++k)
    {
        const auto at = (size_t) ((writePos + k) & mask);
        const float w = window[(size_t) k];
        timeData[(size_t) k] = { w * left[at], w * right[at] };
    }
    fft->perform(timeData.data(), freqData.data(), false);

    // Z(k) = L(k) + j R(k), with L and R the spectra of real signals, so
    // L(k) = (Z(k) + conj Z(n - k)) / 2 and R(k) = (Z(k) - conj Z(n - k)) / 2j;
    // |L|^2 + |R|^2 = (|Z(k)|^2 + |Z(n - k)|^2) / 2.
    for (int k = 0; k <= n / 2; ++k)
        binPower[(size_t) k] = 0.5f * (std::norm(freqData[(size_t) k]) + std::norm(freqData[(size_t) ((n - k) & mask)]));

    for (int i = 0; i < numPoints; ++i)
    {
        const auto& band = bands[(size_t) i];
        const float* w = weights.data() + band.firstWeight;
        const float* p = binPower.data() + band.firstBin;
        float sum = 0.0f;
        for (int k = 0; k < band.numBins; ++k)
            sum += w[k] * p[k];
        const float power = band.norm * sum;
        const float db = power > 0.0f ? std::max(silenceDb, 10.0f * std::log10(power)) : silenceDb;
        auto& level = shown[(size_t) i];
        level = std::max(db, std::max(silenceDb, level - fallPerFrame));
    }
}
