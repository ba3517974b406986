// The spectrum analyzer's cost. On the audio thread: what the analyzer's queue
// adds per block (BM_AnalyzerTap alone; BM_AnalyzerAudioCost in processBlock at
// default settings, against the same without it; BM_DefaultAnalyzerOn in
// ProcessBench.cpp is BM_Default with it). In the editor: the refresh ticks and the
// repaints of the EQ display the analyzer causes (one for each new frame of
// analysis), in the expanded view at 1x with the EQ tab shown, at 48 kHz, with
// the demo's drum loop running through the processor (BM_AnalyzerEditor; the
// analyzer's choice is the argument: 0 OFF, 2 POST, 3 PRE+POST), and its parts
// alone (BM_SpectrumAnalysis, BM_SpectrumPicture). Only the editor's own work
// is timed, with the thread's CPU clock; core_pct is its share of one core in
// real time.
#include "AnalyzerSelector.h"
#include "SpectrumAnalyzer.h"
#include "SpectrumBackdrop.h"
#include "DemoLoop.h"
#include "EqCurveView.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "VovuzaContent.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <vector>
#include <memory>

namespace {

constexpr double kRate = 48000;
constexpr int kTickSamples = 1600;   // 33 ms of audio between two ticks

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void setPlain(VovuzaAudioProcessor& p, const juce::String& assignment)
{
    auto* r = p.parameters.getParameter(assignment.upToFirstOccurrenceOf("=", false, false));
    if (r != nullptr)
        r->setValueNotifyingHost(r->convertTo0to1(assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue()));
}

// The audio thread's part alone, for a stereo block: reserve a chunk, copy PRE,
// copy POST, commit; a reader empties the queue whenever it is half full.
void BM_AnalyzerTap(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    vovuza::AnalyzerTap tap;
    tap.attach();
    tap.start(kRate, true, true);
    std::vector<float> left(static_cast<size_t>(block), 0.25f), right(static_cast<size_t>(block), -0.25f);
    const float* const channels[2] = { left.data(), right.data() };
    for (auto _ : state)
    {
        const auto slot = tap.reserve(block, 2);
        tap.write(slot, vovuza::AnalyzerTap::pre, channels);
        tap.write(slot, vovuza::AnalyzerTap::post, channels);
        tap.commit(slot);
        benchmark::DoNotOptimize(slot);
        if (tap.readable() > tap.capacity() / 2)
            tap.discard();
    }
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The audio thread's extra cost in processBlock, at default settings on noise
// at +-0.5 (BM_Default's case): batches of 64 blocks with the analyzer's queue
// on and off in turn, so that both see the same machine; extra_pct is the
// difference in per cent of the time with it off.
void BM_AnalyzerAudioCost(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = static_cast<int>(state.range(0));
    VovuzaAudioProcessor p;
    p.prepareToPlay(kRate, block);
    auto& tap = p.analyzerTap();
    tap.attach();

    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> source(static_cast<size_t>(kRate) + static_cast<size_t>(block));
    for (auto& x : source)
        x = dist(rng);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    size_t offset = 0;
    const auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, source.data() + offset + static_cast<size_t>(ch), block);
            offset = (offset + static_cast<size_t>(block)) % static_cast<size_t>(kRate);
            p.processBlock(buffer, midi);
        }
    };
    run(static_cast<int>(kRate) / block);

    double seconds[2] = { 0.0, 0.0 };
    long batches = 0;
    for (auto _ : state)
    {
        const int on = static_cast<int>(batches++ % 2);
        if (on == 1)
            tap.start(kRate, true, true);
        else
            tap.stop();
        const double start = threadSeconds();
        run(64);
        seconds[on] += threadSeconds() - start;
        if (tap.readable() > tap.capacity() / 2)
            tap.discard();
    }
    tap.detach();
    state.counters["extra_pct"] = 100.0 * (seconds[1] - seconds[0]) / seconds[0];
    state.counters["core_pct_off"] = 100.0 * seconds[0] / (static_cast<double>(batches / 2) * 64 * block / kRate);
}

// One signal's analysis alone: 33 ms of stereo drum loop per iteration at 48 kHz.
void BM_SpectrumAnalysis(benchmark::State& state)
{
    SpectrumAnalyzer a;
    a.prepare(kRate);
    const auto loop = render::drumAndBassLoop(static_cast<int>(kRate));
    std::vector<float> left(loop.size() / 2), right(loop.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = loop[2 * i];
        right[i] = loop[2 * i + 1];
    }
    size_t position = 0;
    double seconds = 0.0;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        if (position + kTickSamples > left.size())
            position = 0;
        const float* channels[2] = { left.data() + position, right.data() + position };
        benchmark::DoNotOptimize(a.push(channels, 2, kTickSamples));
        position += kTickSamples;
        seconds += kTickSamples / kRate;
    }
    state.counters["core_pct"] = 100.0 * (threadSeconds() - start) / seconds;
}

// The picture alone: PRE and POST drawn into the expanded view's EQ plot.
void BM_SpectrumPicture(benchmark::State& state)
{
    SpectrumAnalyzer pre, post;
    pre.prepare(kRate);
    post.prepare(kRate);
    const auto loop = render::drumAndBassLoop(static_cast<int>(kRate));
    std::vector<float> left(loop.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = loop[2 * i];
    const float* channels[1] = { left.data() };
    pre.push(channels, 1, 48000);
    post.push(channels, 1, 48000);
    SpectrumBackdrop picture;
    picture.show(&pre, &post, true);
    juce::Image plot(juce::Image::ARGB, 206, 174, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(plot);
        picture.paint(g, 206.0f, 174.0f);
    }
}

void BM_AnalyzerEditor(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VovuzaAudioProcessor p;
    for (int i = 0; i < render::kNumDemoSettings; ++i)
        setPlain(p, render::kDemoSettings[i]);
    p.parameters.state.setProperty("expanded", true, nullptr);
    p.parameters.state.setProperty("uiScale", 1.0, nullptr);
    p.parameters.state.setProperty("scopeTab", 2, nullptr);
    AnalyzerSelector::storeMode(p.parameters.state, static_cast<vovuza::AnalyzerMode>(state.range(0)));
    // The tick's other work (meters, readouts, captions) is the same in every
    // case; the difference between the cases is the analyzer's.
    p.setRateAndBufferSizeDetails(kRate, kTickSamples);
    p.prepareToPlay(kRate, kTickSamples);

    auto editor = std::make_unique<VovuzaAudioProcessorEditor>(p);
    auto& content = dynamic_cast<VovuzaContent&>(*editor->getChildComponent(0));
    juce::Component* eqView = nullptr;   // the EQ tab's curve
    for (auto* c : content.findChildWithID("visor")->getChildren())
        if (dynamic_cast<EqCurveView*>(c) != nullptr)
            eqView = c;
    const auto eqArea = editor->getLocalArea(eqView, eqView->getLocalBounds());
    juce::Image frame(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());

    const auto loop = render::drumAndBassLoop(static_cast<int>(kRate));
    const size_t loopFrames = loop.size() / 2;
    size_t position = 0;
    juce::AudioBuffer<float> buffer(2, kTickSamples);
    juce::MidiBuffer midi;

    const auto mode = static_cast<vovuza::AnalyzerMode>(state.range(0));
    const long hop = SpectrumAnalyzer::hopFor(SpectrumAnalyzer::fftSizeFor(kRate));
    double editorSeconds = 0.0;
    long ticks = 0;
    for (auto _ : state)
    {
        // The analyzer repaints the EQ display when a new frame is ready.
        const long before = ticks * kTickSamples;
        const bool newFrame = mode != vovuza::AnalyzerMode::off && (before + kTickSamples) / hop > before / hop;

        for (int i = 0; i < kTickSamples; ++i, position = (position + 1) % loopFrames)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, loop[2 * position + static_cast<size_t>(c)]);
        p.processBlock(buffer, midi);

        const double start = threadSeconds();
        content.timerCallback();
        if (newFrame)
        {
            // What the window repaints for the EQ display: everything under
            // its rectangle, clipped to it.
            juce::Graphics g(frame);
            g.reduceClipRegion(eqArea);
            editor->paintEntireComponent(g, false);
        }
        const double took = threadSeconds() - start;
        editorSeconds += took;
        state.SetIterationTime(took);
        ++ticks;
    }
    const double audioSeconds = static_cast<double>(ticks) * kTickSamples / kRate;
    state.counters["core_pct"] = 100.0 * editorSeconds / audioSeconds;
    editor.reset();
}

} // namespace

BENCHMARK(BM_AnalyzerTap)->Arg(32)->Arg(64)->Arg(512);
BENCHMARK(BM_AnalyzerAudioCost)->Arg(32)->Arg(64)->Arg(512)->MinTime(5.0);
BENCHMARK(BM_SpectrumAnalysis);
BENCHMARK(BM_SpectrumPicture);
BENCHMARK(BM_AnalyzerEditor)->Arg(0)->Arg(2)->Arg(3)->UseManualTime()->MinTime(3.0);
