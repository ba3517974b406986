// The IN / GR / OUT meters and the gain-reduction LEDs: feeding rules and
// pixels at the positions the layout fixes.

#include "EditorTestSupport.h"

#include "LedColumn.h"
#include "Metering.h"
#include "Palette.h"
#include "StripMeters.h"

#include <algorithm>
#include <cmath>

using namespace edtest;

namespace {

float db(float level) { return 20.0f * std::log10(level); }

TEST(Metering, BarFractionSpansMinus60ToPlus6)
{
    const struct { float level, fraction; } cases[] = {
        { 1.0f, 60.0f / 66.0f },  { 0.5f, (60.0f + db(0.5f)) / 66.0f }, { 2.0f, 1.0f },
        { 4.0f, 1.0f },           { 0.001f, 0.0f },                      { 0.0005f, 0.0f },
        { 1e-6f, 0.0f },          { 0.0f, 0.0f },                        { -1.0f, 0.0f },
        { std::pow(10.0f, 5.9f / 20.0f), 65.9f / 66.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(meters::barFraction(c.level), c.fraction, 1e-5) << c.level;
    EXPECT_EQ(meters::barFraction(std::nanf("")), 0.0f);
}

TEST(Metering, HoldReadouts)
{
    const struct { float hold; const char* text; } cases[] = {
        { 0.0f, "-inf" }, { -1.0f, "-inf" }, { 1.0f, "0.0" },     { 1.02f, "0.2" },
        { 0.5f, "-6.0" }, { 2.0f, "6.0" },   { 1e-6f, "-100.0" }, { 1e-5f, "-100.0" },
        // Just under full scale: no minus zero.
        { 0.9999f, "0.0" }, { 0.9945f, "0.0" }, { 0.994f, "-0.1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(meters::holdText(c.hold), juce::String(c.text)) << c.hold;
}

TEST(StripMeters, FeedDecaysLevelsAndReductionAndHoldsPeaks)
{
    StripMeters m;
    m.feed(meterReading(1.0f, 0.5f, 0.25f, 0.0f, 0.0f, -3.0f));
    EXPECT_FLOAT_EQ(m.inputLevels()[0], 1.0f);
    EXPECT_FLOAT_EQ(m.inputLevels()[1], 0.5f);
    EXPECT_FLOAT_EQ(m.outputLevels()[0], 0.25f);
    EXPECT_FLOAT_EQ(m.gainReductionDb(), -3.0f);

    // Less of everything: levels fall by 0.86, the reduction recovers by 0.86.
    m.feed(meterReading(0.1f, 0.6f, 0.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_FLOAT_EQ(m.inputLevels()[0], 0.86f);
    EXPECT_FLOAT_EQ(m.inputLevels()[1], 0.6f) << "a higher peak shows at once";
    EXPECT_FLOAT_EQ(m.outputLevels()[0], 0.215f);
    EXPECT_NEAR(m.gainReductionDb(), -2.58f, 1e-6f);

    m.feed(meterReading(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -12.0f));
    EXPECT_FLOAT_EQ(m.gainReductionDb(), -12.0f) << "a deeper reduction shows at once";

    EXPECT_FLOAT_EQ(m.inputHold(), 1.0f);
    EXPECT_FLOAT_EQ(m.outputHold(), 0.25f);
    m.feed(meterReading(0.3f, 1.3f, 0.9f, 0.2f));
    EXPECT_FLOAT_EQ(m.inputHold(), 1.3f);
    EXPECT_FLOAT_EQ(m.outputHold(), 0.9f);
}

TEST(StripMeters, ClickResetsOnlyTheReadouts)
{
    StripMeters m;
    m.setBounds(0, 0, 146, 92);
    m.feed(meterReading(0.8f, 0.8f, 0.7f, 0.7f, 0.0f, -6.0f));
    m.mouseDown(mouseAt(m, { 70.0f, 80.0f }));
    EXPECT_EQ(m.inputHold(), 0.0f);
    EXPECT_EQ(m.outputHold(), 0.0f);
    EXPECT_FLOAT_EQ(m.inputLevels()[0], 0.8f);
    EXPECT_FLOAT_EQ(m.gainReductionDb(), -6.0f);

    m.feed(meterReading(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(m.inputLevels()[0], 0.8f * 0.86f) << "the bars keep decaying";
    EXPECT_EQ(m.inputHold(), 0.0f);
}

// At 146 x 92: bars 62 px high (labels 14, readouts 16 below), 0 dBFS at
// 62 * 6 / 66 = 5.64 px from the top. IN bars at x 21.2 and 31.2, OUT at
// 108.8 and 118.8, each 6 wide; the GR bar from 69 to 77.
TEST(StripMeters, BarsLightFromTheBottomToTheLevel)
{
    StripMeters m;
    // Left input at exactly 0 dBFS, right at -6 dBFS; output left at +6 dBFS.
    m.feed(meterReading(1.0f, 0.5f, 2.0f, 0.0f, 0.0f, -10.0f));
    const auto image = render(m, 146, 92, ui::panel, "meters-levels");

    // 0 dBFS lights up to the mark: the clip's top rounds 5.64 to 6.
    EXPECT_TRUE(pixelIs(image, 24, 4, ui::track));
    EXPECT_NE(image.getPixelAt(24, 6), ui::track);
    EXPECT_NE(image.getPixelAt(24, 6), ui::eq2);
    EXPECT_TRUE(pixelIs(image, 24, 40, ui::eq2)) << "green below -6 dBFS";
    // Between the two gradient stops the colour turns from red to green.
    const auto upper = image.getPixelAt(24, 7), lower = image.getPixelAt(24, 10);
    EXPECT_GT(upper.getRed() - upper.getGreen(), lower.getRed() - lower.getGreen());

    // -6.02 dBFS: lit from 62 * (1 - 53.98 / 66) = 11.29, rounded to 11.
    EXPECT_TRUE(pixelIs(image, 34, 10, ui::track));
    EXPECT_TRUE(pixelIs(image, 34, 11, ui::eq2, 2));
    EXPECT_TRUE(pixelIs(image, 34, 30, ui::eq2));

    // +6 dBFS fills the bar; its top is pure red.
    EXPECT_TRUE(pixelIs(image, 111, 2, ui::warn));
    EXPECT_TRUE(pixelIs(image, 111, 58, ui::eq2));
    // Silence lights nothing.
    EXPECT_TRUE(pixelIs(image, 121, 58, ui::track));

    // 10 dB of reduction fills half of the GR bar from the top.
    EXPECT_TRUE(pixelIs(image, 73, 2, ui::dyn));
    EXPECT_TRUE(pixelIs(image, 73, 29, ui::dyn));
    EXPECT_TRUE(pixelIs(image, 73, 32, ui::track));
    EXPECT_TRUE(pixelIs(image, 73, 60, ui::track));

    // The 0 dBFS line across each pair and no wider, at y = 5: between the
    // IN bars, between the OUT bars; not left of IN, not across the GR bar,
    // not right of OUT.
    const auto mark = over(ui::panel, ui::textDim, 0.5f);
    EXPECT_TRUE(pixelIs(image, 29, 5, mark, 1));
    EXPECT_TRUE(pixelIs(image, 116, 5, mark, 1));
    EXPECT_TRUE(pixelIs(image, 2, 5, ui::panel));
    EXPECT_TRUE(pixelIs(image, 60, 5, ui::panel)) << "no mark across the GR bar";
    EXPECT_TRUE(pixelIs(image, 140, 5, ui::panel));
    EXPECT_TRUE(pixelIs(image, 29, 4, ui::panel));
}

// Each pair carries its scale on the side facing GR, with a tick at every
// mark on its other side and, where the labels have room on a 62 px bar, 0, 12, 24, 36 and 48 dB
// under full scale, without signs, as a meter bridge prints them.
TEST(StripMeters, ScalesBesideBothPairs)
{
    const std::vector<float> labelled { 0.0f, -12.0f, -24.0f, -36.0f, -48.0f };
    EXPECT_EQ(meters::labelledMarks(62.0f), labelled);

    StripMeters m;
    const auto image = render(m, 146, 92, ui::panel, "meters-scales");
    const auto yOf = [](float db) { return (int) (62.0f * (1.0f - (db + 60.0f) / 66.0f)); };
    for (const float db : meters::scaleMarksDb)
    {
        SCOPED_TRACE(db);
        const bool hasLabel = std::find(labelled.begin(), labelled.end(), db) != labelled.end();
        // Ticks on the pairs' far sides: left of IN (18.2), right of OUT (125.8).
        EXPECT_FALSE(pixelIs(image, 19, yOf(db), ui::panel)) << "IN's tick";
        EXPECT_FALSE(pixelIs(image, 126, yOf(db), ui::panel)) << "OUT's tick";
        EXPECT_TRUE(pixelIs(image, 39, yOf(db), ui::panel)) << "nothing before a label";
        if (hasLabel)
        {
            EXPECT_GT(countBrighterThan(image, { 40, yOf(db) - 3, 12, 7 }, 0x70), 3) << "IN's label";
            EXPECT_GT(countBrighterThan(image, { 94, yOf(db) - 3, 12, 7 }, 0x70), 3) << "OUT's label";
        }
    }
    // The labels are the marks' depths: "48" is two digits, "0" one.
    EXPECT_GT(countBrighterThan(image, { 40, yOf(-48) - 4, 12, 9 }, 0x70),
              countBrighterThan(image, { 40, yOf(0) - 4, 12, 9 }, 0x70));
    EXPECT_EQ(countBrighterThan(image, { 60, 0, 30, 62 }, 0x70), 0) << "nothing over the GR bar's sides";
}

TEST(StripMeters, ReadoutsTurnRedAboveZeroAndShowInfinityAfterAClick)
{
    // Text is drawn over black so a pixel's hue is its text colour whatever its coverage.
    const auto isWarm = [](juce::Colour c) { return c.getGreen() < 0.5f * c.getRed(); };
    const auto readoutIn = juce::Rectangle<int>(0, 76, 58, 16);
    const auto readoutOut = juce::Rectangle<int>(88, 76, 58, 16);

    StripMeters m;
    m.feed(meterReading(1.02f, 0.2f, 1.0f, 1.0f));
    auto image = render(m, 146, 92, juce::Colours::black, "meters-readouts");
    EXPECT_TRUE(isWarm(brightestIn(image, readoutIn))) << "+0.2 dBFS in red";
    EXPECT_FALSE(isWarm(brightestIn(image, readoutOut))) << "0.0 dBFS in text colour";
    EXPECT_GT(brightestIn(image, readoutOut).getRed(), 0x80);

    const int inkBefore = countBrighterThan(image, readoutIn, 0x60);
    m.mouseDown(mouseAt(m, { 10.0f, 10.0f }));
    image = render(m, 146, 92, juce::Colours::black, "meters-reset");
    EXPECT_FALSE(isWarm(brightestIn(image, readoutIn))) << "-inf in text colour";
    EXPECT_NE(countBrighterThan(image, readoutIn, 0x60), inkBefore);
    const auto labelInk = brightestIn(image, { 0, 62, 146, 14 });
    EXPECT_GT(labelInk.getRed(), 0x40) << "labels are there";
    EXPECT_LE(labelInk.getRed(), ui::textDim.getRed()) << "labels are dim";
}

TEST(StripMeters, MonoInputShowsTwoEqualBars)
{
    StripMeters m;
    m.feed(meterReading(0.3f, 0.3f, 0.3f, 0.3f));
    const auto image = render(m, 146, 92, ui::panel);
    for (int y = 0; y < 62; ++y)
        EXPECT_EQ(image.getPixelAt(24, y), image.getPixelAt(34, y)) << y;
}

// ---- LEDs --------------------------------------------------------------------

// At 116 x 40: rows at y 9 and 21, LED centres at x 25.6 + 19.2 i.
TEST(LedColumn, LedsLightAtTheirThresholds)
{
    const struct { float gateDb, compDb; int gateLit, compLit; } cases[] = {
        { 0.0f, 0.0f, 0, 0 },     { -2.9f, -3.0f, 0, 1 },   { -3.0f, -5.99f, 1, 1 },
        { -6.0f, -10.0f, 2, 3 },  { -14.0f, -19.9f, 4, 4 }, { -25.0f, -20.0f, 5, 5 },
    };
    for (const auto& c : cases)
    {
        LedColumn leds;
        leds.feed(meterReading(0, 0, 0, 0, c.gateDb, c.compDb));
        const auto image = render(leds, 116, 40, ui::panel,
                                  "leds-" + juce::String(-c.gateDb, 1) + "-" + juce::String(-c.compDb, 1));
        for (int i = 0; i < 5; ++i)
        {
            const int x = (int) std::floor(25.6f + 19.2f * (float) i);
            EXPECT_TRUE(pixelIs(image, x, 9, i < c.gateLit ? ui::gate : ui::track)) << c.gateDb << " LED " << i;
            EXPECT_TRUE(pixelIs(image, x, 21, i < c.compLit ? ui::dyn : ui::track)) << c.compDb << " LED " << i;
            EXPECT_TRUE(pixelIs(image, x, 15, ui::panel)) << "between the rows";
        }
    }
}

TEST(LedColumn, RepaintsOnlyWhenAGainMovedMoreThanATenthOfTwoDb)
{
    LedColumn leds;
    EXPECT_TRUE(leds.feed(meterReading(0, 0, 0, 0, -5.0f, -1.0f)));
    EXPECT_FALSE(leds.feed(meterReading(0, 0, 0, 0, -5.15f, -1.0f)));
    EXPECT_FLOAT_EQ(leds.gateGain(), -5.0f) << "a small change is not taken";
    EXPECT_FALSE(leds.feed(meterReading(0, 0, 0, 0, -4.85f, -1.19f)));
    EXPECT_TRUE(leds.feed(meterReading(0, 0, 0, 0, -5.15f, -1.3f)));
    EXPECT_FLOAT_EQ(leds.gateGain(), -5.15f) << "both are taken together";
    EXPECT_FLOAT_EQ(leds.compGain(), -1.3f);
    EXPECT_TRUE(leds.feed(meterReading(0, 0, 0, 0, -4.9f, -1.3f)));
}

TEST(LedColumn, CaptionsAndScaleAreDrawn)
{
    LedColumn leds;
    const auto image = render(leds, 116, 40, juce::Colours::black, "leds-captions");
    EXPECT_GT(countBrighterThan(image, { 4, 3, 12, 12 }, 0x40), 0) << "G";
    EXPECT_GT(countBrighterThan(image, { 4, 15, 12, 12 }, 0x40), 0) << "C";
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(countBrighterThan(image, { (int) (16 + 19.2f * (float) i), 27, 19, 10 }, 0x40), 0) << "scale " << i;
    EXPECT_EQ(countBrighterThan(image, { 0, 37, 116, 3 }, 0x40), 0) << "nothing under the scale";
}

} // namespace
