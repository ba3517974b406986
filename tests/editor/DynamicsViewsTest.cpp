// The gate history and the compressor curve: what a tick stores, and what is
// drawn where, probed at positions worked out from the level scale.

#include "EditorTestSupport.h"

#include "Caption.h"
#include "CompView.h"
#include "Fonts.h"
#include "GateView.h"
#include "Palette.h"

#include <cmath>

using namespace edtest;

namespace {

// The Visor's centre column: 206 x 186. The level scale puts -60 dBFS at the
// bottom and 0 dBFS at the top, 3.1 px per dB.
constexpr int W = 206, H = 186;
constexpr float pxPerDb = H / 60.0f;

// Input peaks and the gains, no output.
MeterReading peaks(float left, float right, float gateDb = 0.0f, float compDb = 0.0f)
{
    return meterReading(left, right, 0.0f, 0.0f, gateDb, compDb);
}

float levelOf(float db) { return std::pow(10.0f, db / 20.0f); }

// Height of a level in a plot of height h whose top is at y0.
float yOf(float db, float h = H, float y0 = 0.0f)
{
    return y0 + h - std::clamp(db + 60.0f, 0.0f, 60.0f) * h / 60.0f;
}

// ---- GateView -----------------------------------------------------------------

TEST(GateView, StartsWithAFullHistoryAtZero)
{
    GateView v;
    EXPECT_EQ(v.nextSlot(), 0);
    EXPECT_EQ(v.threshold(), -40.0f);
    for (int k = 0; k < GateView::historySize; ++k)
    {
        EXPECT_EQ(v.levelAt(k), 0.0f);
        EXPECT_EQ(v.gateAt(k), 0.0f);
    }
}

TEST(GateView, TickStoresLevelAfterInputGainGateGainAndThreshold)
{
    vaz::StripSettings s;
    s.inputDb = 6;
    s.gate.on = true;
    s.gate.threshDb = -33;

    const struct { float left, right, gateDb; bool gateOn; float level, gate; } cases[] = {
        { 0.5f, 0.25f, -4.0f, true, 6.0f - 6.0206f, -4.0f },   // the larger channel counts
        { 0.1f, 0.2f, -12.0f, true, 6.0f - 13.9794f, -12.0f },
        { 0.1f, 0.2f, -12.0f, false, 6.0f - 13.9794f, 0.0f },  // gate off: nothing taken off
        { 0.0f, 0.0f, 0.0f, true, -60.0f, 0.0f },              // silence sits at the bottom
        { 1e-4f, 0.0f, 0.0f, true, -60.0f, 0.0f },             // -74 dBFS is clamped too
        { 2.0f, 1.0f, 0.0f, true, 12.0206f, 0.0f },            // above 0 dBFS is kept
    };
    GateView v;
    int slot = 0;
    for (const auto& c : cases)
    {
        s.gate.on = c.gateOn;
        v.feed(peaks(c.left, c.right, c.gateDb), s);
        EXPECT_NEAR(v.levelAt(slot), c.level, 1e-3) << slot;
        EXPECT_EQ(v.gateAt(slot), c.gate) << slot;
        EXPECT_EQ(v.threshold(), -33.0f);
        EXPECT_EQ(v.nextSlot(), ++slot);
    }
}

TEST(GateView, RingWrapsAfter120Ticks)
{
    GateView v;
    vaz::StripSettings s;
    s.gate.on = true;
    // Tick n carries a level of -n/4 dB and a gate gain of -n/8 dB.
    for (int n = 0; n < 125; ++n)
        v.feed(peaks(levelOf(-n / 4.0f), 0.0f, -n / 8.0f), s);
    EXPECT_EQ(v.nextSlot(), 5);
    for (int k = 0; k < GateView::historySize; ++k)
    {
        const int n = k < 5 ? k + 120 : k;   // slots 0..4 were written again
        EXPECT_NEAR(v.levelAt(k), -n / 4.0f, 1e-3) << k;
        EXPECT_EQ(v.gateAt(k), -n / 8.0f) << k;
    }
}

// A steady -30 dBFS input of which the gate takes 10 dB, threshold -20.
TEST(GateView, AreaLineGridAndThreshold)
{
    GateView v;
    vaz::StripSettings s;
    s.gate.on = true;
    s.gate.threshDb = -20;
    for (int n = 0; n < GateView::historySize; ++n)
        v.feed(peaks(levelOf(-30.0f), levelOf(-30.0f), -10.0f), s);
    const auto image = render(v, W, H, ui::panel2, "gate-view");

    const auto grey = over(ui::panel2, ui::textDim, 0.25f);
    const float top = yOf(-30), gated = yOf(-40), yt = yOf(-20);
    ASSERT_NEAR(top, 93.0f, 1e-3);
    EXPECT_TRUE(pixelIs(image, 50, (int) top - 3, ui::panel2)) << "above the input level";
    EXPECT_TRUE(pixelIs(image, 50, (int) top + 3, grey, 1)) << "grey area under the input level";
    EXPECT_TRUE(pixelIs(image, 50, 170, grey, 1));
    // The 1.5 px lilac line through the gated level, -40 dBFS.
    EXPECT_TRUE(sameColour(brightestIn(image, { 50, (int) gated - 1, 1, 3 }), ui::gate, 40));
    EXPECT_TRUE(pixelIs(image, 50, (int) gated + 4, grey, 1)) << "the line is thin";

    // Grid lines every 12 dB, 1 px, under the grey area at -48 and -36 dBFS.
    EXPECT_TRUE(pixelIs(image, 50, (int) yOf(-48), over(ui::track, ui::textDim, 0.25f), 1));
    EXPECT_TRUE(pixelIs(image, 50, (int) yOf(-48) + 1, grey, 1));
    EXPECT_TRUE(pixelIs(image, 50, (int) yOf(-12), ui::track));
    EXPECT_TRUE(pixelIs(image, 50, (int) yOf(-12) - 1, ui::panel2));

    // The threshold: lilac dashes of 4 px with gaps of 3 px at y = 62.
    int lit = 0;
    for (int x = 0; x < W; ++x)
        lit += image.getPixelAt(x, (int) yt).getBlue() > ui::panel2.getBlue() + 20 ? 1 : 0;
    EXPECT_NEAR(lit / double(W), 4.0 / 7.0, 0.08);
    EXPECT_LT(lit, W - 40) << "dashed, not solid";

    // The label "THRESHOLD -20 dBFS" just above the line, right-aligned.
    const int labelTop = (int) yt - 13;
    EXPECT_GT(countBrighterThan(image, { W / 2, labelTop, W / 2 - 4, 12 }, 0x80), 20);
    EXPECT_EQ(countBrighterThan(image, { 4, labelTop, 60, 12 }, 0x80), 0);
}

TEST(GateView, LabelStaysInsideTheView)
{
    const struct { float thresholdDb; int lineY, labelTop; } cases[] = {
        { -60, H, H - 13 },   // line on the bottom edge, label 13 px above it
        { 0, 0, 0 },          // line on the top edge, label below it
        { -50, (int) yOf(-50), (int) yOf(-50) - 13 },
    };
    for (const auto& c : cases)
    {
        GateView v;
        vaz::StripSettings s;
        s.gate.threshDb = c.thresholdDb;
        for (int n = 0; n < GateView::historySize; ++n)
            v.feed(peaks(0.0f, 0.0f), s);   // silence: no grey area
        const auto image = render(v, W, H, ui::panel2);
        const juce::Rectangle<int> label(W / 2, c.labelTop, W / 2 - 4, 12);
        EXPECT_GT(countBrighterThan(image, label, 0x80), 20) << c.thresholdDb;
        EXPECT_EQ(countBrighterThan(image, label.translated(0, -14).getIntersection(image.getBounds()), 0x80), 0)
            << c.thresholdDb;
    }
}

// The threshold's caption reads above the traces: with the input level
// running right through it, and the gate off (its lilac line drawn on the
// grey area's edge), the caption shows exactly what it shows over silence,
// minus sign included.
TEST(GateView, ThresholdCaptionReadsAboveTheTraces)
{
    vaz::StripSettings s;
    s.gate.on = false;
    s.gate.threshDb = -30;
    GateView quiet, busy;
    for (int n = 0; n < GateView::historySize; ++n)
    {
        quiet.feed(peaks(0.0f, 0.0f), s);
        busy.feed(peaks(levelOf(-26.0f), levelOf(-26.0f)), s);   // 4 dB above: through the caption's row
    }
    EXPECT_EQ(busy.thresholdCaption(), utf8("THRESHOLD \xe2\x88\x92" "30 dBFS"));
    const auto silent = render(quiet, W, H, ui::panel2, "gate-caption-quiet");
    const auto crossed = render(busy, W, H, ui::panel2, "gate-caption-crossed");

    const int labelTop = (int) yOf(-30) - 13;
    ASSERT_GT(yOf(-26), (float) labelTop) << "the level line runs through the caption's row";
    ASSERT_LT(yOf(-26), (float) labelTop + 12);
    const float textWidth = juce::GlyphArrangement::getStringWidth(juce::Font(ui::regular(captions::fontHeight)),
                                                                   busy.thresholdCaption());
    const juce::Rectangle<int> text((int) std::ceil(W - 4 - textWidth), labelTop + 1, (int) textWidth - 2, 10);
    int differing = 0;
    for (int y = text.getY(); y < text.getBottom(); ++y)
        for (int x = text.getX(); x < text.getRight(); ++x)
            differing += silent.getPixelAt(x, y) == crossed.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(countBrighterThan(crossed, text, 0x80), 20) << "the caption is there";
    // Left of the caption the traces are drawn as before.
    EXPECT_NE(silent.getPixelAt(20, (int) yOf(-26)), crossed.getPixelAt(20, (int) yOf(-26)));
}

// ---- CompView -----------------------------------------------------------------

struct CompCase
{
    bool on, makeup;
    double ratio, threshDb;
};

vaz::StripSettings compSettings(const CompCase& c)
{
    vaz::StripSettings s;
    s.comp.on = c.on;
    s.comp.makeup = c.makeup;
    s.comp.ratio = c.ratio;
    s.comp.threshDb = c.threshDb;
    return s;
}

// The static curve written out: soft knee 20 dB wide, 60 % of a -8 dBFS
// input's reduction given back as makeup.
double expectedOutDb(const CompCase& c, double x)
{
    if (! c.on)
        return x;
    const double r = std::min(c.ratio, 100.0);
    const auto g = [&](double in) {
        const double d = in - c.threshDb;
        if (d <= -10)
            return 0.0;
        if (d < 10)
            return (1 / r - 1) * (d + 10) * (d + 10) / 40;
        return (1 / r - 1) * d;
    };
    return x + g(x) + (c.makeup ? -0.6 * g(-8) : 0.0);
}

// The curve's colour at input x: the brightest pixel within a pixel of the
// point where the curve should pass.
juce::Colour curveAt(const juce::Image& image, double outDb, double x, float ox = 10.0f)
{
    const float px = ox + (float) (x + 60.0) * pxPerDb;
    const float py = yOf((float) outDb);
    return brightestIn(image, juce::Rectangle<int>((int) px - 1, (int) py - 1, 3, 3).getIntersection(image.getBounds()));
}

TEST(CompView, WorkedCurvePoints)
{
    // Ratio 4, threshold -20: 0 dBFS in gives -15 dBFS out; makeup adds 5.4 dB.
    EXPECT_DOUBLE_EQ(expectedOutDb({ true, false, 4, -20 }, 0), -15.0);
    EXPECT_DOUBLE_EQ(expectedOutDb({ true, true, 4, -20 }, -60), -54.6);
    EXPECT_DOUBLE_EQ(expectedOutDb({ true, false, 4, -20 }, -20), -21.875);
}

TEST(CompView, CurveFollowsTheCompressorsStaticCurve)
{
    const CompCase cases[] = { { true, false, 4, -20 }, { true, true, 4, -20 }, { true, false, 100, -40 },
                               { true, true, 2, 0 },    { true, false, 1, -30 } };
    for (const auto& c : cases)
    {
        CompView v;
        v.feed(peaks(0.0f, 0.0f), compSettings(c));
        const auto name = juce::String("comp-view-") + juce::String(c.ratio) + "-" + juce::String(c.threshDb)
                        + (c.makeup ? "-makeup" : "");
        const auto image = render(v, W, H, ui::panel2, name);
        for (int x = -60; x <= 0; x += 4)
        {
            const double out = expectedOutDb(c, x);
            EXPECT_TRUE(sameColour(curveAt(image, out, x), ui::dyn, 48))
                << name << ": input " << x << " output " << out;
            // 6 dB off the curve (and off the diagonal) there is no curve.
            if (out < -8 && std::abs(out + 6 - x) > 3) {
                EXPECT_FALSE(sameColour(curveAt(image, out + 6, x), ui::dyn, 48)) << name << ": input " << x;
            }
        }
    }
}

TEST(CompView, SwitchedOffDiagonalNoPointAndOff)
{
    auto s = compSettings({ false, true, 4, -20 });
    CompView v;
    v.feed(peaks(levelOf(-12.0f), 0.0f, 0.0f, -6.0f), s);
    const auto image = render(v, W, H, ui::panel2, "comp-view-off");
    for (int x = -56; x <= -4; x += 8)
        EXPECT_TRUE(sameColour(curveAt(image, x, x), ui::textDim, 24)) << x;
    // No point at (-12, -18), and "OFF" in the top-left corner.
    EXPECT_FALSE(sameColour(brightestIn(image, { 10 + (int) (48 * pxPerDb) - 2, (int) yOf(-18) - 2, 5, 5 }), ui::text, 40));
    EXPECT_GT(countBrighterThan(image, { 14, 4, 30, 12 }, 0x60), 5);
    EXPECT_EQ(countBrighterThan(image, { 40, 4, 100, 12 }, 0x60), 0) << "\"OFF\" is short";
}

TEST(CompView, SignalPointLiesBelowTheDiagonalByTheGainApplied)
{
    vaz::StripSettings s = compSettings({ true, false, 4, -20 });
    s.inputDb = 6;
    CompView v;
    // A -26 dBFS peak plus 6 dB of input gain: -20 dBFS, reduced by 6 dB while
    // the envelope has not yet recovered (the static curve would take 1.9 dB).
    v.feed(peaks(levelOf(-26.0f), levelOf(-30.0f), 0.0f, -6.0f), s);
    EXPECT_NEAR(v.signalLevelDb(), -20.0f, 1e-4);
    EXPECT_EQ(v.gainDb(), -6.0f);
    const auto image = render(v, W, H, ui::panel2, "comp-view-point");

    const float px = 10 + 40 * pxPerDb, py = yOf(-26.0f);
    EXPECT_TRUE(pixelIs(image, (int) px, (int) py, ui::text, 2)) << "white dot";
    // The halo: brass at 0.3 over the background, 5 px from the centre.
    EXPECT_TRUE(pixelIs(image, (int) px - 5, (int) py + 3, over(ui::panel2, ui::dyn, 0.3f), 3));
    EXPECT_TRUE(pixelIs(image, (int) px - 9, (int) py + 6, ui::panel2)) << "radius 7";

    // Silence: the level is not clamped, and no point is drawn.
    v.feed(peaks(0.0f, 0.0f), s);
    EXPECT_EQ(v.signalLevelDb(), -94.0f);
    const auto silent = render(v, W, H, ui::panel2);
    EXPECT_TRUE(pixelIs(silent, (int) px, (int) py, ui::panel2));
    EXPECT_TRUE(pixelIs(silent, (int) px - 5, (int) py + 3, ui::panel2));
}

TEST(CompView, StartsOffAndTakesTheSnapshot)
{
    CompView v;
    EXPECT_FALSE(v.settings().comp.on);
    EXPECT_EQ(v.settings().comp.ratio, 4.0);
    EXPECT_EQ(v.signalLevelDb(), -100.0f);
    EXPECT_EQ(v.gainDb(), 0.0f);

    vaz::StripSettings s;
    s.comp.on = true;
    s.comp.ratio = 8;
    s.comp.threshDb = -31;
    v.feed(meterReading(0.5f, 0.5f, 0, 0, 0.0f, -3.0f), s);
    EXPECT_TRUE(v.settings().comp.on);
    EXPECT_EQ(v.settings().comp.ratio, 8.0);
    EXPECT_EQ(v.settings().comp.threshDb, -31.0);
    EXPECT_EQ(v.gainDb(), -3.0f);
}

TEST(CompView, WiderThanTallDrawsACentredSquare)
{
    CompView v;
    v.feed(peaks(0.0f, 0.0f), compSettings({ true, false, 4, -20 }));
    const int wide = 300;
    const auto image = render(v, wide, H, ui::panel2, "comp-view-wide");
    const float ox = (wide - H) / 2.0f;   // 57
    EXPECT_TRUE(pixelIs(image, 20, 100, ui::panel2)) << "empty margin";
    EXPECT_TRUE(pixelIs(image, wide - 20, 100, ui::panel2)) << "empty margin";
    EXPECT_TRUE(pixelIs(image, (int) (ox + 12 * pxPerDb), 20, ui::track)) << "grid line at -48 dBFS input";
    EXPECT_TRUE(pixelIs(image, (int) ox + 20, (int) yOf(-12), ui::track)) << "grid line at -12 dBFS output";
    EXPECT_TRUE(sameColour(curveAt(image, -15.0, 0.0, ox), ui::dyn, 48));
}

} // namespace
