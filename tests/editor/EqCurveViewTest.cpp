// The EQ curve view: the curve it computes, when it repaints, what it draws
// where, and how its nodes move the parameters.

#include "EditorTestSupport.h"

#include "EqCurveView.h"
#include "Palette.h"
#include "VovuzaAudioProcessor.h"

#include <cmath>

using namespace edtest;
using vaz::ListenTarget;

namespace {

// The Visor's view: 206 x 186, plot 174 high, zero line at 87, +-18 dB at 83 px.
constexpr int W = 206, H = 186;
constexpr float zeroY = 87.0f, halfSpan = 83.0f;

float xOf(double hz) { return (float) (W * std::log(hz / 20.0) / std::log(1000.0)); }

// The bell of the analog prototype, written out: 10 log10 |H(j w)|^2.
double bellDb(double f, double f0, double gainDb, double q)
{
    const double w = f / f0, A = std::pow(10.0, std::abs(gainDb) / 40.0), d = (1 - w * w) * (1 - w * w);
    const double boost = 10.0 * std::log10((d + (A * w / q) * (A * w / q)) / (d + (w / (A * q)) * (w / (A * q))));
    return gainDb < 0 ? -boost : boost;
}

class EqView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct { const char *freq, *gain; juce::Colour colour; const char* name; } slots[] = {
            { "lf_freq", "lf_gain", ui::eq4, "LF" },
            { "lmf_freq", "lmf_gain", ui::eq3, "LMF" },
            { "hmf_freq", "hmf_gain", ui::eq2, "HMF" },
            { "hf_freq", "hf_gain", ui::eq1, "HF" },
        };
        for (size_t i = 0; i < 4; ++i)
            view.nodes[i] = { param(slots[i].freq), param(slots[i].gain), slots[i].colour, slots[i].name };
        view.setBounds(0, 0, W, H);
        processor.addListener(&log);
    }

    void TearDown() override { processor.removeListener(&log); }

    juce::RangedAudioParameter* param(const char* id) { return processor.parameters.getParameter(id); }
    float plain(const char* id) { return param(id)->convertFrom0to1(param(id)->getValue()); }
    void set(const char* id, float v) { param(id)->setValueNotifyingHost(param(id)->convertTo0to1(v)); }

    void press(juce::Point<float> p) { view.mouseDown(mouseAt(view, p)); }
    void dragTo(juce::Point<float> p) { view.mouseDrag(mouseAt(view, p)); }
    void release(juce::Point<float> p) { view.mouseUp(mouseAt(view, p)); }

    VovuzaAudioProcessor processor;
    EqCurveView view;
    HostLog log;
};

// ---- the curve ---------------------------------------------------------------

TEST(EqCurve, DisplayFrequenciesSpan20HzTo20kHzInLogSteps)
{
    EXPECT_DOUBLE_EQ(EqCurveView::pointFrequency(0), 20.0);
    EXPECT_NEAR(EqCurveView::pointFrequency(95), 20000.0, 1e-9);
    for (int i = 1; i < 96; ++i)
        EXPECT_NEAR(EqCurveView::pointFrequency(i) / EqCurveView::pointFrequency(i - 1), std::pow(1000.0, 1.0 / 95.0), 1e-12);
}

TEST(EqCurve, FlatWhenNothingIsSetOrTheEqIsOff)
{
    EqCurveView v;
    vaz::EqSettings eq;
    v.update(eq, 48000);
    for (float db : v.curve())
        EXPECT_EQ(db, 0.0f);

    eq.lfGainDb = 12;
    eq.hfGainDb = -9;
    eq.hpfHz = 120;
    eq.on = false;
    v.update(eq, 48000);
    for (float db : v.curve())
        EXPECT_EQ(db, 0.0f);
}

TEST(EqCurve, HighPassAloneIsThirdOrder)
{
    EqCurveView v;
    vaz::EqSettings eq;
    eq.hpfHz = 100;
    v.update(eq, 48000);
    // Third-order Butterworth: 10 log10(w^6 / (w^6 + 1)), w = 0.2 at 20 Hz.
    EXPECT_NEAR(v.curve()[0], 10.0 * std::log10(std::pow(0.2, 6) / (std::pow(0.2, 6) + 1)), 1e-3);
    EXPECT_NEAR(v.curve()[0], -41.94, 0.01);
    // One octave above the corner the loss is 10 log10(64 / 65).
    const int i = 33;   // 20 * 1000^(33/95) = 221 Hz
    const double w = EqCurveView::pointFrequency(i) / 100.0;
    EXPECT_NEAR(v.curve()[(size_t) i], 10.0 * std::log10(std::pow(w, 6) / (std::pow(w, 6) + 1)), 1e-4);
}

TEST(EqCurve, BandsAboveTheLimitAreShownAtTheLimit)
{
    vaz::EqSettings eq;
    eq.hmfHz = 7000;
    eq.hmfMul3 = true;
    eq.hmfGainDb = 12;
    const double q = 0.2 * std::pow(1.5, 0.86) * std::pow(10.0, 0.364 * 12 / 40);
    // Unprepared (rate 0) the limit is 21.6 kHz, above the 21 kHz asked for.
    const struct { double sampleRate, centre; } cases[] = {
        { 44100, 19845 }, { 32000, 14400 }, { 0, 21000 }, { 96000, 21000 } };
    for (const auto& c : cases)
    {
        EqCurveView v;
        v.update(eq, c.sampleRate);
        for (int i : { 80, 90, 95 })
            EXPECT_NEAR(v.curve()[(size_t) i], bellDb(EqCurveView::pointFrequency(i), c.centre, 12, q), 1e-4)
                << c.sampleRate << " point " << i;
    }
}

TEST(EqCurve, LowShelfAndLowBellDiffer)
{
    vaz::EqSettings eq;
    eq.lfGainDb = 17;
    EqCurveView shelf, bell;
    shelf.update(eq, 48000);
    eq.lfBell = true;
    bell.update(eq, 48000);

    // The shelf of the analog prototype, written out, at 20 Hz (w = 0.2, q 0.528).
    const double A = std::pow(10.0, 17.0 / 40.0), w2 = 0.04, b = A * w2 / (0.528 * 0.528);
    const double shelfAt20 = 10.0 * std::log10(A * A * ((A - w2) * (A - w2) + b) / ((1 - A * w2) * (1 - A * w2) + b));
    EXPECT_NEAR(shelf.curve()[0], shelfAt20, 1e-4);
    EXPECT_GT(shelf.curve()[0], 16.0f) << "the shelf holds most of its gain down to 20 Hz";
    EXPECT_LT(bell.curve()[0], 12.0f) << "the bell falls away below its centre";
    EXPECT_GT(*std::max_element(bell.curve().begin(), bell.curve().end()), 16.8f);
    // The bell at 100 Hz with q 0.75 against the display point nearest 100 Hz.
    EXPECT_NEAR(bell.curve()[22], bellDb(EqCurveView::pointFrequency(22), 100, 17, 0.75), 1e-4);
}

TEST(EqCurve, RepaintsOnlyWhenTheCurveMovedOrTheSwitchChanged)
{
    EqCurveView v;
    vaz::EqSettings eq;
    EXPECT_TRUE(v.update(eq, 48000)) << "the first update always paints";
    EXPECT_FALSE(v.update(eq, 48000));

    eq.lfGainDb = 0.002;   // well under 0.01 dB anywhere
    EXPECT_FALSE(v.update(eq, 48000));
    eq.lfGainDb = 0.1;
    EXPECT_TRUE(v.update(eq, 48000));
    EXPECT_FALSE(v.update(eq, 48000));

    eq.lfGainDb = 0;
    ASSERT_TRUE(v.update(eq, 48000));
    eq.on = false;   // the curve stays flat, only the switch changes
    EXPECT_TRUE(v.update(eq, 48000));
    EXPECT_FALSE(v.update(eq, 48000));
    eq.on = true;
    EXPECT_TRUE(v.update(eq, 48000));

    eq.hfGainDb = 6;
    EXPECT_TRUE(v.update(eq, 48000));
    EXPECT_FALSE(v.update(eq, 44100)) << "the HF shelf at 8 kHz does not move with the rate";
}

// ---- pixels ------------------------------------------------------------------

TEST_F(EqView, PanelZeroLineAndGrid)
{
    vaz::EqSettings eq;
    eq.lfGainDb = 12;   // a boost: the fill lies above the zero line
    view.update(eq, 48000);
    const auto image = render(view, W, H, ui::panel, "eq-lf-boost");

    EXPECT_TRUE(pixelIs(image, 15, 10, ui::panel2)) << "plot background";
    EXPECT_TRUE(pixelIs(image, 15, 87, ui::track)) << "zero line";
    EXPECT_TRUE(pixelIs(image, 15, 60, over(ui::panel2, ui::eq2, 0.18f), 1)) << "fill between curve and zero line";
    EXPECT_TRUE(pixelIs(image, 15, 100, ui::panel2)) << "nothing below the zero line";
    EXPECT_TRUE(pixelIs(image, 15, H - 6, ui::panel)) << "label row is not plot";

    const juce::Colour lighter(0xFF555B58);   // each channel 20 % of the way to 255
    const struct { double hz; bool decade; } grid[] = { { 50, false }, { 100, true }, { 200, false }, { 500, false },
                                                        { 1000, true }, { 2000, false }, { 5000, false }, { 10000, true } };
    for (const auto& line : grid)
    {
        const int x = (int) xOf(line.hz);
        EXPECT_TRUE(pixelIs(image, x, 150, line.decade ? lighter : ui::track)) << line.hz;
        EXPECT_TRUE(pixelIs(image, x + 2, 150, ui::panel2)) << line.hz << ": 1 px wide";
        EXPECT_GT(countBrighterThan(image, { x - 14, 175, 28, 11 }, 0x50), 0) << line.hz << ": label";
    }
}

TEST_F(EqView, SwitchedOffCurveIsFlatAndFaint)
{
    // Plot 173 high: the zero line at 86.5 lies in the middle of pixel row 86,
    // which the 1.6 px curve covers fully.
    vaz::EqSettings eq;
    eq.lfGainDb = 12;
    for (bool on : { true, false })
    {
        eq.on = on;
        view.setSize(W, H - 1);
        view.update(eq, 48000);
        const auto image = render(view, W, H - 1, ui::panel, on ? "eq-on" : "eq-off");
        const auto fill = on ? over(ui::panel2, ui::eq2, 0.18f) : ui::panel2;   // off: flat, nothing to fill
        EXPECT_TRUE(pixelIs(image, 15, 60, fill, 1)) << on;
        if (! on) {
            EXPECT_TRUE(pixelIs(image, 15, 86, over(ui::track, ui::text, 0.35f), 1)) << "line at 0.35";
        }
        // Nodes are drawn either way.
        const auto lf = view.nodePos(0);
        EXPECT_TRUE(pixelIs(image, (int) lf.x, (int) lf.y, ui::eq4)) << on;
    }
    eq.on = true;
    eq.lfGainDb = 0;
    view.update(eq, 48000);
    const auto image = render(view, W, H - 1, ui::panel);
    EXPECT_TRUE(pixelIs(image, 15, 86, ui::text)) << "flat curve at full strength while on";
}

TEST_F(EqView, CurveBeyond18DbIsDrawnAtTheEdge)
{
    vaz::EqSettings eq;
    eq.hpfHz = 100;   // -41.9 dB at 20 Hz
    view.update(eq, 48000);
    const auto image = render(view, W, H, ui::panel, "eq-hpf-100");
    // The bottom edge of the scale is 4 px above the plot's bottom (174 - 4 = 170).
    EXPECT_TRUE(pixelIs(image, 3, 150, over(ui::panel2, ui::eq2, 0.18f), 1)) << "filled down to the edge";
    EXPECT_TRUE(pixelIs(image, 3, 172, ui::panel2)) << "not beyond it";
    EXPECT_GT(image.getPixelAt(3, 170).getBrightness(), ui::panel2.getBrightness() + 0.3f) << "line on the edge";
}

// ---- nodes -------------------------------------------------------------------

TEST_F(EqView, NodesSitAtTheirParametersAndFollowThemAtOnce)
{
    const auto lf = view.nodePos(0);
    EXPECT_NEAR(lf.x, xOf(100), 1e-3);
    EXPECT_NEAR(lf.y, zeroY, 1e-4);
    set("hf_gain", 9);
    set("hf_freq", 4000);
    EXPECT_NEAR(view.nodePos(3).x, xOf(4000), 0.01);
    EXPECT_NEAR(view.nodePos(3).y, zeroY - halfSpan / 2, 1e-3);
    set("lmf_gain", -17);
    EXPECT_NEAR(view.nodePos(1).y, zeroY + halfSpan * 17 / 18, 1e-3);

    EqCurveView empty;
    empty.setBounds(0, 0, W, H);
    EXPECT_EQ(empty.nodePos(2), juce::Point<float>());
}

TEST_F(EqView, DraggingANodeSetsFrequencyAndGainWithGestures)
{
    const auto start = view.nodePos(3);   // HF at 8 kHz, 0 dB
    press(start);
    EXPECT_EQ(view.draggedNode(), 3);
    EXPECT_FLOAT_EQ(plain("hf_freq"), 8000.0f) << "a click does not move the node";

    dragTo({ xOf(4000), zeroY - halfSpan / 2 });
    EXPECT_NEAR(plain("hf_freq"), 4000.0f, 0.5f);
    EXPECT_NEAR(plain("hf_gain"), 9.0f, 1e-3f);

    // Past the right and bottom edges: 20 kHz is beyond hf_freq's 16 kHz, and the gain stops at -17.
    dragTo({ W + 40.0f, H + 40.0f });
    EXPECT_FLOAT_EQ(plain("hf_freq"), 16000.0f);
    EXPECT_FLOAT_EQ(plain("hf_gain"), -17.0f);
    release({ W + 40.0f, H + 40.0f });
    EXPECT_EQ(view.draggedNode(), -1);

    const std::vector<std::string> expected = { "begin hf_freq", "begin hf_gain", "set hf_freq", "set hf_gain",
                                                "set hf_freq", "set hf_gain", "end hf_freq", "end hf_gain" };
    EXPECT_EQ(log.summary(), expected);

    // The LF node stops at its own range: 30 .. 450 Hz.
    log.events.clear();
    press(view.nodePos(0));
    dragTo({ -30.0f, zeroY - halfSpan * 12 / 18 });
    EXPECT_FLOAT_EQ(plain("lf_freq"), 30.0f);
    EXPECT_NEAR(plain("lf_gain"), 12.0f, 1e-3f);
    dragTo({ xOf(10000), zeroY });
    EXPECT_FLOAT_EQ(plain("lf_freq"), 450.0f);
    release({});
    EXPECT_EQ(log.summary().front(), "begin lf_freq");
    EXPECT_EQ(log.summary().back(), "end lf_gain");
}

// A node pressed a few pixels off its centre keeps that offset: the press and a
// drag event at the press point move nothing, and every later move changes
// the node by the drag's own amount, a tenth of it with Shift or Ctrl held.
// An axis the pointer has not moved along is not written at all.
TEST_F(EqView, AGrabKeepsTheOffsetAndMovesByTheDragsAmount)
{
    const juce::ModifierKeys plainDrag(juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys ctrl(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const struct { const char* name; int node; const char *freq, *gain; float startHz, startDb;
                   juce::Point<float> offset; juce::ModifierKeys mods; float factor; } cases[] = {
        { "LF, 4 px right", 0, "lf_freq", "lf_gain", 100.0f, 0.0f, { 4.0f, 0.0f }, plainDrag, 1.0f },
        { "LF, Shift", 0, "lf_freq", "lf_gain", 100.0f, 0.0f, { 4.0f, 0.0f }, shift, 0.1f },
        { "LMF, 3 px up-left", 1, "lmf_freq", "lmf_gain", 1000.0f, 0.0f, { -3.0f, -3.0f }, plainDrag, 1.0f },
        { "LMF, Shift", 1, "lmf_freq", "lmf_gain", 1000.0f, 0.0f, { -3.0f, -3.0f }, shift, 0.1f },
        { "HF, Ctrl, cut", 3, "hf_freq", "hf_gain", 8000.0f, -6.0f, { 2.0f, 5.0f }, ctrl, 0.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        set(c.freq, c.startHz);
        set(c.gain, c.startDb);
        const float f0 = plain(c.freq), g0 = plain(c.gain);
        const auto grab = view.nodePos(c.node) + c.offset;
        log.events.clear();

        press(grab);
        ASSERT_EQ(view.draggedNode(), c.node);
        view.mouseDrag(mouseAt(view, grab, 1, c.mods));
        EXPECT_EQ(plain(c.freq), f0) << "nothing moves until the pointer moves";
        EXPECT_EQ(plain(c.gain), g0);

        // One pixel to the right: the frequency moves by 1/W of the 1000:1 axis
        // (a tenth of that held), the gain is left alone.
        view.mouseDrag(mouseAt(view, grab + juce::Point<float>(1.0f, 0.0f), 1, c.mods));
        const float f1 = (float) (f0 * std::pow(1000.0, c.factor / W));
        EXPECT_NEAR(plain(c.freq), f1, f1 * 1e-4f);
        EXPECT_EQ(plain(c.gain), g0);
        for (const auto& e : log.events)
            EXPECT_NE(e, std::string("set ") + c.gain) << "the gain axis has not moved";

        // Then two pixels up: the gain rises by 2 px of the +-18 dB scale.
        view.mouseDrag(mouseAt(view, grab + juce::Point<float>(1.0f, -2.0f), 1, c.mods));
        EXPECT_NEAR(plain(c.gain), g0 + 2.0f * c.factor * 18.0f / halfSpan, 1e-3f);
        EXPECT_NEAR(plain(c.freq), f1, f1 * 1e-4f);

        // The node kept its offset from where a plain drag takes the pointer.
        if (juce::exactlyEqual(c.factor, 1.0f))
        {
            EXPECT_LT(view.nodePos(c.node).getDistanceFrom(grab + juce::Point<float>(1.0f, -2.0f) - c.offset), 0.05f);
        }
        release(grab);
    }
}

// A view with no width or no vertical span has no mapping from the mouse to a
// frequency or a gain (0 / 0); dragging there must not write NaN into the host's
// parameters, so that axis is left alone.
TEST_F(EqView, DraggingInADegenerateViewWritesNoNaN)
{
    const struct { int w, h; bool freqMoves, gainMoves; } cases[] = {
        { 0, 100, false, true },   // no width
        { 100, 12, true, false },  // no plot: zero line and span collapse
        { 100, 20, true, false },  // plot 8 px: half-span 0
    };
    for (const auto& c : cases)
    {
        set("lf_freq", 100);
        set("lf_gain", 3);
        view.setBounds(0, 0, c.w, c.h);
        press(view.nodePos(0));
        ASSERT_EQ(view.draggedNode(), 0) << c.w << " x " << c.h;
        dragTo(view.nodePos(0));
        dragTo(view.nodePos(0) + juce::Point<float>(5.0f, 5.0f));
        release({});
        EXPECT_TRUE(std::isfinite(plain("lf_freq"))) << c.w << " x " << c.h;
        EXPECT_TRUE(std::isfinite(plain("lf_gain"))) << c.w << " x " << c.h;
        EXPECT_EQ(std::abs(plain("lf_freq") - 100.0f) > 0.01f, c.freqMoves) << c.w << " x " << c.h;
        EXPECT_EQ(std::abs(plain("lf_gain") - 3.0f) > 0.01f, c.gainMoves) << c.w << " x " << c.h;
    }
}

TEST_F(EqView, PressAwayFromNodesChangesNothing)
{
    press({ 10.0f, 10.0f });
    EXPECT_EQ(view.draggedNode(), -1);
    dragTo({ 150.0f, 30.0f });
    release({ 150.0f, 30.0f });
    EXPECT_TRUE(log.events.empty());
}

// ---- listening to a band ----------------------------------------------------

// A node held with the right button listens to its band for as long as the
// button is down, and the drag moves it exactly as a left-button drag does
// (the grab keeps its offset; Shift or Ctrl a tenth as far); the left button
// listens to nothing.
TEST_F(EqView, ARightButtonHoldListensToTheBandWhileTheDragMovesTheNode)
{
    vovuza::Audition audition;
    view.audition = &audition;
    const ListenTarget bands[] = { ListenTarget::lf, ListenTarget::lmf, ListenTarget::hmf, ListenTarget::hf };
    for (size_t i = 0; i < 4; ++i)
        view.nodes[i].band = bands[i];

    using Mods = juce::ModifierKeys;
    const Mods right(Mods::rightButtonModifier), rightShift(Mods::rightButtonModifier | Mods::shiftModifier),
        rightCtrl(Mods::rightButtonModifier | Mods::ctrlModifier), left(Mods::leftButtonModifier);
    const struct { const char* name; int node; const char *freq, *gain; Mods mods; float factor;
                   ListenTarget heard; } cases[] = {
        { "LMF, right", 1, "lmf_freq", "lmf_gain", right, 1.0f, ListenTarget::lmf },
        { "LF, right with Shift", 0, "lf_freq", "lf_gain", rightShift, 0.1f, ListenTarget::lf },
        { "HF, right with Ctrl", 3, "hf_freq", "hf_gain", rightCtrl, 0.1f, ListenTarget::hf },
        { "HMF, left", 2, "hmf_freq", "hmf_gain", left, 1.0f, ListenTarget::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float f0 = plain(c.freq), g0 = plain(c.gain);
        const auto grab = view.nodePos(c.node) + juce::Point<float>(3.0f, -2.0f);

        view.mouseDown(mouseAt(view, grab, 1, c.mods));
        EXPECT_EQ(audition.current(), c.heard);
        EXPECT_EQ(view.heldListen(), c.heard);
        EXPECT_EQ(plain(c.freq), f0) << "the press moves nothing";

        view.mouseDrag(mouseAt(view, grab + juce::Point<float>(5.0f, -4.0f), 1, c.mods));
        const float f1 = (float) (f0 * std::pow(1000.0, 5.0 * c.factor / W));
        EXPECT_NEAR(plain(c.freq), f1, f1 * 1e-4f);
        EXPECT_NEAR(plain(c.gain), g0 + 4.0f * c.factor * 18.0f / halfSpan, 1e-3f);
        EXPECT_EQ(audition.current(), c.heard) << "still held";

        view.mouseUp(mouseAt(view, grab + juce::Point<float>(5.0f, -4.0f), 1, c.mods));
        EXPECT_EQ(audition.current(), ListenTarget::none);
        EXPECT_EQ(view.heldListen(), ListenTarget::none);
        EXPECT_NEAR(plain(c.freq), f1, f1 * 1e-4f) << "the release leaves the node where it is";
    }
}

// Letting go of a band ends only its own listen: a detector switched on while
// the band was held plays on. A node without a band, or a view without a
// listen request, moves as ever and asks for nothing.
TEST_F(EqView, LettingGoEndsOnlyTheBandsOwnListen)
{
    vovuza::Audition audition;
    view.audition = &audition;
    view.nodes[1].band = ListenTarget::lmf;
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);

    view.mouseDown(mouseAt(view, view.nodePos(1), 1, right));
    ASSERT_EQ(audition.current(), ListenTarget::lmf);
    audition.listen(ListenTarget::gateDetector);   // the newest listen wins
    view.mouseUp(mouseAt(view, view.nodePos(1), 1, right));
    EXPECT_EQ(audition.current(), ListenTarget::gateDetector);

    audition.end();
    const float f0 = plain("hf_freq");
    view.mouseDown(mouseAt(view, view.nodePos(3), 1, right));   // HF: no band given
    view.mouseDrag(mouseAt(view, view.nodePos(3) + juce::Point<float>(10.0f, 0.0f), 1, right));
    EXPECT_EQ(audition.current(), ListenTarget::none);
    EXPECT_GT(plain("hf_freq"), f0) << "a right-button drag moves the node as ever";
    view.mouseUp(mouseAt(view, view.nodePos(3), 1, right));

    view.audition = nullptr;
    view.mouseDown(mouseAt(view, view.nodePos(1), 1, right));
    EXPECT_EQ(view.heldListen(), ListenTarget::none);
    view.mouseUp(mouseAt(view, view.nodePos(1), 1, right));
}

// A view that goes while a band is held ends that listen; the held node is
// ringed in the LISTEN light's colour until it is let go.
TEST_F(EqView, AHeldBandIsRingedAndEndsWithItsView)
{
    vovuza::Audition audition;
    const auto warnPixels = [](const juce::Image& image, juce::Point<float> centre) {
        int n = 0;
        for (int y = (int) centre.y - 12; y <= (int) centre.y + 12; ++y)
            for (int x = (int) centre.x - 12; x <= (int) centre.x + 12; ++x)
                n += sameColour(image.getPixelAt(x, y), ui::warn, 40) ? 1 : 0;
        return n;
    };
    {
        EqCurveView held;
        held.audition = &audition;
        held.nodes[0] = { param("lmf_freq"), param("lmf_gain"), ui::eq3, "LMF", ListenTarget::lmf };
        held.setBounds(0, 0, W, H);
        const auto p = held.nodePos(0);
        EXPECT_EQ(warnPixels(render(held, W, H, ui::panel), p), 0);
        held.mouseDown(mouseAt(held, p, 1, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
        EXPECT_GT(warnPixels(render(held, W, H, ui::panel, "eq-listen-held"), p), 20);
        ASSERT_EQ(audition.current(), ListenTarget::lmf);
    }
    EXPECT_EQ(audition.current(), ListenTarget::none);
}

TEST_F(EqView, NodesAreHitWithin9PxFirstSlotFirst)
{
    // LF and LMF on top of each other: the first slot wins.
    set("lf_freq", 250);
    set("lmf_freq", 250);
    const auto p = view.nodePos(0);
    ASSERT_NEAR(p.x, view.nodePos(1).x, 0.01);
    view.mouseMove(mouseAt(view, p + juce::Point<float>(8.9f, 0.0f)));
    EXPECT_EQ(view.hoveredNode(), 0);
    view.mouseMove(mouseAt(view, p + juce::Point<float>(0.0f, 9.2f)));
    EXPECT_EQ(view.hoveredNode(), -1);
}

TEST_F(EqView, DoubleClickReturnsOnlyTheGainToZero)
{
    set("hmf_gain", 7.5f);
    set("hmf_freq", 2500);
    log.events.clear();
    view.mouseDoubleClick(mouseAt(view, view.nodePos(2), 2));
    EXPECT_FLOAT_EQ(plain("hmf_gain"), 0.0f);
    EXPECT_FLOAT_EQ(plain("hmf_freq"), 2500.0f);
    const std::vector<std::string> expected = { "begin hmf_gain", "set hmf_gain", "end hmf_gain" };
    EXPECT_EQ(log.summary(), expected);

    log.events.clear();
    view.mouseDoubleClick(mouseAt(view, { 5.0f, 5.0f }, 2));
    EXPECT_TRUE(log.events.empty());
}

TEST_F(EqView, HoverShowsTheReadoutAwayFromTheNode)
{
    set("hf_freq", 8000);
    set("hf_gain", 3.5f);
    set("lf_gain", -2.0f);
    EXPECT_EQ(view.readout(3), "HF  8.00 kHz  +3.5 dB");
    EXPECT_EQ(view.readout(0), "LF  100 Hz  -2.0 dB");
    set("lmf_gain", 0.04f);
    set("lmf_freq", 999.6f);
    EXPECT_EQ(view.readout(1), "LMF  1000 Hz  0.0 dB");
    set("lmf_gain", -0.04f);
    EXPECT_EQ(view.readout(1), "LMF  1000 Hz  0.0 dB") << "no minus zero";

    vaz::EqSettings eq;
    view.update(eq, 48000);
    const auto idle = render(view, W, H, ui::panel);
    const juce::Rectangle<int> leftText(4, 3, 60, 11), rightText(W - 64, 3, 60, 11);
    EXPECT_EQ(countBrighterThan(idle, leftText, 0x80) + countBrighterThan(idle, rightText, 0x80), 0);

    // LF lies left of the centre: its readout is right-aligned.
    view.mouseMove(mouseAt(view, view.nodePos(0)));
    EXPECT_EQ(view.hoveredNode(), 0);
    EXPECT_EQ(view.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));
    auto image = render(view, W, H, ui::panel, "eq-hover-lf");
    EXPECT_GT(countBrighterThan(image, rightText, 0x80), 0);
    EXPECT_EQ(countBrighterThan(image, leftText, 0x80), 0);
    const auto lf = view.nodePos(0);
    EXPECT_NE(image.getPixelAt((int) lf.x + 8, (int) lf.y), idle.getPixelAt((int) lf.x + 8, (int) lf.y))
        << "a wider halo while active";

    // HF lies right of the centre: left-aligned.
    view.mouseMove(mouseAt(view, view.nodePos(3)));
    EXPECT_EQ(view.hoveredNode(), 3);
    image = render(view, W, H, ui::panel, "eq-hover-hf");
    EXPECT_GT(countBrighterThan(image, leftText, 0x80), 0);
    EXPECT_EQ(countBrighterThan(image, rightText, 0x80), 0);

    view.mouseMove(mouseAt(view, { 10.0f, 150.0f }));
    EXPECT_EQ(view.hoveredNode(), -1);
    EXPECT_EQ(view.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    view.mouseMove(mouseAt(view, view.nodePos(3)));
    view.mouseExit(mouseAt(view, { -5.0f, -5.0f }));
    EXPECT_EQ(view.hoveredNode(), -1);

    // A dragged node keeps its readout even when the mouse is elsewhere.
    press(view.nodePos(2));
    view.mouseMove(mouseAt(view, { 10.0f, 150.0f }));
    image = render(view, W, H, ui::panel);
    EXPECT_GT(countBrighterThan(image, { 4, 3, W - 8, 11 }, 0x80), 0);
    release(view.nodePos(2));
}

// The analyzer's selector asks the view where it can lie: in the plot's top
// left corner unless a node's halo reaches it, then the first free corner,
// else the free place nearest the top; never over a node.
TEST_F(EqView, ABoxStepsAsideFromTheNodes)
{
    const struct { const char* name; float lfHz, lfDb, lmfHz, lmfDb, hmfHz, hmfDb, hfHz, hfDb;
                   juce::Point<int> expectedAt; } cases[] = {
        { "defaults", 100, 0, 1000, 0, 3000, 0, 8000, 0, { 3, 3 } },
        { "LF at 60 Hz, +17 dB", 60, 17, 1000, 0, 3000, 0, 8000, 0, { W - 3 - 68, 3 } },
        { "LF up left, HF up right", 60, 17, 1000, 0, 3000, 0, 10000, 17, { 3, 174 - 3 - 14 } },
        { "every corner taken", 60, 17, 210, -17, 2500, -17, 10000, 17, { -1, -1 } },
        { "LF up left in a corner", 30, 17, 1000, 0, 3000, 0, 8000, 0, { W - 3 - 68, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        set("lf_freq", c.lfHz);
        set("lf_gain", c.lfDb);
        set("lmf_freq", c.lmfHz);
        set("lmf_gain", c.lmfDb);
        set("hmf_freq", c.hmfHz);
        set("hmf_gain", c.hmfDb);
        set("hf_freq", c.hfHz);
        set("hf_gain", c.hfDb);
        const auto box = view.placeClearOfNodes(68, 14, 3);
        EXPECT_EQ(box.getWidth(), 68);
        EXPECT_EQ(box.getHeight(), 14);
        EXPECT_TRUE(juce::Rectangle<int>(0, 0, W, H - 12).contains(box)) << box.toString();
        if (c.expectedAt.x >= 0)
        {
            EXPECT_EQ(box.getPosition(), c.expectedAt);
        }
        for (int i = 0; i < 4; ++i)
        {
            const auto p = view.nodePos(i);
            EXPECT_GT(p.getDistanceFrom(box.toFloat().getConstrainedPoint(p)), 9.0f) << "node " << i;
        }
    }
}

// A node's readout keeps out of what the owner covers: with the selector in
// the top left corner, an HF readout (left-aligned) starts right of it.
TEST_F(EqView, TheReadoutKeepsOutOfTheCoveredCorner)
{
    vaz::EqSettings eq;
    view.update(eq, 48000);
    view.covered = { 3, 3, 68, 14 };
    view.mouseMove(mouseAt(view, view.nodePos(3)));
    ASSERT_EQ(view.hoveredNode(), 3);
    const auto image = render(view, W, H, ui::panel, "eq-hover-hf-covered");
    EXPECT_EQ(countBrighterThan(image, { 3, 3, 72, 11 }, 0x80), 0) << "nothing under the selector";
    EXPECT_GT(countBrighterThan(image, { 75, 3, 100, 11 }, 0x80), 20) << "the readout right of it";
}

// Pictures of typical settings for a person to look at.
TEST_F(EqView, Pictures)
{
    vaz::EqSettings eq;
    eq.hpfHz = 60;
    eq.lfGainDb = 4;
    eq.lmfGainDb = -5;
    eq.lmfHz = 400;
    eq.hmfGainDb = 3;
    eq.hmfHz = 3000;
    eq.hfGainDb = 6;
    eq.lpfHz = 0;
    set("lf_gain", 4);
    set("lmf_gain", -5);
    set("lmf_freq", 400);
    set("hmf_gain", 3);
    set("hf_gain", 6);
    set("hpf", 60);
    view.update(eq, 48000);
    const auto visor = render(view, W, H, ui::panel, "eq-visor");
    EXPECT_TRUE(pixelIs(visor, (int) view.nodePos(1).x, (int) view.nodePos(1).y, ui::eq3));

    // The compact view's instance: 224 x 74 with LOW and HIGH.
    EqCurveView compact;
    compact.nodes[0] = { param("lf_freq"), param("lf_gain"), ui::eq4, "LOW" };
    compact.nodes[1] = { param("hf_freq"), param("hf_gain"), ui::eq1, "HIGH" };
    compact.update(eq, 48000);
    const auto small = render(compact, 224, 74, ui::panel, "eq-compact");
    EXPECT_TRUE(pixelIs(small, (int) compact.nodePos(1).x, (int) compact.nodePos(1).y, ui::eq1));
    EXPECT_EQ(compact.nodePos(2), juce::Point<float>());

    eq.lfBell = true;
    eq.lfGainDb = -12;
    eq.hfBell = true;
    eq.hfGainDb = 12;
    eq.lpfHz = 9000;
    compact.update(eq, 48000);
    render(compact, 224, 74, ui::panel, "eq-compact-bells-lpf");
}

} // namespace
