// The spectrum analyzer behind both EQ curves, headless: the selectors and the
// choice stored with the state, and the pictures of both views at 1x and 2x
// with the drum loop of the demo running through the processor.

#include "EditorTestSupport.h"

#include "AnalyzerSelector.h"
#include "DemoLoop.h"
#include "EqCurveView.h"
#include "ExpandButton.h"
#include "HiddenActivity.h"
#include "Palette.h"
#include "SpectrumAnalyzer.h"
#include "SpectrumBackdrop.h"
#include "Texts.h"
#include "Visor.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "VovuzaContent.h"
#include "fj/Analog.h"
#include "support/PinkNoise.h"
#include "vaz/EqCurve.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>

using namespace edtest;
using vovuza::AnalyzerMode;

namespace {

// A processor running the demo's drum loop through the demo setting, with an
// editor whose refresh ticks are driven by hand: 33 ms of audio, one tick.
class AnalyzerEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLanguage(true);
        // As a host prepares it.
        processor.setRateAndBufferSizeDetails(render::kDemoSampleRate, 1600);
        processor.prepareToPlay(render::kDemoSampleRate, 1600);
        for (int i = 0; i < render::kNumDemoSettings; ++i)
        {
            const juce::String assignment(render::kDemoSettings[i]);
            setPlain(processor.parameters, assignment.upToFirstOccurrenceOf("=", false, false).toRawUTF8(),
                     assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue());
        }
        loop = render::drumAndBassLoop(render::kDemoSampleRate);
    }

    void open(bool expanded, double scale)
    {
        processor.parameters.state.setProperty("expanded", expanded, nullptr);
        processor.parameters.state.setProperty("uiScale", scale, nullptr);
        editor = std::make_unique<VovuzaAudioProcessorEditor>(processor);
    }

    VovuzaContent& content() { return dynamic_cast<VovuzaContent&>(*editor->getChildComponent(0)); }
    AnalyzerSelector& compactSelector() { return child<AnalyzerSelector>(content(), "analyzer"); }
    Visor& visor() { return child<Visor>(content(), "visor"); }
    AnalyzerSelector& visorSelector() { return child<AnalyzerSelector>(visor(), "analyzer"); }

    // Plays seconds of the loop, with a refresh tick after every 1600 samples
    // while an editor is open.
    void play(double seconds)
    {
        juce::AudioBuffer<float> buffer(2, 1600);
        juce::MidiBuffer midi;
        const auto frames = loop.size() / 2;
        for (double t = 0.0; t < seconds; t += 1600.0 / render::kDemoSampleRate)
        {
            for (int i = 0; i < 1600; ++i, position = (position + 1) % frames)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, i, loop[2 * position + static_cast<size_t>(c)]);
            processor.processBlock(buffer, midi);
            if (editor != nullptr)
                content().timerCallback();
        }
    }

    AnalyzerMode storedMode() const { return AnalyzerSelector::storedMode(processor.parameters.state); }

    VovuzaAudioProcessor processor;
    std::unique_ptr<VovuzaAudioProcessorEditor> editor;
    std::vector<float> loop;
    size_t position = 0;
};

TEST_F(AnalyzerEditor, TheSelectorCyclesAndTheChoiceIsStoredWithTheState)
{
    open(false, 1.0);
    processor.parameters.copyState();   // the demo setting written into the tree
    processor.undoManager.clearUndoHistory();
    auto& selector = compactSelector();
    EXPECT_FALSE(processor.parameters.state.hasProperty("analyzer")) << "nothing stored until a choice is made";
    EXPECT_EQ(selector.shownMode(), AnalyzerMode::post);
    EXPECT_TRUE(selector.shownTilt());

    const AnalyzerMode cycle[] { AnalyzerMode::prePost, AnalyzerMode::off, AnalyzerMode::pre, AnalyzerMode::post };
    const std::string captions[] { "PRE+POST", "OFF", "PRE", "POST" };
    for (size_t i = 0; i < 4; ++i)
    {
        selector.triggerClick();
        pump(20);
        EXPECT_EQ(storedMode(), cycle[i]);
        EXPECT_EQ(selector.shownMode(), cycle[i]);
        EXPECT_EQ(AnalyzerSelector::caption(selector.shownMode()), captions[i]);
    }
    EXPECT_EQ(static_cast<int>(processor.parameters.state["analyzer"]), 2);

    // The choice is not an undo step.
    EXPECT_FALSE(processor.undoManager.canUndo());

    // Saved with the project and restored into another instance.
    selector.triggerClick();
    pump(20);
    AnalyzerSelector::storeTilt(processor.parameters.state, false);
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    VovuzaAudioProcessor restored;
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(AnalyzerSelector::storedMode(restored.parameters.state), AnalyzerMode::prePost);
    EXPECT_FALSE(AnalyzerSelector::storedTilt(restored.parameters.state));
    VovuzaAudioProcessorEditor restoredEditor(restored);
    auto& restoredSelector
        = child<AnalyzerSelector>(*restoredEditor.getChildComponent(0), "analyzer");
    EXPECT_EQ(restoredSelector.shownMode(), AnalyzerMode::prePost);
    EXPECT_FALSE(restoredSelector.shownTilt());
}

TEST_F(AnalyzerEditor, StatesSavedBeforeTheAnalyzerLoadWithPostAndTilt)
{
    // The blob of an instance that never stored a choice, as older versions saved.
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_FALSE(xml->hasAttribute("analyzer"));

    VovuzaAudioProcessor older;
    AnalyzerSelector::storeMode(older.parameters.state, AnalyzerMode::off);
    AnalyzerSelector::storeTilt(older.parameters.state, false);
    older.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(AnalyzerSelector::storedMode(older.parameters.state), AnalyzerMode::post);
    EXPECT_TRUE(AnalyzerSelector::storedTilt(older.parameters.state));

    // Stored values out of range are brought into it.
    for (const auto& [stored, expected] : { std::pair { 7, AnalyzerMode::prePost }, std::pair { -2, AnalyzerMode::off } })
    {
        older.parameters.state.setProperty("analyzer", stored, nullptr);
        EXPECT_EQ(AnalyzerSelector::storedMode(older.parameters.state), expected) << stored;
    }
}

TEST_F(AnalyzerEditor, BothViewsFollowOneChoiceAndARightClickTurnsTheTiltOff)
{
    open(true, 1.0);
    play(0.1);
    EXPECT_TRUE(visorSelector().isVisible()) << "the EQ tab is the one shown";
    EXPECT_EQ(visorSelector().getTooltip(), compactSelector().getTooltip());
    EXPECT_TRUE(ui::tipHalf(visorSelector().getTooltip(), true).contains("Right-click: tilt on or off"));
    EXPECT_TRUE(ui::tipHalf(visorSelector().getTooltip(), false).contains(utf8("Clic derecho: inclinaci\xc3\xb3n")));

    visorSelector().triggerClick();   // POST -> PRE+POST
    pump(20);
    play(0.05);
    EXPECT_EQ(compactSelector().shownMode(), AnalyzerMode::prePost);

    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    visorSelector().clicked(right);
    EXPECT_FALSE(AnalyzerSelector::storedTilt(processor.parameters.state));
    EXPECT_EQ(storedMode(), AnalyzerMode::prePost) << "a right-click leaves the choice";
    play(0.05);
    EXPECT_FALSE(compactSelector().shownTilt());
    compactSelector().clicked(right);
    EXPECT_TRUE(AnalyzerSelector::storedTilt(processor.parameters.state));

    visor().setTab(Visor::gateTab);
    EXPECT_FALSE(visorSelector().isVisible()) << "only on the EQ tab";
    visor().setTab(Visor::eqTab);
    EXPECT_TRUE(visorSelector().isVisible());
}

TEST_F(AnalyzerEditor, NothingIsQueuedWhileTheAnalyzerIsOffOrHidden)
{
    auto& tap = processor.analyzerTap();
    open(true, 1.0);
    play(0.2);
    EXPECT_TRUE(tap.running()) << "POST by default, on the EQ tab";

    visor().setTab(Visor::compTab);
    play(0.1);
    EXPECT_FALSE(tap.running()) << "the EQ curve is not on screen";
    visor().setTab(Visor::eqTab);
    play(0.1);
    EXPECT_TRUE(tap.running());

    AnalyzerSelector::storeMode(processor.parameters.state, AnalyzerMode::off);
    play(0.1);
    EXPECT_FALSE(tap.running());
    EXPECT_EQ(tap.readable(), 0);

    AnalyzerSelector::storeMode(processor.parameters.state, AnalyzerMode::pre);
    play(0.1);
    EXPECT_TRUE(tap.running());
    editor.reset();
    EXPECT_FALSE(tap.running()) << "closing the editor switches the tap off";
    const int left = tap.readable();
    play(0.2);
    EXPECT_EQ(tap.readable(), left) << "nothing more is queued";
}

TEST_F(AnalyzerEditor, TheAnalyzerChangesNothingTheExpandDotReports)
{
    open(false, 1.0);
    play(0.05);
    auto& arrow = child<ExpandButton>(content(), "expand_arrow");
    const bool dot = arrow.showDot;
    const auto tip = arrow.getTooltip();
    EXPECT_TRUE(dot) << "the demo setting uses controls of the large strip";
    for (const auto mode : { AnalyzerMode::off, AnalyzerMode::pre, AnalyzerMode::prePost })
        for (const bool tilt : { true, false })
        {
            AnalyzerSelector::storeMode(processor.parameters.state, mode);
            AnalyzerSelector::storeTilt(processor.parameters.state, tilt);
            play(0.05);
            EXPECT_EQ(arrow.showDot, dot);
            EXPECT_EQ(arrow.getTooltip(), tip);
        }
}

// The level axis follows the tilt: true levels from 0 dB at the top to -90 dB
// at the bottom; with the tilt 18 dB higher, its lift at 16 kHz.
TEST(SpectrumAxis, TheTiltRaisesTheAxisByItsLiftAt16kHz)
{
    EXPECT_EQ(SpectrumBackdrop::axis(false).topDb, 0.0f);
    EXPECT_EQ(SpectrumBackdrop::axis(false).floorDb, -90.0f);
    const int at16k = juce::roundToInt((SpectrumAnalyzer::numPoints - 1) * std::log(16000.0 / 20.0) / std::log(1000.0));
    EXPECT_NEAR(SpectrumAnalyzer::pointFrequency(at16k), 16000.0, 300.0);
    EXPECT_NEAR(SpectrumBackdrop::axis(true).topDb, SpectrumAnalyzer::tiltDb(at16k), 0.2f);
    EXPECT_EQ(SpectrumBackdrop::axis(true).topDb - SpectrumBackdrop::axis(true).floorDb, 90.0f);
    const auto tilted = SpectrumBackdrop::axis(true);
    EXPECT_EQ(SpectrumBackdrop::levelToY(tilted.topDb, 174.0f, tilted), 0.0f);
    EXPECT_EQ(SpectrumBackdrop::levelToY(tilted.topDb + 10.0f, 174.0f, tilted), 0.0f) << "held at the top";
    EXPECT_EQ(SpectrumBackdrop::levelToY(tilted.floorDb, 174.0f, tilted), 174.0f);
}

// With the tilt on, bright material stays inside the plot. Pink noise at
// -10 dBFS RMS (about as bright as a loud mix gets; most are darker) through
// the strip with HF at +12 dB (SAFETY off, so that only the EQ acts): above
// 10 kHz the tilted POST stays under the top, and POST stands above PRE by the
// boost the EQ curve shows there, where a top at 0 dB pressed both against the
// edge. And the demo's drum loop, as it is, stays inside everywhere.
TEST_F(AnalyzerEditor, WithTheTiltBrightMaterialAndAnHfBoostStayInsideThePlot)
{
    VovuzaAudioProcessor strip;
    strip.setRateAndBufferSizeDetails(render::kDemoSampleRate, 1600);
    strip.prepareToPlay(render::kDemoSampleRate, 1600);
    setPlain(strip.parameters, "hf_gain", 12.0f);
    setPlain(strip.parameters, "guard", 0.0f);
    const auto eqCurve = vaz::buildEqCurve(strip.settings().eq, render::kDemoSampleRate);

    SpectrumAnalyzer pre, post, loopSpectrum;
    for (auto* a : { &pre, &post, &loopSpectrum })
        a->prepare(render::kDemoSampleRate);
    testing_support::PinkNoise left(render::kDemoSampleRate, 5), right(render::kDemoSampleRate, 6);
    const float gain = std::pow(10.0f, -10.0f / 20.0f) / 0.036f;   // the noise is about 0.036 RMS
    juce::AudioBuffer<float> buffer(2, 1600);
    juce::MidiBuffer midi;
    const auto frames = loop.size() / 2;
    size_t at = 0;
    std::array<float, SpectrumAnalyzer::numPoints> loopPeak;
    loopPeak.fill(SpectrumAnalyzer::silenceDb);
    for (int block = 0; block < 90; ++block)   // 3 s
    {
        for (int i = 0; i < 1600; ++i)
        {
            buffer.setSample(0, i, gain * left.next());
            buffer.setSample(1, i, gain * right.next());
        }
        pre.push(buffer.getArrayOfReadPointers(), 2, 1600);
        strip.processBlock(buffer, midi);
        post.push(buffer.getArrayOfReadPointers(), 2, 1600);

        for (int i = 0; i < 1600; ++i, at = (at + 1) % frames)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, loop[2 * at + static_cast<size_t>(c)]);
        loopSpectrum.push(buffer.getArrayOfReadPointers(), 2, 1600);
        for (size_t i = 0; i < loopPeak.size(); ++i)
            loopPeak[i] = std::max(loopPeak[i], loopSpectrum.levels()[i]);
    }

    const auto axis = SpectrumBackdrop::axis(true);
    const float plot = 174.0f;
    int pressedBefore = 0, above10k = 0;
    for (int i = 0; i < SpectrumAnalyzer::numPoints; ++i)
    {
        const float tilt = SpectrumAnalyzer::tiltDb(i);
        EXPECT_LT(loopPeak[(size_t) i] + tilt, axis.topDb - 3.0f) << "drum loop at " << SpectrumAnalyzer::pointFrequency(i);
        if (SpectrumAnalyzer::pointFrequency(i) < 10000.0)
            continue;
        ++above10k;
        const float shownPre = pre.levels()[(size_t) i] + tilt, shownPost = post.levels()[(size_t) i] + tilt;
        SCOPED_TRACE(SpectrumAnalyzer::pointFrequency(i));
        EXPECT_LT(shownPost, axis.topDb - 3.0f);
        const float rise = SpectrumBackdrop::levelToY(shownPre, plot, axis) - SpectrumBackdrop::levelToY(shownPost, plot, axis);
        const double boostDb = fj::analogMagnitudeDb(eqCurve, SpectrumAnalyzer::pointFrequency(i));
        ASSERT_GT(boostDb, 6.0);
        EXPECT_NEAR(rise * 90.0f / plot, boostDb, 1.5) << "the boost shows in full";
        pressedBefore += shownPost >= 0.0f ? 1 : 0;
    }
    EXPECT_GT(pressedBefore, above10k / 2) << "a top at 0 dB would have hidden the boost";
}

// The pictures for the README, and what they must show: the analyzer drawn
// behind the curve, PRE and POST apart, the curve itself unchanged on top.
TEST_F(AnalyzerEditor, PicturesOfBothViewsWithPreAndPostOnTheDrumLoop)
{
    // The demo's setting with a plainer EQ move, so that PRE and POST part.
    setPlain(processor.parameters, "lf_gain", 6.0f);
    setPlain(processor.parameters, "hf_gain", -6.0f);
    const struct { bool expanded; double scale; const char* name; juce::Rectangle<int> eq; } views[] {
        { false, 1.0, "analyzer-compact-1x", { 18, 112, 224, 62 } },
        { false, 2.0, "analyzer-compact-2x", { 36, 224, 448, 124 } },
        { true, 1.0, "analyzer-expanded-1x", { 52, 494, 182, 174 } },
        { true, 2.0, "analyzer-expanded-2x", { 104, 988, 364, 348 } },
    };
    for (const auto& v : views)
    {
        SCOPED_TRACE(v.name);
        open(v.expanded, v.scale);
        const int w = editor->getWidth(), h = editor->getHeight();

        AnalyzerSelector::storeMode(processor.parameters.state, AnalyzerMode::off);
        play(0.1);
        const auto off = edtest::render(*editor, w, h, ui::bg);

        AnalyzerSelector::storeMode(processor.parameters.state, AnalyzerMode::prePost);
        play(3.0);
        const auto both = edtest::render(*editor, w, h, ui::bg, v.name);

        // Behind the curve, PRE and POST fill a good part of the plot.
        int changed = 0;
        for (int y = v.eq.getY(); y < v.eq.getBottom(); ++y)
            for (int x = v.eq.getX(); x < v.eq.getRight(); ++x)
                changed += off.getPixelAt(x, y) != both.getPixelAt(x, y) ? 1 : 0;
        EXPECT_GT(changed, v.eq.getWidth() * v.eq.getHeight() / 5);
        // The curve and its nodes stay in front: what was bright stays as it was.
        int bright = 0, kept = 0;
        for (int y = v.eq.getY(); y < v.eq.getBottom(); ++y)
            for (int x = v.eq.getX(); x < v.eq.getRight(); ++x)
            {
                const auto p = off.getPixelAt(x, y);
                if (p.getRed() + p.getGreen() + p.getBlue() < 600)
                    continue;
                ++bright;
                kept += sameColour(both.getPixelAt(x, y), p, 6) ? 1 : 0;
            }
        EXPECT_GT(bright, v.eq.getWidth() / 2);
        EXPECT_GE(kept, bright * 9 / 10);
        editor.reset();
    }
}

} // namespace
