/*
 * Builds seeded stereo test tracks at 48 kHz in double precision from a few parts: noise, biquad
 * filters, sums of decaying partials, plucked-string delay lines and a small reverberator. Each
 * generator renders a sound into a Track, which holds two channel buffers of kSeconds * fs frames.
 * Track::add either places a sound at a start time or sums a whole track scaled by its own peak,
 * and interleaved() converts the result to float at the end. Randomness comes from a detail::Noise
 * seeded per source, and filters and oscillators keep state, so samples must be produced in time
 * order and the order of draws fixes the result. The public functions after detail combine these
 * parts into the finished sources.
 */
#pragma once

// Synthetic stand-ins for the tracks a channel strip meets: a sung and a spoken
// voice, a bass DI, close-miked drums with the bleed a real kit puts on each
// microphone, overheads and a room, guitars, a piano, a pad and a small mix. Each
// is four seconds of interleaved stereo at 48 kHz, the same on every run, scaled so
// that its sample peak lies at -6 dBFS (a track recorded with headroom).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace sources {

constexpr int kRate = 48000;
constexpr double kSeconds = 4.0;
// Track::interleaved scales each source so its sample peak is 10^(-6/20), about 0.501 of full
// scale.
constexpr double kPeakDb = -6.0;

namespace detail {

constexpr double kPi = 3.14159265358979323846;
// The sample rate as a double, so the time and frequency arithmetic below never divides integers.
constexpr double fs = kRate;

// A 32-bit xorshift generator with shifts 13, 17 and 5. Its state must stay nonzero, because zero
// maps to zero forever, which is why the constructor sets the lowest bit.
class Noise
{
public:
    explicit Noise(uint32_t seed) : state(seed | 1u) {}
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state runs from 1 to 2^32 - 1, so dividing by 2^31 and subtracting 1 gives values
        // strictly between -1 and 1; in() maps these onto (lo, hi).
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
    // Uniform in [lo, hi).
    double in(double lo, double hi) { return lo + (hi - lo) * 0.5 * (next() + 1.0); }

private:
    uint32_t state;
};

// A biquad in direct form I with the usual cookbook designs.
struct Biquad
{
    // The designs below fill b0, b1, b2, a1 and a2 in that order by aggregate initialisation,
    // already divided by a0. The four history values stay at zero, so every new filter starts
    // silent.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    // Example: bandPass(4500, 0.5) has w = 0.589 rad, alpha = 0.556, a0 = 1.556 and b0 = 0.357.
    // With b1 = 0 and b2 = -b0, the response is zero at DC and at Nyquist.
    static Biquad bandPass(double f, double q)   // 0 dB at the centre
    {
        const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        return { alpha / a0, 0, -alpha / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0 };
    }
    static Biquad highPass(double f, double q = 0.7071)
    {
        const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        return { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    }
    static Biquad lowPass(double f, double q = 0.7071)
    {
        const double w = 2 * kPi * f / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
        return { (1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    }

    // Gives one sample per call, and the history shifts after the output is formed. Each instance
    // must therefore be fed one stream in time order and never shared between channels.
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct Track
{
    std::vector<double> left, right;
    // Both channels start as kSeconds * fs = 192000 frames of silence, and every add below is
    // clipped to this length.
    Track() : left(static_cast<size_t>(kSeconds * fs), 0.0), right(left.size(), 0.0) {}
    size_t size() const { return left.size(); }

    // Adds a sound that starts at time t, placed with the two channel gains.
    void add(double t, const std::vector<double>& sound, double gainLeft, double gainRight)
    {
        // A negative start is clamped to zero and truncated to a whole frame. Samples past the end
        // of the track are dropped, not wrapped.
        const auto start = static_cast<size_t>(std::max(0.0, t) * fs);
        for (size_t i = 0; i < sound.size() && start + i < size(); ++i)
        {
            left[start + i] += gainLeft * sound[i];
            right[start + i] += gainRight * sound[i];
        }
    }
    void add(double t, const std::vector<double>& sound, double gain = 1.0) { add(t, sound, gain, gain); }
    // Adds another track, scaled so that its own peak would lie at the gains.
    void add(const Track& other, double gainLeft, double gainRight)
    {
        // peak() never returns less than 1e-12, so a silent track adds zeros instead of dividing
        // by zero.
        const double scale = 1.0 / other.peak();
        for (size_t i = 0; i < size(); ++i)
        {
            left[i] += gainLeft * scale * other.left[i];
            right[i] += gainRight * scale * other.right[i];
        }
    }
    void add(const Track& other, double gain) { add(other, gain, gain); }

    double peak() const
    {
        double p = 1e-12;
        for (size_t i = 0; i < size(); ++i)
            p = std::max({ p, std::abs(left[i]), std::abs(right[i]) });
        return p;
    }

    // Scaled so that its sample peak lies at kPeakDb.
    std::vector<float> interleaved() const
    {
        // Example: a mix peaking at 2.3 gets scale 0.501 / 2.3 = 0.218, so its largest sample
        // across both channels becomes 0.501. Each frame is written left, then right.
        const double scale = std::pow(10.0, kPeakDb / 20.0) / peak();
        std::vector<float> out(2 * size());
        for (size_t i = 0; i < size(); ++i)
        {
            out[2 * i] = static_cast<float>(left[i] * scale);
            out[2 * i + 1] = static_cast<float>(right[i] * scale);
        }
        return out;
    }
};

// A sum of decaying sine partials: partial k (from 1) at frequency(k) with
// amplitude(k), falling by e every 1 / decay(k) seconds. Each runs as a rotating
// phasor, which costs a few multiplications a sample.
template <typename Frequency, typename Amplitude, typename Decay>
std::vector<double> partials(double seconds, int count, Frequency frequency, Amplitude amplitude, Decay decay)
{
    // Every partial is summed into this one buffer. The loop assumes frequencies rise with k: the
    // first partial at or above 21.6 kHz ends the whole sum.
    std::vector<double> s(static_cast<size_t>(seconds * fs), 0.0);
    for (int k = 1; k <= count; ++k)
    {
        const double f = frequency(k);
        if (f >= 0.45 * fs)
            break;
        // Each step rotates the phasor by one sample's angle and shrinks it by e^(-decay/fs).
        // After one second its magnitude has therefore fallen by e^(-decay).
        const double shrink = std::exp(-decay(k) / fs);
        const double c = std::cos(2 * kPi * f / fs) * shrink, d = std::sin(2 * kPi * f / fs) * shrink;
        double re = amplitude(k), im = 0.0;
        for (auto& x : s)
        {
            // The imaginary part is taken before the rotation, so each partial is amplitude(k) *
            // sin(2 pi f t) * e^(-decay t). It starts at zero and so does not click at its onset.
            x += im;
            const double next = re * c - im * d;
            im = re * d + im * c;
            re = next;
        }
    }
    return s;
}

// Calls `at` once per sample, in increasing time order. The generators below pass lambdas that
// hold phases and filter states by reference, so they depend on that order.
inline std::vector<double> render(double seconds, const std::function<double(double)>& at)
{
    std::vector<double> s(static_cast<size_t>(seconds * fs));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = at(static_cast<double>(i) / fs);
    return s;
}

// ---- drums -------------------------------------------------------------------

inline std::vector<double> kick(Noise& noise)
{
    double phase = 0.0;
    auto click = Biquad::highPass(2500);
    return render(0.6, [&](double t) {
        // The pitch glides from 158 Hz at onset toward 48 Hz with a 30 ms time constant. Summing
        // it into a phase avoids the jumps that a changing f inside sin(2 pi f t) would cause.
        phase += 2 * kPi * (48.0 + 110.0 * std::exp(-t / 0.03)) / fs;
        // The body decays over 220 ms and rises over 0.8 ms, so it does not start on a step. The
        // high-passed click fades within a few milliseconds.
        const double body = std::sin(phase) * std::exp(-t / 0.22) * (1 - std::exp(-t / 0.0008));
        return body + 0.35 * click(noise.next()) * std::exp(-t / 0.0025);
    });
}

inline std::vector<double> snare(Noise& noise)
{
    auto wires = Biquad::bandPass(4500, 0.5);
    auto crack = Biquad::highPass(1200);
    return render(0.5, [&](double t) {
        const double attack = 1 - std::exp(-t / 0.0006);
        const double tone = (0.55 * std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.06)
                             + 0.3 * std::sin(2 * kPi * 330 * t) * std::exp(-t / 0.04));
        const double rattle = 0.8 * wires(crack(noise.next())) * std::exp(-t / 0.13);
        return attack * (tone + rattle);
    });
}

inline std::vector<double> hat(Noise& noise, bool open)
{
    auto hp1 = Biquad::highPass(7000), hp2 = Biquad::highPass(7000);
    const double decay = open ? 0.25 : 0.035;
    // Two cascaded high-passes at 7 kHz give a steeper slope than one. An open hat rings with a
    // 250 ms decay over one second; a closed one has a 35 ms decay over a quarter second.
    return render(open ? 1.0 : 0.25, [&](double t) { return 0.5 * hp2(hp1(noise.next())) * std::exp(-t / decay); });
}

inline std::vector<double> crash(Noise& noise)
{
    auto hp = Biquad::highPass(3500), shimmer = Biquad::bandPass(6500, 0.8);
    return render(3.5, [&](double t) {
        const double n = hp(noise.next());
        return (0.4 * n + 0.5 * shimmer(n)) * std::exp(-t / 1.1) * (1 - std::exp(-t / 0.002));
    });
}

inline std::vector<double> tom(Noise& noise, double pitch)
{
    double phase = 0.0;
    auto stick = Biquad::bandPass(3000, 0.8);
    return render(1.2, [&](double t) {
        // As with the kick, the pitch starts 25 % high and settles over 60 ms. The partial at 2.7
        // times the phase is inharmonic.
        phase += 2 * kPi * pitch * (1 + 0.25 * std::exp(-t / 0.06)) / fs;
        const double body = (std::sin(phase) + 0.25 * std::sin(2.7 * phase)) * std::exp(-t / 0.38);
        return body * (1 - std::exp(-t / 0.001)) + 0.5 * stick(noise.next()) * std::exp(-t / 0.004);
    });
}

// Two bars at 120 BPM of a rock beat; lean scales each drum (pan, level) for the
// microphone that hears it.
struct KitMix
{
    double kick = 1, snare = 1, hats = 1, toms = 1, crash = 1;
    double kickPan = 0, snarePan = 0.1, hatPan = -0.4, tomPan = 0.3, crashPan = 0.45;
};

inline Track kit(const KitMix& mix, uint32_t seed)
{
    Noise noise(seed);
    Track t;
    // At 120 BPM a beat is 0.5 s and a bar of four beats is 2 s, so the two bars fill the
    // four-second track.
    const double beat = 0.5;
    auto place = [&](double when, const std::vector<double>& s, double level, double pan) {
        // Equal-power panning: pan 0 gives 0.707 on each side and pan 1 puts everything on the
        // right. The squared gains always sum to level squared.
        t.add(when, s, level * std::sqrt(0.5 * (1 - pan)), level * std::sqrt(0.5 * (1 + pan)));
    };
    for (int bar = 0; bar < 2; ++bar)
    {
        const double b0 = bar * 4 * beat;
        // Kicks fall on beat one, the and of two, and beat three; snares fall on two and four.
        // Each hit gets a freshly rendered sound and a random level between 0.85 and 1.
        for (double k : { 0.0, 1.5, 2.0 })
            place(b0 + k * beat, kick(noise), mix.kick * noise.in(0.85, 1.0), mix.kickPan);
        for (double s : { 1.0, 3.0 })
            place(b0 + s * beat, snare(noise), mix.snare * noise.in(0.85, 1.0), mix.snarePan);
        // Eight eighth notes per bar, with on-beats louder than off-beats; the last hat of each
        // bar is open.
        for (int h = 0; h < 8; ++h)
            place(b0 + h * 0.5 * beat, hat(noise, h == 7), mix.hats * (h % 2 == 0 ? 0.8 : 0.55), mix.hatPan);
    }
    // A fill into the next bar: three toms, high to low, and a crash on the one.
    const double fill = 3.0;
    const double pitches[] = { 150, 110, 82 };
    // The toms fall at 3.0, 3.25 and 3.5 s, each panned 0.3 further left than the one before.
    for (int i = 0; i < 3; ++i)
        place(fill + i * 0.25, tom(noise, pitches[i]), mix.toms * noise.in(0.85, 1.0), mix.tomPan - 0.3 * i);
    // Every sound and random level comes from the one Noise in call order, so the seed fixes the
    // whole kit. The 3.5 s crash placed at 0.0 fits within the track.
    place(0.0, crash(noise), mix.crash * 0.7, mix.crashPan);
    return t;
}

// A close microphone: every drum in the middle, at the levels the microphone
// hears them (its own drum at 1, the rest as bleed).
inline Track closeMic(KitMix levels, uint32_t seed)
{
    // Works on a copy taken by value, so the caller's KitMix is untouched. With every pan zeroed,
    // place() gives each drum 0.707 on both channels.
    levels.kickPan = levels.snarePan = levels.hatPan = levels.tomPan = levels.crashPan = 0.0;
    return kit(levels, seed);
}

// A room: a small Schroeder reverberator (four damped combs, two all-passes) per
// channel, with slightly different delays for width.
inline Track reverberate(const Track& dry, double decay)
{
    Track wet;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& in = ch == 0 ? dry.left : dry.right;
        auto& out = ch == 0 ? wet.left : wet.right;
        // The right channel's delays are 23 samples longer, which makes the two channels differ.
        // The first comb's 1693 samples last about 35 ms at 48 kHz.
        const int spread = ch * 23;
        const int combDelays[] = { 1693 + spread, 1759 + spread, 1621 + spread, 1548 + spread };
        const int allpassDelays[] = { 245 + spread, 605 + spread };
        std::vector<std::vector<double>> combs, allpasses;
        for (int d : combDelays)
            combs.emplace_back(static_cast<size_t>(d), 0.0);
        for (int d : allpassDelays)
            allpasses.emplace_back(static_cast<size_t>(d), 0.0);
        // Each comb has its own state for a one-pole low-pass inside its feedback path, so high
        // frequencies die away faster than low ones.
        double damp[4] = {};
        for (size_t i = 0; i < in.size(); ++i)
        {
            double sum = 0.0;
            for (size_t c = 0; c < 4; ++c)
            {
                auto& line = combs[c];
                double& slot = line[i % line.size()];
                const double y = slot;
                // This low-pass has unity gain at DC (0.7 / (1 - 0.3) = 1). The loop gain is
                // therefore decay, and a decay below 1 keeps each comb stable.
                damp[c] = 0.7 * y + 0.3 * damp[c];
                // The slot is read before it is written, so each ring buffer, indexed by i modulo
                // its size, delays by its full length.
                slot = in[i] + decay * damp[c];
                sum += y;
            }
            double y = 0.25 * sum;
            for (auto& line : allpasses)
            {
                double& slot = line[i % line.size()];
                const double delayed = slot;
                // A Schroeder all-pass with gain 0.5. The output works out to 0.75 times the
                // delayed value minus 0.5 times the input, which passes all frequencies at equal
                // gain while spreading the echoes in time.
                slot = y + 0.5 * delayed;
                y = delayed - 0.5 * slot;
            }
            out[i] = y;
        }
    }
    return wet;
}

// ---- voices ------------------------------------------------------------------

// The correction that takes a sawtooth's step out of band (phase in cycles, step
// the phase increment per sample).
inline double polyBlep(double phase, double step)
{
    // Near the wrap, the naive sawtooth 1 - 2 phase jumps by 2. These two quadratic pieces, one
    // sample wide on either side of the jump, round off that step to reduce the aliasing it would
    // cause.
    if (phase < step)
    {
        const double t = phase / step;
        return 2 * t - t * t - 1;
    }
    if (phase > 1 - step)
    {
        const double t = (phase - 1) / step;
        return t * t + 2 * t + 1;
    }
    return 0.0;
}

struct Vowel
{
    double f1, f2, f3;
};

struct VoiceStyle
{
    double f0;             // Hz, the phrase's base pitch
    // Syllable lengths and the gaps after them are drawn uniformly from these ranges, in seconds.
    double syllableMin, syllableMax, gapMin, gapMax;
    double pauseEvery;     // a longer pause after this many syllables
    double pause;
    double floorDb;        // room noise under the voice
    double melody;         // how far the pitch moves, in semitones
    uint32_t seed;
};

inline Track voice(const VoiceStyle& style)
{
    // Each entry holds three resonance frequencies in Hz, used as the centres of the three
    // band-passes below.
    static const Vowel vowels[] = { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 530, 1840, 2480 },
                                    { 570, 840, 2410 }, { 300, 870, 2240 } };
    Noise noise(style.seed);
    Track t;
    std::vector<double> dry(t.size(), 0.0);

    // Syllables: a glottal source (a band-limited sawtooth: harmonics falling 6 dB
    // per octave, up to 7 kHz) through three formant resonators, with an onset and
    // a release, a random loudness and pitch.
    double time = 0.15, phase = 0.0;
    // Counts syllables, both to place a sibilant on every fourth one and to time the longer
    // pauses.
    int count = 0;
    while (time < kSeconds - 0.2)
    {
        const double length = noise.in(style.syllableMin, style.syllableMax);
        const double level = std::pow(10.0, noise.in(-9.0, 0.0) / 20.0);
        // The pitch moves in whole semitones. A melody of 7 gives a rounded draw of 0 to 7
        // semitones above f0, and a melody of 0 keeps f0 fixed.
        const double pitch = style.f0 * std::pow(2.0, std::round(noise.in(0, style.melody)) / 12.0);
        // Truncating a draw in (0, 4.999) picks one of the five entries.
        const auto& v = vowels[static_cast<int>(noise.in(0, 4.999))];
        Biquad f1 = Biquad::bandPass(v.f1, 6), f2 = Biquad::bandPass(v.f2, 10), f3 = Biquad::bandPass(v.f3, 14);
        Biquad top = Biquad::lowPass(7000);
        // Syllables whose count is 2, 6, 10 and so on get 110 ms of band-passed hiss before the
        // vowel. The hiss is shaped by a half sine, so it starts and ends at zero.
        const bool sibilant = count % 4 == 2;
        const double consonant = sibilant ? 0.11 : 0.0;
        auto hiss = Biquad::bandPass(6500, 1.2);
        auto hissHp = Biquad::highPass(4000);
        const auto start = static_cast<size_t>(time * fs);
        // A syllable that runs past the end of the track is cut off there; it never wraps.
        const auto n = static_cast<size_t>((length + consonant) * fs);
        for (size_t i = 0; i < n && start + i < dry.size(); ++i)
        {
            const double s = static_cast<double>(i) / fs;
            double out = 0.0;
            if (s < consonant)
            {
                out = 0.5 * level * hiss(hissHp(noise.next())) * std::sin(kPi * s / consonant);
            }
            else
            {
                const double v0 = s - consonant;
                // Adds a 0.4 % vibrato at 5.5 Hz and a scoop that starts 3 % flat and settles over
                // 50 ms.
                const double f = pitch * (1 + 0.004 * std::sin(2 * kPi * 5.5 * v0)) * (1 - 0.03 * std::exp(-v0 / 0.05));
                const double step = f / fs;
                // The phase carries over from one syllable to the next, so each vowel starts where
                // the previous one left off.
                phase += step;
                phase -= std::floor(phase);
                // The sawtooth falls from 1 to -1 over each cycle, with polyBlep smoothing its
                // upward jump. It is scaled by pi / 2 before the 7 kHz low-pass.
                const double source = top(0.5 * kPi * (1.0 - 2.0 * phase + polyBlep(phase, step)));
                // A 25 ms linear onset and a 50 ms linear release. The second resonator is
                // weighted 0.6 and the third 0.3.
                const double envelope = std::min(1.0, v0 / 0.025) * std::min(1.0, (length - v0) / 0.05);
                out = level * envelope * (f1(source) + 0.6 * f2(source) + 0.3 * f3(source));
            }
            dry[start + i] += out;
        }
        time += consonant + length + noise.in(style.gapMin, style.gapMax);
        // With pauseEvery 7, the pause follows the 7th, 14th and later syllables.
        if (++count % static_cast<int>(style.pauseEvery) == 0)
            time += style.pause;
    }

    // The room: a soft noise floor, darker than white, and a little low rumble.
    auto floorTone = Biquad::lowPass(2500);
    const double floorGain = std::pow(10.0, style.floorDb / 20.0);
    for (size_t i = 0; i < dry.size(); ++i)
    {
        const double s = static_cast<double>(i) / fs;
        // Example: a floorDb of -64 gives a floorGain of 6.3e-4. The low-passed noise is tripled,
        // and a 45 Hz sine is added at that same gain.
        dry[i] += floorGain * (3.0 * floorTone(noise.next()) + std::sin(2 * kPi * 45 * s));
    }
    // The same dry signal goes to both channels, so every voice is centred until a caller pans it.
    t.add(0.0, dry);
    return t;
}

// ---- strings and keys --------------------------------------------------------

// A plucked string (Karplus-Strong with a two-point average and a tuning all-pass).
inline std::vector<double> pluck(Noise& noise, double f, double seconds, double brightness, double sustain)
{
    const double period = fs / f;
    // Example: at 82.41 Hz the period is about 582.48 samples. The two-point average adds half a
    // sample, so the line holds 581 and the tuning all-pass covers the remaining 0.98.
    const int n = static_cast<int>(period - 0.5);
    const double frac = period - 0.5 - n;
    // The coefficient of a first-order all-pass that delays by frac samples; here it is (1 - 0.98)
    // / (1 + 0.98), about 0.012.
    const double c = (1 - frac) / (1 + frac);
    std::vector<double> line(static_cast<size_t>(n));
    // The line starts as low-passed noise whose cutoff is pitch times brightness, capped at 18
    // kHz.
    auto tone = Biquad::lowPass(std::min(18000.0, f * brightness));
    for (auto& x : line)
        x = tone(noise.next());
    double last = 0.0, apIn = 0.0, apOut = 0.0;
    size_t at = 0;
    return render(seconds, [&](double) {
        const double x = line[at];
        // Both sustain below 1 and the averaging lose energy on each trip round the line, the
        // averaging mostly at high frequencies, so the tone darkens as it fades.
        const double averaged = sustain * 0.5 * (x + last);
        last = x;
        const double tuned = c * averaged + apIn - c * apOut;
        apIn = averaged;
        apOut = tuned;
        line[at] = tuned;
        at = (at + 1) % line.size();
        return x;
    });
}

// Note 69 is 440 Hz and each step is one equal-tempered semitone, so 28 gives 41.2 Hz.
inline double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// ---- the sources -------------------------------------------------------------

} // namespace detail

using detail::Track;

inline Track leadVocal()
{
    // Values follow VoiceStyle's field order: f0, syllable range, gap range, pauseEvery, pause,
    // floorDb, melody, seed.
    return detail::voice({ 220.0, 0.18, 0.42, 0.04, 0.10, 7, 0.35, -64.0, 7.0, 11u });
}

inline Track backingVocals()
{
    // Three voices in a chord, two of them panned.
    Track t;
    // All three voices share seed 21 and melody 0, so they draw the same numbers and sing the same
    // syllables at the same times; only f0 differs. Each is scaled so its own peak sits at the
    // given gains.
    t.add(detail::voice({ 220.0, 0.30, 0.50, 0.05, 0.08, 6, 0.3, -64.0, 0.0, 21u }), 0.5);
    t.add(detail::voice({ 277.2, 0.30, 0.50, 0.05, 0.08, 6, 0.3, -64.0, 0.0, 21u }), 0.45, 0.2);
    t.add(detail::voice({ 329.6, 0.30, 0.50, 0.05, 0.08, 6, 0.3, -64.0, 0.0, 21u }), 0.2, 0.45);
    return t;
}

inline Track spokenVoice()
{
    return detail::voice({ 120.0, 0.10, 0.26, 0.03, 0.12, 9, 0.6, -58.0, 4.0, 31u });
}

// KitMix levels in order kick, snare, hats, toms, crash: the named drum at 1 and the others as
// bleed. closeMic zeroes the pans.
inline Track kickTrack() { return detail::closeMic({ 1.0, 0.1, 0.05, 0.05, 0.03 }, 41u); }
inline Track snareTrack() { return detail::closeMic({ 0.15, 1.0, 0.25, 0.1, 0.1 }, 43u); }
inline Track tomTrack() { return detail::closeMic({ 0.12, 0.15, 0.08, 1.0, 0.2 }, 47u); }

inline Track overheads()
{
    auto t = detail::kit({ 0.35, 0.6, 1.2, 0.5, 1.3 }, 53u);
    // The reverb is scaled so its peak is 30 % of the dry kit's peak.
    t.add(detail::reverberate(t, 0.6), 0.3 * t.peak());
    return t;
}

inline Track drumRoom()
{
    const auto dry = detail::kit({ 0.6, 0.7, 0.4, 0.5, 0.6 }, 59u);
    auto t = detail::reverberate(dry, 0.8);
    // Here the wet signal leads, and the dry kit is added with its peak at half the reverb's peak.
    t.add(dry, 0.5 * t.peak());
    return t;
}

inline Track drumKit()
{
    auto t = detail::kit({ 1.0, 1.0, 0.5, 1.0, 0.5 }, 61u);
    t.add(detail::reverberate(t, 0.5), 0.2 * t.peak());
    return t;
}

inline Track bassDi()
{
    using namespace detail;
    Noise noise(71u);
    Track t;
    const int notes[] = { 28, 28, 40, 28, 31, 31, 33, 35 };   // E1 ... B1, eighth notes
    for (int i = 0; i < 16; ++i)
    {
        const double f = midiHz(notes[i % 8]);
        const double level = noise.in(0.75, 1.0);
        auto finger = Biquad::bandPass(1800, 1.0);
        // The string has 14 harmonics of f, with amplitudes k^-1.1 and decay rates of 1.2 + 0.7 k
        // per second. It is rendered for the same 0.25 s as the note, so string[at++] below never
        // runs past its end.
        const auto string = partials(
            0.25, 14, [&](int k) { return k * f; }, [](int k) { return std::pow(k, -1.1); },
            [](int k) { return 1.2 + 0.7 * k; });
        size_t at = 0;
        // A 3 ms attack and a 10 ms release keep the joins between notes from clicking. Sixteen
        // notes of 0.25 s fill the four seconds.
        const auto note = render(0.25, [&](double s) {
            const double edge = std::min(1.0, s / 0.003) * std::min(1.0, (0.25 - s) / 0.01);
            return edge * (string[at++] + 0.3 * finger(noise.next()) * std::exp(-s / 0.004));
        });
        t.add(i * 0.25, note, level);
    }
    return t;
}

inline Track electricGuitar()
{
    using namespace detail;
    Noise noise(83u);
    Track t;
    const int roots[] = { 40, 40, 43, 45 };
    std::vector<double> dry(t.size(), 0.0);
    for (int i = 0; i < 16; ++i)
    {
        // The root changes every four plucks. The first of each four rings with sustain 0.998; the
        // other three are muted with 0.985.
        const int root = roots[(i / 4) % 4];
        const bool muted = i % 4 != 0;
        const double length = 0.25;
        for (int interval : { 0, 7, 12 })
        {
            // Each pluck stacks root, fifth and octave, faded out over its last 10 ms.
            const auto s = pluck(noise, midiHz(root + interval), length, 12.0, muted ? 0.985 : 0.998);
            const auto start = static_cast<size_t>(i * length * fs);
            for (size_t k = 0; k < s.size() && start + k < dry.size(); ++k)
                dry[start + k] += s[k] * std::min(1.0, (length - k / fs) / 0.01);
        }
    }
    // The amplifier: drive into a soft clipper, then a speaker's top-end roll-off
    // with a presence bump, and its hiss.
    auto cabinet1 = Biquad::lowPass(5000), cabinet2 = Biquad::lowPass(6000, 1.1);
    auto box = Biquad::bandPass(2500, 1.0);
    for (auto& x : dry)
    {
        // tanh clips softly: small samples are raised about five times, and large ones approach 1.
        const double driven = std::tanh(5.0 * x);
        const double shaped = cabinet2(cabinet1(driven));
        x = shaped + 0.3 * box(shaped) + 0.002 * noise.next();
    }
    t.add(0.0, dry);
    return t;
}

inline Track acousticGuitar()
{
    using namespace detail;
    Noise noise(89u);
    Track t;
    const int chords[2][6] = { { 40, 47, 52, 56, 59, 64 }, { 45, 52, 57, 61, 64, 69 } };
    auto boom = Biquad::bandPass(105, 2.0);
    std::vector<double> dry(t.size(), 0.0);
    for (int strum = 0; strum < 16; ++strum)
    {
        // Eight strums of one chord, then eight of the other. Down strums run from the first entry
        // up at full level; up strums run back down at 0.6.
        const auto& chord = chords[(strum / 8) % 2];
        const bool down = strum % 2 == 0;
        const double level = down ? 1.0 : 0.6;
        for (int s = 0; s < 6; ++s)
        {
            const int string = down ? s : 5 - s;
            const auto note = pluck(noise, midiHz(chord[string]), 0.5, 30.0, 0.996);
            // Strings sound 12 ms apart within a strum, and each 0.5 s note overlaps the next
            // strum, which comes 0.25 s later.
            const auto start = static_cast<size_t>((strum * 0.25 + s * 0.012) * fs);
            for (size_t k = 0; k < note.size() && start + k < dry.size(); ++k)
                dry[start + k] += level * note[k];
        }
    }
    // Adds a 105 Hz resonance on top of the dry signal, in place.
    for (auto& x : dry)
        x += 0.6 * boom(x);
    // The left channel is slightly quieter than the right.
    t.add(0.0, dry, 0.9, 1.0);
    return t;
}

inline Track piano()
{
    using namespace detail;
    Noise noise(97u);
    Track t;
    struct Note
    {
        double when;
        int key;
        double velocity;
    };
    const Note notes[] = { { 0.0, 36, 0.9 }, { 0.0, 48, 0.6 }, { 0.0, 52, 0.55 }, { 0.0, 55, 0.55 },
                           { 0.5, 67, 0.8 }, { 1.0, 72, 0.85 }, { 1.5, 71, 0.7 }, { 2.0, 33, 0.9 },
                           { 2.0, 45, 0.6 }, { 2.0, 48, 0.55 }, { 2.0, 52, 0.55 }, { 2.5, 69, 0.8 },
                           { 3.0, 76, 0.9 }, { 3.5, 74, 0.7 } };
    for (const auto& n : notes)
    {
        const double f = midiHz(n.key);
        auto hammer = Biquad::bandPass(2 * f + 400, 1.0);
        // The partial count falls as pitch rises, so partials stay below 12 kHz, with at most 16.
        // The square-root term stretches the upper partials sharp.
        const auto strings = partials(
            2.0, std::min(16, static_cast<int>(12000 / f)), [&](int k) { return k * f * std::sqrt(1 + 0.0004 * k * k); },
            [](int k) { return std::pow(k, -1.3); }, [](int k) { return 0.7 + 0.25 * k; });
        size_t at = 0;
        const auto sound = render(2.0, [&](double s) {
            return std::min(1.0, s / 0.002) * strings[at++] + 0.4 * hammer(noise.next()) * std::exp(-s / 0.01);
        });
        // Linear panning by key: key 36 gives pan -0.45, for gains of 1.45 and 0.55 times
        // velocity, while key 76 leans right by 0.55.
        const double pan = (n.key - 54) / 40.0;
        t.add(n.when, sound, n.velocity * (1 - pan), n.velocity * (1 + pan));
    }
    return t;
}

inline Track pad()
{
    using namespace detail;
    Track t;
    const int chord[] = { 48, 55, 60, 64, 71 };
    for (int side = 0; side < 2; ++side)
    {
        auto& out = side == 0 ? t.left : t.right;
        auto warm1 = Biquad::lowPass(2800), warm2 = Biquad::lowPass(3200);
        // One phase per oscillator: five keys times three detunes.
        std::vector<double> phases(15, 0.0);
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double s = static_cast<double>(i) / fs;
            double v = 0.0;
            int voice = 0;
            for (int key : chord)
                for (double detune : { -0.12, 0.0, 0.12 })
                {
                    // Each key gets detunes of 12 cents either side. The whole left channel is 3
                    // cents flat and the right 3 cents sharp, so the channels beat against each
                    // other.
                    const double f = midiHz(key) * std::pow(2.0, (detune + (side == 0 ? -0.03 : 0.03)) / 12.0);
                    double& p = phases[static_cast<size_t>(voice++)];
                    p += f / fs;
                    p -= std::floor(p);
                    v += 2 * p - 1;
                }
            // A 0.6 s fade-in, a 0.4 s fade-out ending at the track's end, and a 0.3 Hz swell of
            // plus or minus 15 %.
            const double swell = std::min(1.0, s / 0.6) * std::min(1.0, (kSeconds - s) / 0.4)
                                 * (0.85 + 0.15 * std::sin(2 * kPi * 0.3 * s));
            out[i] = swell * warm2(warm1(v));
        }
    }
    return t;
}

inline Track mix()
{
    Track t;
    // Each part is scaled so its own peak sits at the given gain. The sum is brought to -6 dBFS
    // only by interleaved().
    t.add(drumKit(), 0.7);
    t.add(bassDi(), 0.55);
    t.add(pad(), 0.25);
    t.add(electricGuitar(), 0.2);
    t.add(leadVocal(), 0.6);
    return t;
}

} // namespace sources
