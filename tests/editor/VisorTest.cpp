// The Visor: layout, the stored tab, the meters and what one tick does.

#include "EditorTestSupport.h"

#include "CompView.h"
#include "EqCurveView.h"
#include "GateView.h"
#include "Palette.h"
#include "StripMeters.h"
#include "Texts.h"
#include "Visor.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaLookAndFeel.h"

#include <cmath>

using namespace edtest;

namespace {

template <typename T>
T& childOf(juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* found = dynamic_cast<T*>(c))
            return *found;
    throw std::runtime_error("no such child");
}

std::vector<juce::TextButton*> tabButtons(juce::Component& visor)
{
    std::vector<juce::TextButton*> out;
    for (auto* c : visor.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(c))
            out.push_back(b);
    return out;
}

class VisorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLanguage(true);
        visor = std::make_unique<Visor>(processor);
        visor->setLookAndFeel(&lnf);
        visor->setBounds(0, 0, 262, 222);
        tabs = tabButtons(*visor);
        ASSERT_EQ(tabs.size(), 3u);
    }
    void TearDown() override { visor->setLookAndFeel(nullptr); }

    int scopeTab() const { return (int) processor.parameters.state.getProperty("scopeTab", -99); }

    // The tab lit and the view shown, which must agree.
    int shown()
    {
        int lit = -1;
        for (int i = 0; i < 3; ++i)
            if (tabs[(size_t) i]->getToggleState())
            {
                EXPECT_EQ(lit, -1) << "two tabs lit";
                lit = i;
            }
        const bool views[] = { childOf<GateView>(*visor).isVisible(), childOf<CompView>(*visor).isVisible(),
                               childOf<EqCurveView>(*visor).isVisible() };
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(views[i], i == lit) << "view " << i;
        return lit;
    }

    void click(int i)
    {
        tabs[(size_t) i]->triggerClick();
        pump(30);
    }

    VovuzaLookAndFeel lnf;
    VovuzaAudioProcessor processor;
    std::unique_ptr<Visor> visor;
    std::vector<juce::TextButton*> tabs;
};

TEST_F(VisorTest, LayoutAtItsPlacedSize)
{
    // The views start 4 px right of the IN meter's scale and end 4 px left of OUT's.
    const juce::Rectangle<int> expected[] = { { 40, 198, 58, 18 }, { 102, 198, 58, 18 }, { 164, 198, 58, 18 } };
    const char* names[] = { "GATE", "COMP", "EQ" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tabs[i]->getBounds(), expected[i]) << i;
        EXPECT_EQ(tabs[i]->getButtonText(), names[i]);
        EXPECT_TRUE(tabs[i]->getClickingTogglesState());
    }
    EXPECT_EQ(tabs[0]->findColour(juce::TextButton::buttonOnColourId), ui::gate);
    EXPECT_EQ(tabs[1]->findColour(juce::TextButton::buttonOnColourId), ui::dyn);
    EXPECT_EQ(tabs[2]->findColour(juce::TextButton::buttonOnColourId), ui::eq2);

    const juce::Rectangle<int> views(40, 6, 182, 186);
    EXPECT_EQ(childOf<GateView>(*visor).getBounds(), views);
    EXPECT_EQ(childOf<CompView>(*visor).getBounds(), views);
    EXPECT_EQ(childOf<EqCurveView>(*visor).getBounds(), views);
    // Both meters with their names and readouts.
    EXPECT_EQ(visor->meterArea(), juce::Rectangle<int>(4, -8, 254, 212));
}

TEST_F(VisorTest, LayoutNeverGoesNegative)
{
    for (const auto size : { juce::Point<int>(0, 0), juce::Point<int>(20, 15), juce::Point<int>(40, 40),
                             juce::Point<int>(100, 30) })
    {
        visor->setSize(size.x, size.y);
        for (auto* c : visor->getChildren())
        {
            EXPECT_GE(c->getWidth(), 0) << size.toString();
            EXPECT_GE(c->getHeight(), 0) << size.toString();
            EXPECT_LE(c->getRight(), std::max(size.x, 12)) << size.toString();
        }
    }
}

TEST_F(VisorTest, TooltipsOnTheTabsAndNoneOnTheEqView)
{
    EXPECT_TRUE(tabs[0]->getTooltip().contains(juce::String::charToString(ui::tipSeparator)));
    EXPECT_EQ(ui::tipHalf(tabs[2]->getTooltip(), true),
              "EQ: the whole curve; drag the circles of the four bands (frequency sideways, gain up or down). "
              "Right-drag a circle to listen to its band.");
    EXPECT_TRUE(ui::tipHalf(tabs[1]->getTooltip(), false).startsWith("Compresor: su curva"));
    EXPECT_TRUE(ui::tipHalf(tabs[0]->getTooltip(), true).startsWith("Gate: the input level over the last 4 s"));
    EXPECT_EQ(childOf<EqCurveView>(*visor).getTooltip(), "");
}

TEST_F(VisorTest, EqViewHasTheFourBandNodes)
{
    auto& eq = childOf<EqCurveView>(*visor);
    const struct { const char *freq, *gain, *name; juce::Colour colour; } nodes[] = {
        { "lf_freq", "lf_gain", "LF", ui::eq4 },
        { "lmf_freq", "lmf_gain", "LMF", ui::eq3 },
        { "hmf_freq", "hmf_gain", "HMF", ui::eq2 },
        { "hf_freq", "hf_gain", "HF", ui::eq1 },
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(eq.nodes[i].freq, processor.parameters.getParameter(nodes[i].freq));
        EXPECT_EQ(eq.nodes[i].gain, processor.parameters.getParameter(nodes[i].gain));
        EXPECT_STREQ(eq.nodes[i].name, nodes[i].name);
        EXPECT_EQ(eq.nodes[i].colour, nodes[i].colour);
    }
}

TEST(VisorTab, StoredTabIsClampedAndWrittenBack)
{
    const struct { juce::var stored; int tab; } cases[] = {
        { juce::var(), 2 }, { 7, 2 }, { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { "1", 1 },
    };
    for (const auto& c : cases)
    {
        VovuzaAudioProcessor processor;
        if (! c.stored.isVoid())
            processor.parameters.state.setProperty("scopeTab", c.stored, nullptr);
        Visor visor(processor);
        EXPECT_EQ(visor.tab(), c.tab) << c.stored.toString();
        EXPECT_TRUE(processor.parameters.state.getProperty("scopeTab").isInt()) << c.stored.toString();
        EXPECT_EQ((int) processor.parameters.state.getProperty("scopeTab"), c.tab) << c.stored.toString();
        EXPECT_EQ(childOf<GateView>(visor).isVisible(), c.tab == 0);
        EXPECT_EQ(childOf<CompView>(visor).isVisible(), c.tab == 1);
        EXPECT_EQ(childOf<EqCurveView>(visor).isVisible(), c.tab == 2);
    }
}

TEST_F(VisorTest, SetTabIsNoUndoStep)
{
    EXPECT_EQ(shown(), 2);
    processor.undoManager.beginNewTransaction();
    for (int t : { 0, 1, 2, 0 })
    {
        visor->setTab(t);
        EXPECT_EQ(scopeTab(), t);
        EXPECT_EQ(shown(), t);
    }
    // Out of range, the nearest tab.
    visor->setTab(5);
    EXPECT_EQ(scopeTab(), 2);
    EXPECT_EQ(shown(), 2);
    visor->setTab(-3);
    EXPECT_EQ(scopeTab(), 0);
    EXPECT_EQ(shown(), 0);
    EXPECT_FALSE(processor.undoManager.canUndo());
}

TEST_F(VisorTest, ClicksLightExactlyOneTab)
{
    click(1);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(scopeTab(), 1);
    click(1);   // the lit tab: its light goes off and comes back in the same click
    EXPECT_EQ(shown(), 1);
    click(0);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(scopeTab(), 0);
    click(2);
    EXPECT_EQ(shown(), 2);
    EXPECT_FALSE(processor.undoManager.canUndo());
}

TEST_F(VisorTest, TickMovesMetersHoldsViewsAndFollowsTheStoredTab)
{
    vaz::StripSettings s;
    s.gate.on = true;
    s.gate.threshDb = -25;
    s.comp.on = true;
    s.eq.lfGainDb = 9;

    visor->feed(meterReading(1.0f, 0.5f, 0.25f, 0.0f, -6.0f, -3.0f), s);
    EXPECT_FLOAT_EQ(visor->inputLevels()[0], 1.0f);
    EXPECT_FLOAT_EQ(visor->inputLevels()[1], 0.5f);
    EXPECT_FLOAT_EQ(visor->outputLevels()[0], 0.25f);
    EXPECT_FLOAT_EQ(visor->inputHold(), 1.0f);
    EXPECT_FLOAT_EQ(visor->outputHold(), 0.25f);

    visor->feed(meterReading(0.1f, 0.6f, 0.0f, 0.3f), s);
    EXPECT_FLOAT_EQ(visor->inputLevels()[0], 0.86f);
    EXPECT_FLOAT_EQ(visor->inputLevels()[1], 0.6f);
    EXPECT_FLOAT_EQ(visor->outputLevels()[0], 0.215f);
    EXPECT_FLOAT_EQ(visor->outputLevels()[1], 0.3f);
    EXPECT_FLOAT_EQ(visor->inputHold(), 1.0f);
    EXPECT_FLOAT_EQ(visor->outputHold(), 0.3f);

    // Both ticks reached the gate history and the compressor view.
    auto& gate = childOf<GateView>(*visor);
    EXPECT_EQ(gate.nextSlot(), 2);
    EXPECT_EQ(gate.gateAt(0), -6.0f);
    EXPECT_EQ(gate.threshold(), -25.0f);
    EXPECT_TRUE(childOf<CompView>(*visor).settings().comp.on);
    EXPECT_NEAR(childOf<CompView>(*visor).signalLevelDb(), 20 * std::log10(0.6f), 1e-4);
    // And the EQ curve: the LF shelf's boost at 20 Hz.
    EXPECT_GT(childOf<EqCurveView>(*visor).curve()[0], 8.0f);

    // A tab restored through the state reaches the display on the next tick.
    processor.parameters.state.setProperty("scopeTab", 1, nullptr);
    EXPECT_EQ(shown(), 2);
    visor->feed(meterReading(0, 0, 0, 0), s);
    EXPECT_EQ(shown(), 1);
}

TEST_F(VisorTest, TabTravelsWithTheProjectState)
{
    click(0);
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);

    // A new instance restored from the project opens on the GATE tab.
    VovuzaAudioProcessor restored;
    restored.setStateInformation(blob.getData(), (int) blob.getSize());
    Visor reopened(restored);
    EXPECT_EQ(reopened.tab(), 0);
    EXPECT_TRUE(childOf<GateView>(reopened).isVisible());

    // A state restored under an open Visor shows on its next tick with data.
    click(1);
    processor.setStateInformation(blob.getData(), (int) blob.getSize());
    EXPECT_EQ(shown(), 1);
    visor->feed(meterReading(0, 0, 0, 0), processor.settings());
    EXPECT_EQ(shown(), 0);
}

TEST_F(VisorTest, ClickOnAMeterResetsBothReadouts)
{
    const struct { juce::Point<float> at; bool resets; } cases[] = {
        { { 14, 100 }, true },    // IN bars
        { { 5, -7 }, true },      // above IN's name, inside the 14 px margin
        { { 14, 203 }, true },    // IN's readout
        { { 23, 100 }, true },    // 2 px right of IN
        { { 26, 100 }, false },   // IN's scale
        { { 42, 100 }, false },   // the view's column
        { { 248, 50 }, true },    // OUT bars
        { { 237, 50 }, false },
        { { 130, 210 }, false },
    };
    for (const auto& c : cases)
    {
        visor->feed(meterReading(0.5f, 0.5f, 0.7f, 0.7f), {});
        visor->mouseDown(mouseAt(*visor, c.at));
        EXPECT_EQ(visor->inputHold() <= 0.0f, c.resets) << c.at.toString();
        EXPECT_EQ(visor->outputHold() <= 0.0f, c.resets) << c.at.toString();
    }
}

// IN bars at x 6 and 15, OUT bars at 240 and 249, all from y 18 to 190.
TEST_F(VisorTest, MeterBarsAndReadouts)
{
    for (int i = 0; i < 2; ++i)   // levels decay, so feed the same peaks twice: 0.86 < the peaks
        visor->feed(meterReading(1.0f, 4.0f, 0.5f, 1e-6f), {});
    visor->feed(meterReading(1.0f, 4.0f, std::pow(10.0f, -4.4f / 20.0f), 1e-6f), {});
    const auto image = render(*visor, 262, 222, ui::bg, "visor-meters");

    const float bh = 172;
    const auto litTop = [&](float db) { return 18 + bh - bh * (60 + db) / 66; };
    // 0 dBFS exactly: brass up to 60/66 of the bar.
    EXPECT_TRUE(pixelIs(image, 9, (int) litTop(0) + 2, ui::dyn));
    EXPECT_TRUE(pixelIs(image, 9, (int) litTop(0) - 2, ui::track));
    // +12 dBFS: full and red.
    EXPECT_TRUE(pixelIs(image, 18, 21, ui::warn));
    EXPECT_TRUE(pixelIs(image, 18, 187, ui::warn));
    // -4.4 dBFS in brass; nothing at -120 dBFS.
    EXPECT_TRUE(pixelIs(image, 243, (int) litTop(-4.4f) + 2, ui::dyn));
    EXPECT_TRUE(pixelIs(image, 243, (int) litTop(-4.4f) - 2, ui::track));
    EXPECT_TRUE(pixelIs(image, 252, 187, ui::track));
    EXPECT_TRUE(pixelIs(image, 252, 100, ui::track));

    // Hold readouts: IN holds 4.0, "12.0" in red; OUT holds 0.5 ("-6.0") in main text.
    EXPECT_TRUE(sameColour(brightestIn(image, { 0, 193, 28, 12 }), ui::warn, 50));
    EXPECT_TRUE(sameColour(brightestIn(image, { 236, 193, 24, 12 }), ui::text, 50));
    // Names above the bars.
    EXPECT_GT(countBrighterThan(image, { 0, 6, 28, 11 }, 0x60), 3);

    // A level below -6 dBFS is green.
    visor->feed(meterReading(0.25f, 0.0f, 0.0f, 0.0f), {});
    for (int i = 0; i < 40; ++i)
        visor->feed(meterReading(0.25f, 0.0f, 0.0f, 0.0f), {});
    const auto green = render(*visor, 262, 222, ui::bg);
    EXPECT_TRUE(pixelIs(green, 9, 187, ui::eq2));
}

// Each meter has its scale on the side facing the views, a tick at every
// mark on its outer side and, on bars this tall, every mark labelled (0, 6, 12, 18, 24, 36, 48
// dB under full scale); the 0 dBFS line spans the pair and no more.
TEST_F(VisorTest, MetersCarryALabelledScale)
{
    visor->feed(meterReading(0.0f, 0.0f, 0.0f, 0.0f), {});
    const auto image = render(*visor, 262, 222, ui::bg, "visor-meter-scales");
    const float bh = 172;
    ASSERT_EQ(meters::labelledMarks(bh).size(), std::size(meters::scaleMarksDb));
    for (const float db : meters::scaleMarksDb)
    {
        SCOPED_TRACE(db);
        const int y = 18 + (int) (bh * (1 - (60 + db) / 66));
        EXPECT_GT(countBrighterThan(image, { 24, y - 4, 13, 9 }, 0x70), 3) << "IN's label";
        EXPECT_GT(countBrighterThan(image, { 225, y - 4, 13, 9 }, 0x70), 3) << "OUT's label";
        EXPECT_FALSE(pixelIs(image, 4, y, ui::panel2)) << "IN's tick, on the outer side";
        EXPECT_FALSE(pixelIs(image, 256, y, ui::panel2)) << "OUT's tick";
        EXPECT_TRUE(pixelIs(image, 22, y, ui::panel2)) << "nothing before a label";
    }
    const int zero = 18 + (int) (bh * 6 / 66);
    EXPECT_FALSE(pixelIs(image, 13, zero, ui::panel2)) << "0 dBFS between the bars";
    EXPECT_TRUE(pixelIs(image, 23, zero, ui::panel2)) << "and not outside the pair";
    EXPECT_TRUE(pixelIs(image, 238, zero, ui::panel2));
    EXPECT_EQ(countBrighterThan(image, { 37, 6, 3, 184 }, 0x40), 0) << "the scale stays out of the views";
}

// One peak hold for both views: whichever view's meters were fed, both show
// the same holds, and a click on either view's meters resets both.
TEST_F(VisorTest, OneHoldForBothViews)
{
    meters::PeakHold hold;
    StripMeters compact;
    compact.setBounds(0, 0, 146, 92);
    visor->shareHold(hold);
    compact.shareHold(hold);

    compact.feed(meterReading(0.5f, 0.2f, 1.4f, 0.3f));   // the compact view on screen
    EXPECT_FLOAT_EQ(visor->inputHold(), 0.5f);
    EXPECT_FLOAT_EQ(visor->outputHold(), 1.4f);
    visor->feed(meterReading(0.8f, 0.1f, 0.2f, 0.2f), {});   // then the expanded one
    EXPECT_FLOAT_EQ(compact.inputHold(), 0.8f);
    EXPECT_FLOAT_EQ(compact.outputHold(), 1.4f) << "a hold only grows";

    // Both readouts show the same red +2.9 after the expanded view's tick.
    const auto isWarm = [](juce::Colour c) { return c.getGreen() < 0.5f * c.getRed(); };
    EXPECT_TRUE(isWarm(brightestIn(render(compact, 146, 92, juce::Colours::black), { 88, 76, 58, 16 })));
    EXPECT_TRUE(isWarm(brightestIn(render(*visor, 262, 222, juce::Colours::black), { 236, 193, 24, 12 })));

    visor->mouseDown(mouseAt(*visor, { 14, 100 }));
    EXPECT_EQ(compact.inputHold(), 0.0f);
    EXPECT_EQ(compact.outputHold(), 0.0f);
    compact.feed(meterReading(0.25f, 0.0f, 0.5f, 0.0f));
    compact.mouseDown(mouseAt(compact, { 70.0f, 80.0f }));
    EXPECT_EQ(visor->inputHold(), 0.0f);
    EXPECT_EQ(visor->outputHold(), 0.0f);

    // Without a shared hold each keeps its own.
    StripMeters alone;
    alone.feed(meterReading(0.9f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(visor->inputHold(), 0.0f);
    EXPECT_FLOAT_EQ(alone.inputHold(), 0.9f);
}

// The analyzer's selector on the EQ tab sits in the curve's top left corner,
// and steps aside to a corner no circle reaches while one lies there (LF at
// 60 Hz, +17 dB); the circles' readout keeps out of where it sits.
TEST_F(VisorTest, TheAnalyzerSelectorStepsAsideFromTheCircles)
{
    auto& eq = childOf<EqCurveView>(*visor);
    auto& selector = *visor->findChildWithID("analyzer");
    const auto clear = [&] {
        const auto area = selector.getBounds().translated(-eq.getX(), -eq.getY()).toFloat();
        for (int i = 0; i < 4; ++i)
            if (eq.nodePos(i).getDistanceFrom(area.getConstrainedPoint(eq.nodePos(i))) <= 9.0f)
                return false;
        return true;
    };
    EXPECT_EQ(selector.getBounds(), juce::Rectangle<int>(43, 9, 68, 14));

    const auto setPlain = [&](const char* id, float v) {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(v));
    };
    setPlain("lf_freq", 60.0f);
    setPlain("lf_gain", 17.0f);
    EXPECT_FALSE(clear()) << "the circle now lies under the selector";
    visor->spectrumChanged(false);   // the next refresh tick
    EXPECT_TRUE(clear()) << selector.getBounds().toString();
    EXPECT_EQ(selector.getY(), 9) << "to the top right corner";
    EXPECT_EQ(eq.covered, selector.getBounds().translated(-eq.getX(), -eq.getY()));

    setPlain("lf_gain", 0.0f);
    visor->spectrumChanged(false);
    EXPECT_EQ(selector.getBounds(), juce::Rectangle<int>(43, 9, 68, 14)) << "back home";
}

TEST_F(VisorTest, HoldOfExactlyZeroDbIsMainText)
{
    visor->feed(meterReading(1.0f, 0.0f, 1.0001f, 0.0f), {});
    const auto image = render(*visor, 262, 222, ui::bg);
    EXPECT_TRUE(sameColour(brightestIn(image, { 0, 193, 28, 12 }), ui::text, 50));
    EXPECT_TRUE(sameColour(brightestIn(image, { 236, 193, 24, 12 }), ui::warn, 50));
}

} // namespace
