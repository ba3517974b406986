#pragma once

#include <array>
#include <complex>
#include <memory>
#include <vector>

namespace juce::dsp {
class FFT;
}

// The spectrum of one signal (mono or stereo) as the EQ displays draw it behind
// their curves, worked out from its samples off the audio thread.
//
// Measuring: Hann-windowed FFTs of about 6 Hz resolution (8192 points at 44.1 and
// 48 kHz, doubled with each doubling of the rate), a new one every third of a
// window (two thirds overlap, 16 to 18 frames a second at any rate); the two
// channels' powers add up. Each display point shows the power within a sixth of
// an octave around its frequency (a triangular weighting whose equivalent width is
// that sixth), in dB calibrated so that a sine reads its peak level: a 0 dBFS sine
// reads 0 dB, and pink noise, whose power per octave is constant, reads flat.
// Ballistics: a point rises at once and falls at 20 dB per second of audio.
//
// Every buffer is allocated by prepare; push and the readers allocate nothing.

class SpectrumAnalyzer
{
public:
    // Display points from 20 Hz to 20 kHz, even in log frequency: the EQ curve's axis.
    static constexpr int numPoints = 192;
    static constexpr double smoothingOctaves = 1.0 / 6.0;
    static constexpr double fallDbPerSecond = 20.0;
    // The optional tilt: +4.5 dB per octave above 1 kHz, -4.5 dB per octave below.
    static constexpr double tiltDbPerOctave = 4.5;
    static constexpr double tiltPivotHz = 1000.0;
    // Levels never go below this (digital silence), far under any display's floor.
    static constexpr float silenceDb = -240.0f;

    static double pointFrequency(int i);
    // The tilt's lift at point i, in dB (from a table).
    static float tiltDb(int i);
    // FFT length for a sample rate: a power of two of at least 4096 points whose
    // bins are 6 Hz apart or closer.
    static int fftSizeFor(double sampleRate);

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();

    // Allocates everything for the rate and starts from silence.
    void prepare(double sampleRate);
    bool isPrepared() const { return fftLength > 0; }
    double sampleRate() const { return rate; }
    int fftSize() const { return fftLength; }
    int hopSize() const { return hopFor(fftLength); }
    static int hopFor(int fftSize) { return (fftSize + 2) / 3; }

    // Back to silence without allocating: empty history, every level at silenceDb.
    void reset();

    // Takes numSamples samples of numChannels channels (1 or 2; more are ignored)
    // and analyses a frame after every hop. Returns the frames analysed.
    int push(const float* const* channels, int numChannels, int numSamples);

    // The levels shown at the display points, in dB, without the tilt.
    const std::array<float, numPoints>& levels() const { return shown; }

private:
    void analyseFrame();

    // One display point's triangular weighting over a run of FFT bins.
    struct Band
    {
        int firstBin = 0;
        int numBins = 0;
        int firstWeight = 0;   // index into weights
        float norm = 0.0f;     // turns the weighted sum into the band's power
    };

    double rate = 0.0;
    int fftLength = 0;
    int writePos = 0;
    int sinceFrame = 0;
    float fallPerFrame = 0.0f;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::array<std::vector<float>, 2> history;   // circular, fftLength each
    std::vector<std::complex<float>> timeData, freqData;
    std::vector<float> binPower;
    std::array<Band, numPoints> bands {};
    std::vector<float> weights;
    std::array<float, numPoints> shown {};
};
