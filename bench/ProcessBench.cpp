// processBlock at 48 kHz stereo. Reports the real-time factor (seconds of audio
// processed per second of CPU) and the share of one core the plug-in needs.
#include "VovuzaAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <random>

namespace {

constexpr double kRate = 48000;

void setPlain(VovuzaAudioProcessor& p, const char* id, float value)
{
    auto* r = p.parameters.getParameter(id);
    r->setValueNotifyingHost(r->convertTo0to1(value));
}

using Setup = std::function<void(VovuzaAudioProcessor&)>;
using PerBlock = std::function<void(VovuzaAudioProcessor&, long)>;
// Fills a stereo source: the left channel in the first half of the vector,
// the right one in the second.
using Source = std::function<void(std::vector<float>&)>;

void runScenario(benchmark::State& state, bool silence, const Setup& setup = {}, const PerBlock& perBlock = {},
                 const Source& signal = {})
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = static_cast<int>(state.range(0));
    VovuzaAudioProcessor p;
    if (setup)
        setup(p);
    p.prepareToPlay(kRate, block);

    juce::AudioBuffer<float> buffer(2, block);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    juce::MidiBuffer midi;

    // Two seconds first, so that silence has put the strip to sleep.
    long blocks = 0;
    const size_t length = static_cast<size_t>(kRate) + static_cast<size_t>(block);
    std::vector<float> source(signal ? 2 * length : length);
    // Where channel ch starts in the source: its own half, or one sample apart.
    const size_t channelStride = signal ? length : 1;
    if (signal)
    {
        signal(source);
        for (int i = 0; i < static_cast<int>(2 * kRate) / block; ++i, ++blocks)
        {
            const size_t at = static_cast<size_t>(i * block) % static_cast<size_t>(kRate);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, source.data() + at + static_cast<size_t>(ch) * channelStride, block);
            p.processBlock(buffer, midi);
        }
    }
    else
    {
        for (int i = 0; i < static_cast<int>(2 * kRate) / block; ++i, ++blocks)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < block; ++s)
                    buffer.setSample(ch, s, silence ? 0.0f : dist(rng));
            p.processBlock(buffer, midi);
        }

        // The timed loop copies the input from a prepared second of noise: a copy
        // costs far less than the processing it feeds.
        for (auto& x : source)
            x = silence ? 0.0f : dist(rng);
    }
    size_t offset = 0;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, source.data() + offset + static_cast<size_t>(ch) * channelStride, block);
        offset = (offset + static_cast<size_t>(block)) % static_cast<size_t>(kRate);
        if (perBlock)
            perBlock(p, blocks);
        ++blocks;
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double audioSeconds = static_cast<double>(state.iterations()) * block / kRate;
    state.counters["realtime_x"] = audioSeconds / cpuSeconds;
    state.counters["core_pct"] = 100.0 * cpuSeconds / audioSeconds;
}

// Every filter and EQ band in use.
void engageAllBands(VovuzaAudioProcessor& p)
{
    setPlain(p, "hpf", 60);
    setPlain(p, "lpf", 9000);
    setPlain(p, "lf_gain", 4);
    setPlain(p, "lmf_gain", -3);
    setPlain(p, "hmf_gain", 5);
    setPlain(p, "hf_gain", 6);
}

// Moves a frequency and a gain of every band each block, so every band keeps
// gliding and being redesigned.
void moveAllBands(VovuzaAudioProcessor& p, long block)
{
    const float phase = static_cast<float>(block % 64) / 64.0f;
    const float wobble = phase < 0.5f ? phase : 1.0f - phase;
    for (const char* id : { "hpf", "lpf", "lf_freq", "lmf_freq", "hmf_freq", "hf_freq" })
        p.parameters.getParameter(id)->setValueNotifyingHost(0.3f + wobble);
    for (const char* id : { "lf_gain", "lmf_gain", "hmf_gain", "hf_gain" })
        p.parameters.getParameter(id)->setValueNotifyingHost(0.2f + wobble);
}

// Every stage engaged: EQ with all bands, gate, shaper, compressor in feedback
// with AUTO, console at DRIVE 24 dB, LEVEL MATCH, and SAFETY limiting a signal
// pushed 12 dB into it.
void engageEverything(VovuzaAudioProcessor& p)
{
    engageAllBands(p);
    setPlain(p, "input", 12);
    setPlain(p, "gate_on", 1);
    setPlain(p, "gate_thresh", -50);
    setPlain(p, "tr_attack", 40);
    setPlain(p, "tr_sustain", -30);
    setPlain(p, "comp_on", 1);
    setPlain(p, "comp_channel", 0);   // feedback
    setPlain(p, "comp_auto", 1);
    setPlain(p, "comp_thresh", -20);
    setPlain(p, "comp_ratio", 4);
    setPlain(p, "console", 1);
    setPlain(p, "drive", 24);
    setPlain(p, "level_match", 1);
    setPlain(p, "guard", 1);
}

// A second of drums: a kick (falling 90 to 50 Hz sine) on the beats, a snare
// (noise burst with a 180 Hz body) on the off-beats and closed hats every
// eighth, over a quiet noise floor. The snare sits left of centre, so the
// stereo link has work to do.
void drums(std::vector<float>& x)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const double pi = 3.14159265358979323846;
    const size_t length = x.size() / 2;
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double>(i % static_cast<size_t>(kRate)) / kRate;
        const double beat = std::fmod(t, 0.5), offBeat = std::fmod(t + 0.25, 0.5), eighth = std::fmod(t, 0.125);
        const double sweep = 50 * beat + 40 * 0.03 * (1 - std::exp(-beat / 0.03));
        const double kick = 0.6 * std::exp(-beat / 0.09) * std::sin(2 * pi * sweep);
        const double snare = std::exp(-offBeat / 0.06) * (0.3 * unit(rng) + 0.2 * std::sin(2 * pi * 180 * offBeat));
        const double hat = 0.08 * std::exp(-eighth / 0.015) * unit(rng);
        x[i] = static_cast<float>(kick + snare + hat + 0.001 * unit(rng));
        x[length + i] = static_cast<float>(kick + 0.5 * snare + hat + 0.001 * unit(rng));
    }
}

// Gate, transient shaper and compressor all engaged.
Setup dynamicsEngaged(bool feedForward, float linkPercent)
{
    return [feedForward, linkPercent](VovuzaAudioProcessor& p) {
        setPlain(p, "gate_on", 1);
        setPlain(p, "gate_thresh", -45);
        setPlain(p, "tr_attack", 50);
        setPlain(p, "tr_sustain", -30);
        setPlain(p, "comp_on", 1);
        setPlain(p, "comp_thresh", -24);
        setPlain(p, "comp_ratio", 4);
        setPlain(p, "comp_channel", feedForward ? 1.0f : 0.0f);
        setPlain(p, "comp_link", linkPercent);
        setPlain(p, "comp_makeup", 1);
    };
}

// A decaying tail: a loud burst through every stage (the settings of
// BM_FullChain, with the gate and the compressor releasing over 4 s), then
// exact silence while the filters, envelopes, saturation memories and the
// limiter ring out towards zero, for 0.9 s, short of the silence sleep. Only the
// silent tail is timed; realtime_x compares with BM_FullChain's. Without
// flush-to-zero the states decaying through the denormal range would make the
// tail many times slower than steady processing.
void BM_DecayingTail(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = static_cast<int>(state.range(0));
    VovuzaAudioProcessor p;
    engageEverything(p);
    setPlain(p, "gate_release", 4000);
    setPlain(p, "comp_release", 4000);
    p.prepareToPlay(kRate, block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> fullScale(-1.0f, 1.0f);
    const long tailBlocks = static_cast<long>(0.9 * kRate) / block;
    const long burstBlocks = std::max(1L, static_cast<long>(0.05 * kRate) / block);

    long position = tailBlocks;
    double tailSeconds = 0.0, cpuSeconds = 0.0;
    std::clock_t cpuStart = std::clock();
    for (auto _ : state)
    {
        if (position == tailBlocks)
        {
            state.PauseTiming();
            cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            for (long b = 0; b < burstBlocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(ch, i, fullScale(rng));
                p.processBlock(buffer, midi);
            }
            position = 0;
            cpuStart = std::clock();
            state.ResumeTiming();
        }
        buffer.clear();
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        ++position;
        tailSeconds += block / kRate;
    }
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.counters["realtime_x"] = tailSeconds / cpuSeconds;
    state.counters["core_pct"] = 100.0 * cpuSeconds / tailSeconds;
}

void BM_Default(benchmark::State& state) { runScenario(state, false); }

// Default settings with an editor's analyzer reading PRE and POST: the audio
// thread copies both into the analyzer's queue, which a reader empties when it
// is half full (the editor takes what is queued every 33 ms).
void BM_DefaultAnalyzerOn(benchmark::State& state)
{
    runScenario(
        state, false,
        [](VovuzaAudioProcessor& p) {
            p.analyzerTap().attach();
            p.analyzerTap().start(kRate, true, true);
        },
        [](VovuzaAudioProcessor& p, long) {
            if (p.analyzerTap().readable() > p.analyzerTap().capacity() / 2)
                p.analyzerTap().discard();
        });
}
void BM_Silence(benchmark::State& state) { runScenario(state, true); }
void BM_EqStatic(benchmark::State& state) { runScenario(state, false, engageAllBands); }
void BM_EqGliding(benchmark::State& state) { runScenario(state, false, engageAllBands, moveAllBands); }
void BM_FullChain(benchmark::State& state) { runScenario(state, false, engageEverything); }
void BM_EqStaticDrums(benchmark::State& state) { runScenario(state, false, engageAllBands, {}, drums); }
void BM_DynamicsFeedForwardLinked(benchmark::State& state) { runScenario(state, false, dynamicsEngaged(true, 100), {}, drums); }
void BM_DynamicsFeedForwardLink50(benchmark::State& state) { runScenario(state, false, dynamicsEngaged(true, 50), {}, drums); }
void BM_DynamicsFeedbackLinked(benchmark::State& state) { runScenario(state, false, dynamicsEngaged(false, 100), {}, drums); }
void BM_DynamicsFeedbackLink50(benchmark::State& state) { runScenario(state, false, dynamicsEngaged(false, 50), {}, drums); }

} // namespace

BENCHMARK(BM_Default)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_DefaultAnalyzerOn)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_Silence)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_EqStatic)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_EqGliding)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_FullChain)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_DecayingTail)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_EqStaticDrums)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_DynamicsFeedForwardLinked)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_DynamicsFeedForwardLink50)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_DynamicsFeedbackLinked)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_DynamicsFeedbackLink50)->Arg(32)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
