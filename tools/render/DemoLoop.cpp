/*
 * Synthesises a stereo drum-and-bass loop that comes out the same on every run. The voice
 * functions each add one decaying hit or note into a Track of per-channel doubles, and
 * drumAndBassLoop places them on a sixteenth-note grid read from pattern strings. The mix is then
 * scaled to a -3 dBFS peak and interleaved. One Noise generator is shared by the snares, the hats
 * and the hiss in call order, so reordering the voices changes the samples.
 */
#include "DemoLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {

const char* const kDemoSettings[] = {
    "hpf=30", "lf_gain=3", "lf_freq=70", "hmf_gain=2", "hmf_freq=2500", "hf_gain=3", "hf_freq=10000",
    "gate_on=1", "gate_thresh=-50", "gate_range=30",
    "tr_attack=40",
    "comp_on=1", "comp_thresh=-22", "comp_ratio=4", "comp_release=200",
    "console=1", "drive=18",
    "level_match=1",
};
// Counted from the array itself, so an added or removed setting changes the count with it.
const int kNumDemoSettings = static_cast<int>(sizeof kDemoSettings / sizeof kDemoSettings[0]);

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeatsPerMinute = 120.0;
// At 120 BPM a step lasts 60 / 120 / 4 = 0.125 s, so the 8 s loop holds 64 steps.
constexpr int kStepsPerBeat = 4;   // sixteenth notes

// A small fixed generator, so the loop is identical everywhere.
class Noise
{
public:
    // An xorshift step. The state must never become zero, because xorshift keeps zero at zero.
    // Dividing by 2^31 and subtracting 1 maps the 32-bit state onto [-1, 1).
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state = 0x9E3779B9u;
};

struct Track
{
    std::vector<double> left, right;
    explicit Track(size_t n) : left(n, 0.0), right(n, 0.0) {}
    // Samples past the end are dropped, so the tail of a late hit is cut off at the loop's end
    // instead of wrapping round.
    void add(size_t i, double l, double r)
    {
        if (i < left.size())
        {
            left[i] += l;
            right[i] += r;
        }
    }
};

// The pitch falls from 120 Hz (48 + 72) toward 48 Hz with a 35 ms time constant, under a 180 ms
// amplitude decay, for 0.6 s. The phase is summed sample by sample because the frequency keeps
// changing; sin(2*pi*f(t)*t) would bend the sweep.
void kick(Track& t, size_t start, double fs, double level)
{
    double phase = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.6 * fs); ++i)
    {
        const double s = static_cast<double>(i) / fs;
        const double frequency = 48.0 + 72.0 * std::exp(-s / 0.035);
        phase += 2.0 * kPi * frequency / fs;
        const double x = level * std::exp(-s / 0.18) * std::sin(phase);
        t.add(start + i, x, x);
    }
}

// A 190 Hz tone decaying over 50 ms, plus brightened noise decaying over 110 ms, lasting 0.4 s.
// The right channel gets 0.95 of the left.
void snare(Track& t, size_t start, double fs, double level, Noise& noise)
{
    double previous = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(0.4 * fs); ++i)
    {
        const double s = static_cast<double>(i) / fs;
        const double white = noise.next();
        const double bright = white - previous;   // first difference: tilted to the top
        previous = white;
        const double x = level * (0.55 * std::exp(-s / 0.05) * std::sin(2.0 * kPi * 190.0 * s)
                                  + 0.45 * std::exp(-s / 0.11) * bright);
        t.add(start + i, x, 0.95 * x);
    }
}

// The hit lasts eight time constants, where the envelope has fallen to about e^-8, so nothing
// audible is cut. The left channel gets 0.7 of the right.
void hat(Track& t, size_t start, double fs, double level, double decay, Noise& noise)
{
    double w1 = 0.0, w2 = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(8.0 * decay * fs); ++i)
    {
        const double s = static_cast<double>(i) / fs;
        const double white = noise.next();
        const double bright = white - 2.0 * w1 + w2;   // second difference: only the top end
        w2 = w1;
        w1 = white;
        const double x = level * std::exp(-s / decay) * bright;
        t.add(start + i, 0.7 * x, x);
    }
}

// With edge at 0.004 s, a 48 kHz note gets a 192-sample linear fade-in and a 192-sample fade-out
// after length. The 0.3 s exponential decay runs on top of both fades.
void bassNote(Track& t, size_t start, size_t length, double frequency, double fs, double level)
{
    // A sawtooth through a one-pole low-pass, with a short attack and release.
    const double coef = 1.0 - std::exp(-2.0 * kPi * 500.0 / fs);
    const auto edge = static_cast<size_t>(0.004 * fs);
    double phase = 0.0, smoothed = 0.0;
    for (size_t i = 0; i < length + edge; ++i)
    {
        phase += frequency / fs;
        // The phase is kept in [0, 1), so 2 * phase - 1 is a sawtooth from -1 to 1.
        phase -= std::floor(phase);
        smoothed += coef * ((2.0 * phase - 1.0) - smoothed);
        double envelope = std::exp(-static_cast<double>(i) / fs / 0.3);
        if (i < edge)
            envelope *= static_cast<double>(i) / static_cast<double>(edge);
        if (i >= length)
            envelope *= 1.0 - static_cast<double>(i - length) / static_cast<double>(edge);
        const double x = level * envelope * smoothed;
        t.add(start + i, x, x);
    }
}

} // namespace

// At 48 kHz this gives 384000 frames. at(step) turns a step into a frame, for example at(1) =
// 0.125 * 48000 = 6000.
std::vector<float> drumAndBassLoop(int sampleRate)
{
    const double fs = sampleRate;
    const auto frames = static_cast<size_t>(std::lround(kDemoSeconds * fs));
    const double stepSeconds = 60.0 / kBeatsPerMinute / kStepsPerBeat;
    const int steps = static_cast<int>(std::lround(kDemoSeconds / stepSeconds));   // 64: four bars
    auto at = [&](int step) { return static_cast<size_t>(std::lround(step * stepSeconds * fs)); };

    Track mix(frames);
    Noise noise;

    // Sixteen steps per bar. x = hit.
    const char* const kickPattern  = "x.........x.....";
    const char* const kickFill     = "x.........x..x..";
    const char* const snarePattern = "....x.......x...";
    const char* const hatPattern   = "x.x.x.x.x.x.x.o.";
    // Bass: one note name per step, '.' rests; E1, G1, A1 and D2.
    const char* const bassPattern[] = { "E..E..G.A...E.D.", "E..E..G.A..AG.E." };
    auto bassFrequency = [](char note) {
        switch (note)
        {
            case 'E': return 41.20;
            case 'G': return 49.00;
            case 'A': return 55.00;
            // Any character other than E, G or A, not only D, gets the D2 frequency.
            default: return 73.42;   // D2
        }
    };

    for (int step = 0; step < steps; ++step)
    {
        const int bar = step / 16, position = step % 16;
        // Odd bars use the fill, which adds a kick at position 13.
        const char* kicks = bar % 2 == 1 ? kickFill : kickPattern;
        if (kicks[position] == 'x')
            kick(mix, at(step), fs, 0.9);
        if (snarePattern[position] == 'x')
            snare(mix, at(step), fs, 0.55, noise);
        // The off-beat eighths (positions 2, 6, 10 and 14) are louder, at 0.10 against 0.07. The
        // 'o' at position 14 is an open hat with a 0.12 s decay; the others decay over 0.02 s.
        if (hatPattern[position] != '.')
            hat(mix, at(step), fs, position % 4 == 2 ? 0.10 : 0.07, hatPattern[position] == 'o' ? 0.12 : 0.02, noise);
        const char note = bassPattern[bar % 2][position];
        if (note != '.')
            bassNote(mix, at(step), at(1) * 3 / 2, bassFrequency(note), fs, 0.32);
    }

    // A faint hiss under everything, for the gate to take out between the hits.
    for (size_t i = 0; i < frames; ++i)
        mix.add(i, 0.0006 * noise.next(), 0.0006 * noise.next());

    double peak = 0.0;
    for (size_t i = 0; i < frames; ++i)
        peak = std::max({ peak, std::abs(mix.left[i]), std::abs(mix.right[i]) });
    // The -3 dB gain is about 0.708 divided by the loudest sample of either channel.
    const double gain = std::pow(10.0, -3.0 / 20.0) / peak;

    std::vector<float> interleaved(2 * frames);
    for (size_t i = 0; i < frames; ++i)
    {
        interleaved[2 * i] = static_cast<float>(gain * mix.left[i]);
        interleaved[2 * i + 1] = static_cast<float>(gain * mix.right[i]);
    }
    return interleaved;
}

} // namespace render
