// The processor shared between the threads of a running session: the audio
// thread processes blocks of random sizes without a pause while a host thread
// automates parameters, reads the settings snapshot and saves and restores the
// state, and the message thread does what the editor and its user do: editors
// open and close (their refresh timer reading the meters and the parameters),
// A/B compare, presets, undo and redo, knob drags, view switches.
// tools/sanitize.sh runs this binary under ThreadSanitizer, where any data race
// fails it; everywhere it checks that nothing crashes and the audio stays finite.
#include "processor/ProcessorHelpers.h"
#include "support/MessageLoop.h"

#include "VovuzaAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace testing_support;

constexpr double kRate = 48000;
constexpr int kPrepared = 512;

// How long the threads run side by side. Sanitized builds run several times
// slower, which leaves fewer iterations but the same interleavings to find.
constexpr double kSeconds = 4.0;

struct Counts
{
    std::atomic<int> threadsDone { 0 };
    std::atomic<long> blocks { 0 }, nonFiniteBlocks { 0 };
    std::atomic<long> automations { 0 }, saves { 0 }, loads { 0 };
    long messageOps = 0, editorsOpened = 0;
};

// The audio thread: blocks of 1 to 2048 samples (so longer ones than prepared
// too) of noise at random levels, runs of silence long enough for the strip to
// fall asleep, and full-scale bursts.
void audioThread(VovuzaAudioProcessor& p, const std::atomic<bool>& stop, Counts& counts)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer(2, 2048);
    juce::MidiBuffer midi;
    int silentBlocks = 0;
    while (! stop.load())
    {
        const int kind = static_cast<int>(rng() % 10);
        const int n = kind < 6 ? 1 + static_cast<int>(rng() % kPrepared)
                    : kind < 9 ? 1 + static_cast<int>(rng() % 2048)
                               : 1 + static_cast<int>(rng() % 16);
        buffer.setSize(2, n, false, false, true);
        if (silentBlocks == 0 && rng() % 50 == 0)
            silentBlocks = 200;
        const float level = silentBlocks > 0 ? 0.0f : rng() % 8 == 0 ? 1.0f : 0.3f;
        silentBlocks = std::max(0, silentBlocks - 1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, level * unit(rng));

        p.processBlock(buffer, midi);

        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                finite = finite && std::isfinite(buffer.getSample(ch, i));
        if (! finite)
            counts.nonFiniteBlocks.fetch_add(1);
        counts.blocks.fetch_add(1);
    }
    counts.threadsDone.fetch_add(1);
}

// A host's non-audio thread: automation through the parameter interface the
// plug-in wrapper uses, the settings snapshot, state saves and restores.
void hostThread(VovuzaAudioProcessor& p, const std::atomic<bool>& stop, Counts& counts)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto& params = p.getParameters();
    std::vector<juce::MemoryBlock> saved;
    for (long i = 0; ! stop.load(); ++i)
    {
        auto* param = params[static_cast<int>(rng() % static_cast<unsigned>(params.size()))];
        param->beginChangeGesture();
        param->setValueNotifyingHost(unit(rng));
        param->endChangeGesture();
        counts.automations.fetch_add(1);

        const auto s = p.settings();
        EXPECT_TRUE(std::isfinite(s.inputDb) && std::isfinite(s.eq.lfHz) && std::isfinite(s.comp.ratio));

        if (i % 8 == 0)
        {
            juce::MemoryBlock blob;
            p.getStateInformation(blob);
            EXPECT_GT(blob.getSize(), 9u);
            if (saved.size() < 6)
                saved.push_back(blob);
            else
                saved[rng() % saved.size()] = blob;
            counts.saves.fetch_add(1);
        }
        if (i % 16 == 5 && ! saved.empty())
        {
            const auto& blob = saved[rng() % saved.size()];
            p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
            counts.loads.fetch_add(1);
        }
        std::this_thread::yield();
    }
    counts.threadsDone.fetch_add(1);
}

// The message thread: what the editor and the user do, between deliveries of
// the framework's own messages (the parameter tree's timer among them).
void messageThreadWork(VovuzaAudioProcessor& p, const juce::Array<juce::File>& presets, Counts& counts)
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto& params = p.getParameters();
    int lastSerial = -1;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto end = juce::Time::getMillisecondCounterHiRes() + kSeconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        switch (rng() % 13)
        {
            case 10:
                // The host opens or closes the editor window; an open editor's
                // refresh timer runs between the other operations.
                if (editor != nullptr)
                    editor.reset();
                else
                {
                    editor.reset(p.createEditorIfNeeded());
                    ++counts.editorsOpened;
                }
                break;
            case 11:
                // The expand control, or the window painted.
                if (editor != nullptr && rng() % 2 == 0)
                    editor->createComponentSnapshot(editor->getLocalBounds());
                else
                    p.parameters.state.setProperty("expanded", rng() % 2 == 0, nullptr);
                break;
            case 12: testing_support::pumpMessages(40); break;
            case 0: p.selectCompare(static_cast<int>(rng() % 2)); break;
            case 1: p.copyCompareToOtherSlot(); break;
            case 2: p.loadPreset(presets[static_cast<int>(rng() % static_cast<unsigned>(presets.size()))]); break;
            case 3: p.initPreset(); break;
            case 4: p.savePreset(presets[static_cast<int>(rng() % static_cast<unsigned>(presets.size()))]); break;
            case 5: p.undoManager.undo(); break;
            case 6: p.undoManager.redo(); break;
            case 7:
            {
                // A knob drag: a new undo step, then a gesture of several values.
                auto* param = params[static_cast<int>(rng() % static_cast<unsigned>(params.size()))];
                p.undoManager.beginNewTransaction();
                param->beginChangeGesture();
                for (int k = 0; k < 4; ++k)
                    param->setValueNotifyingHost(unit(rng));
                param->endChangeGesture();
                break;
            }
            default:
            {
                // A refresh tick: the meters, the snapshot and the view state.
                vaz::FeedValues feed;
                if (p.meterFeed().take(lastSerial, feed))
                {
                    EXPECT_TRUE(std::isfinite(feed.inPeak[0]) && std::isfinite(feed.outPeak[1])
                                && feed.gateGainDb <= 0.0f && feed.compGainDb <= 0.0f);
                }
                const auto s = p.settings();
                EXPECT_TRUE(std::isfinite(s.outputDb));
                [[maybe_unused]] const auto name = p.parameters.state.getProperty("presetName").toString();
                [[maybe_unused]] const bool expanded = p.parameters.state.getProperty("expanded");
                [[maybe_unused]] const bool canUndo = p.undoManager.canUndo() || p.undoManager.canRedo();
                [[maybe_unused]] const int slot = p.currentCompareSlot();
                break;
            }
        }
        ++counts.messageOps;
        dispatchPendingMessages(20);
    }
    editor.reset();
}

TEST(Concurrency, AudioHostAndMessageThreadsShareOneProcessor)
{
    VovuzaAudioProcessor p;
    p.prepareToPlay(kRate, kPrepared);

    // A few presets to load; saving over them is part of the work as well.
    juce::Array<juce::File> presets;
    for (const char* name : { "One", "Two", "Three" })
    {
        presets.add(VovuzaAudioProcessor::userPresetFolder().getChildFile(juce::String(name) + ".opreset"));
        setPlain(p, "lf_gain", static_cast<float>(presets.size()) * 3.0f);
        setPlain(p, "comp_on", 1.0f);
        ASSERT_TRUE(p.savePreset(presets.getLast()));
    }

    Counts counts;
    std::atomic<bool> stop { false };
    std::thread audio(audioThread, std::ref(p), std::cref(stop), std::ref(counts));
    std::thread host(hostThread, std::ref(p), std::cref(stop), std::ref(counts));
    messageThreadWork(p, presets, counts);
    stop = true;
    // A state call in flight waits for the message thread: keep it running.
    while (counts.threadsDone.load() < 2)
        pumpMessages(1);
    audio.join();
    host.join();
    dispatchPendingMessages();

    std::cout << "[ counts   ] " << counts.blocks << " blocks, " << counts.automations << " automations, "
              << counts.saves << " saves, " << counts.loads << " loads, " << counts.messageOps
              << " message-thread operations, " << counts.editorsOpened << " editors opened\n";
    EXPECT_EQ(counts.nonFiniteBlocks.load(), 0);
    // Every thread got its turns while the others ran.
    EXPECT_GT(counts.blocks.load(), 50);
    EXPECT_GT(counts.loads.load(), 5);
    EXPECT_GT(counts.messageOps, 50);
    EXPECT_GT(counts.editorsOpened, 2);

    // Whatever the interleaving, the processor ends in a consistent state: what
    // it saves now, a fresh instance loads and saves identically, and its
    // parameter values agree with the raw values the audio thread reads.
    juce::MemoryBlock blob, again;
    p.getStateInformation(blob);
    VovuzaAudioProcessor copy;
    load(copy, blob);
    copy.getStateInformation(again);
    EXPECT_EQ(blob, again);
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        EXPECT_EQ(ranged->convertFrom0to1(ranged->getValue()), plain(p, ranged->getParameterID()))
            << ranged->getParameterID();
    }
}

} // namespace

namespace {

// Runs the same noise through p in blocks of 256 and returns the left channel.
std::vector<float> render(VovuzaAudioProcessor& p)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(-0.7f, 0.7f);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int block = 0; block < 150; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(ch, i, unit(rng));
        p.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
    }
    return out;
}

void configure(VovuzaAudioProcessor& p, int variant)
{
    setPlain(p, "comp_on", variant == 1 ? 1.0f : 0.0f);
    setPlain(p, "comp_thresh", -24);
    setPlain(p, "console", variant == 2 ? 1.0f : 0.0f);
    setPlain(p, "lf_gain", variant == 3 ? 9.0f : 0.0f);
    setPlain(p, "gate_on", variant == 3 ? 1.0f : 0.0f);
    p.prepareToPlay(kRate, 256);
}

// Instances in one process, each on an audio thread of its own while their
// editors run on the message thread, share no state: each sounds exactly as it
// does alone.
TEST(Concurrency, InstancesOnTheirOwnAudioThreadsShareNothing)
{
    constexpr int kInstances = 4;
    std::vector<std::vector<float>> alone(kInstances);
    for (int v = 0; v < kInstances; ++v)
    {
        VovuzaAudioProcessor p;
        configure(p, v);
        alone[static_cast<size_t>(v)] = render(p);
    }

    std::vector<std::unique_ptr<VovuzaAudioProcessor>> processors;
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
    for (int v = 0; v < kInstances; ++v)
    {
        processors.push_back(std::make_unique<VovuzaAudioProcessor>());
        configure(*processors.back(), v);
        editors.emplace_back(processors.back()->createEditorIfNeeded());
    }
    std::vector<std::vector<float>> together(kInstances);
    std::atomic<int> done { 0 };
    std::vector<std::thread> threads;
    for (int v = 0; v < kInstances; ++v)
        threads.emplace_back([&, v] {
            together[static_cast<size_t>(v)] = render(*processors[static_cast<size_t>(v)]);
            done.fetch_add(1);
        });
    while (done.load() < kInstances)
        pumpMessages(5);
    for (auto& t : threads)
        t.join();
    editors.clear();

    for (int v = 1; v < kInstances; ++v)
        EXPECT_NE(alone[static_cast<size_t>(v)], alone[0]) << "variant " << v << " changes the sound";
    for (int v = 0; v < kInstances; ++v)
        EXPECT_EQ(together[static_cast<size_t>(v)], alone[static_cast<size_t>(v)]) << "instance " << v;
}

} // namespace
