// The editor's content headless: the fixed layouts of both views, the COMP
// macro knob, the refresh tick, the expand control's hint, the keyboard and
// the language shared between instances.

#include "EditorTestSupport.h"

#include "ExpandButton.h"
#include "Palette.h"
#include "SettingsStore.h"
#include "StripMeters.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "VovuzaContent.h"

#include <cmath>
#include <map>
#include <string>

using namespace edtest;

namespace {

struct Rect
{
    const char* id;
    int x, y, w, h;
};

// Part of the compact view (260 x 764) as the user sees it: every control's
// rectangle in logical pixels.
const Rect compactLayout[] {
    { "title", 10, 10, 104, 28 },        { "expand_arrow", 118, 13, 36, 22 },
    { "polarity", 159, 13, 28, 22 },     { "bypass", 192, 13, 58, 22 },
    { "console", 18, 53, 78, 22 },       { "drive.caption", 104, 49, 46, 30 },
    { "drive", 154, 49, 88, 30 },        { "eq_curve", 18, 112, 224, 74 },
    { "hpf.caption", 16, 192, 76, 14 },  { "hpf", 16, 208, 76, 84 },
    { "lf_gain.caption", 92, 192, 76, 14 }, { "lf_gain", 92, 208, 76, 84 },
    { "hf_gain.caption", 168, 192, 76, 14 }, { "hf_gain", 168, 208, 76, 84 },
    { "lf_bell", 100, 292, 60, 20 },     { "hf_bell", 176, 292, 60, 20 },
    { "tr_attack.caption", 16, 346, 60, 14 }, { "tr_attack", 16, 362, 60, 72 },
    { "tr_sustain.caption", 76, 346, 60, 14 }, { "tr_sustain", 76, 362, 60, 72 },
    { "comp.caption", 154, 346, 90, 14 }, { "comp", 154, 362, 90, 72 },
    { "meters", 18, 484, 146, 92 },      { "output.caption", 170, 486, 72, 14 },
    { "output", 170, 502, 72, 72 },      { "level_match", 10, 590, 144, 26 },
    { "delta", 160, 590, 90, 26 },       { "presets", 10, 622, 240, 24 },
    { "expand_button", 10, 652, 240, 26 }, { "undo", 10, 686, 48, 22 },
    { "redo", 62, 686, 48, 22 },         { "a", 136, 686, 28, 22 },
    { "b", 168, 686, 28, 22 },           { "copy", 200, 686, 50, 22 },
    { "guard", 10, 714, 92, 22 },        { "language", 182, 714, 36, 22 },
    { "hints", 222, 714, 28, 22 },
};

// The expanded view (560 x 752): the commands in a header and a footer row.
const Rect expandedLayout[] {
    { "title", 10, 10, 120, 28 },        { "presets", 138, 13, 112, 22 },
    { "level_match", 256, 13, 92, 22 },  { "delta", 352, 13, 54, 22 },
    { "bypass", 412, 13, 62, 22 },       { "language", 480, 13, 34, 22 },
    { "expand_arrow", 520, 13, 30, 22 }, { "strip", 0, 44, 560, 668 },
    { "visor", 12, 488, 262, 222 },      { "led_column", 148, 318, 116, 40 },
    { "undo", 10, 720, 48, 22 },         { "redo", 62, 720, 48, 22 },
    { "a", 122, 720, 28, 22 },           { "b", 154, 720, 28, 22 },
    { "copy", 186, 720, 50, 22 },        { "expand_button", 244, 720, 116, 22 },
    { "guard", 366, 720, 92, 22 },       { "hints", 522, 720, 28, 22 },
};

// The 22 components only the compact view shows.
const char* const compactOnly[] {
    "hpf", "hpf.caption", "lf_gain", "lf_gain.caption", "hf_gain", "hf_gain.caption", "tr_attack",
    "tr_attack.caption", "tr_sustain", "tr_sustain.caption", "output", "output.caption", "drive", "drive.caption",
    "comp", "comp.caption", "lf_bell", "hf_bell", "meters", "eq_curve", "polarity", "console",
};

// Deduces N from the array, so any table of any length can be passed. For each row it checks the
// child's bounds against the row's rectangle and checks that the child is visible. The id is
// streamed into each expectation, so a failure names the control.
template <size_t N>
void expectLayout(juce::Component& content, const Rect (&table)[N])
{
    for (const auto& r : table)
    {
        auto& c = child(content, r.id);
        EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(r.x, r.y, r.w, r.h)) << r.id;
        EXPECT_TRUE(c.isVisible()) << r.id;
    }
}

// In SetUp, setLanguage(true) selects English: the language button reads "EN" afterwards. Each
// test gets a fresh processor and a fresh content.
class Content : public ::testing::Test
{
protected:
    void SetUp() override { setLanguage(true); }

    // These helpers look a child up by id as the expected component type, so tests can call
    // slider, button or expander methods directly.
    juce::Slider& slider(const char* id) { return child<juce::Slider>(content, id); }
    juce::TextButton& button(const char* id) { return child<juce::TextButton>(content, id); }
    ExpandButton& expander(const char* id) { return child<ExpandButton>(content, id); }

    // The left button pressed and released at p without moving, as the user clicks.
    static void drag(juce::Component& c, juce::Point<float> from, juce::Point<float> to)
    {
        // One drag event goes straight from the start point to the end point. The distance between
        // them is what moves a rotary knob.
        c.mouseDown(mouseAt(c, from));
        c.mouseDrag(mouseAt(c, to));
        c.mouseUp(mouseAt(c, to));
    }

    // The processor must be declared before content, because content is constructed from it and
    // members are built in declaration order.
    VovuzaAudioProcessor processor;
    VovuzaContent content { processor };
};

TEST_F(Content, CompactLayoutFollowsTheTable)
{
    // The compact view takes no resize from the test. These 260 x 764 are its own fixed size.
    EXPECT_EQ(content.getWidth(), 260);
    EXPECT_EQ(content.getHeight(), 764);
    expectLayout(content, compactLayout);
    // In the compact view the expanded view's strip, visor and LED column still exist as children,
    // but hidden.
    for (const char* id : { "strip", "visor", "led_column" })
        EXPECT_FALSE(child(content, id).isVisible()) << id;
}

TEST_F(Content, ExpandedLayoutFollowsTheTableAndHidesTheCompactControls)
{
    // One toggle switches to the expanded view and the size follows. The second toggle below
    // checks that switching back shows the compact-only controls again.
    content.toggleView();
    ASSERT_TRUE(content.isExpanded());
    EXPECT_EQ(content.getWidth(), 560);
    EXPECT_EQ(content.getHeight(), 752);
    expectLayout(content, expandedLayout);
    for (const auto* id : compactOnly)
        EXPECT_FALSE(child(content, id).isVisible()) << id;

    content.toggleView();
    for (const auto* id : compactOnly)
        EXPECT_TRUE(child(content, id).isVisible()) << id;
}

// The painted panels: a pixel just inside each panel's left edge is the panel
// colour, the gaps between them are the background.
TEST_F(Content, CompactPanelsArePaintedWhereTheTableSays)
{
    // A tick runs before rendering, so captions, readouts and meters hold ticked values rather
    // than their constructed state.
    content.timerCallback();
    const auto image = render(content, 260, 764, ui::bg, "compact-view");
    // Each panel probe sits at x = 12, two pixels inside the panels' left edge at 10. The
    // background probes fall in the gaps. x = 8 is left of every panel. x = 145 lies between
    // transients (ending at 142) and COMP (starting at 148). y = 86 lies between console (ending
    // at 82) and EQ (starting at 90). Likewise y = 322, 456 and 586 lie just past the EQ,
    // transients and meters panels.
    const struct { int x, y; juce::Colour colour; } probes[] {
        { 12, 64, ui::panel },   // console panel 10, 46, 240, 36
        { 12, 200, ui::panel },  // EQ panel 10, 90, 240, 228
        { 12, 389, ui::panel },  // transients 10, 326, 132, 126
        { 150, 389, ui::panel }, // COMP 148, 326, 102, 126
        { 12, 521, ui::panel },  // meters 10, 460, 240, 122
        { 8, 200, ui::bg },      { 145, 389, ui::bg }, { 130, 86, ui::bg },
        { 130, 322, ui::bg },    { 130, 456, ui::bg }, { 130, 586, ui::bg },
    };
    for (const auto& p : probes)
        EXPECT_TRUE(pixelIs(image, p.x, p.y, p.colour));

    // The emblem's gold lies in its 26 px cell left of the title.
    EXPECT_TRUE(sameColour(brightestIn(image, { 10, 10, 26, 28 }), juce::Colour(0xFFD7B579), 8));
    // The title text is drawn in the text colour right of the emblem, and
    // ends at least 6 px before the expand arrow.
    EXPECT_GT(countBrighterThan(image, { 42, 14, 72, 20 }, 180), 20);
    // With the arrow at x = 118, the strip checked is x = 112..117 over the title's height. Any
    // pixel brighter than 60 there would fail.
    const auto arrow = child(content, "expand_arrow").getBounds();
    EXPECT_EQ(countBrighterThan(image, { arrow.getX() - 6, 10, 6, 28 }, 60), 0);
}

// TRANSIENTS and COMP side by side: captions on one line, values on another.
TEST_F(Content, TransientsAndCompCaptionsAndValuesShareTheirLines)
{
    // This finds the slider's first Label child, its value box, and moves it into content
    // coordinates by adding the slider's position. It returns an empty rectangle if there is none,
    // which the assertion on comp catches.
    const auto valueBox = [this](const char* id) {
        auto& s = slider(id);
        for (auto* c : s.getChildren())
            if (dynamic_cast<juce::Label*>(c) != nullptr)
                return c->getBounds() + s.getPosition();
        return juce::Rectangle<int>();
    };
    const auto compCaption = child(content, "comp.caption").getBounds();
    const auto compValue = valueBox("comp");
    ASSERT_FALSE(compValue.isEmpty());
    for (const char* id : { "tr_attack", "tr_sustain" })
    {
        // Each caption's id is the knob's id with ".caption" appended, as in the layout table.
        EXPECT_EQ(child(content, juce::String(id) + ".caption").getY(), compCaption.getY()) << id;
        EXPECT_EQ(valueBox(id).getY(), compValue.getY()) << id;
        EXPECT_EQ(valueBox(id).getHeight(), compValue.getHeight()) << id;
    }
}

TEST_F(Content, ExpandedViewShowsTheStripUnderTheHeader)
{
    content.toggleView();
    content.timerCallback();
    // Rendering at the expanded size needs the toggle first, since the content changes its own
    // size.
    const auto image = render(content, 560, 752, ui::bg, "expanded-view");
    EXPECT_GT(countBrighterThan(image, { 42, 14, 88, 20 }, 180), 20) << "the title";
    // y = 40 lies below the header pills, which end at 35, and above the strip, which starts at
    // 44.
    EXPECT_TRUE(pixelIs(image, 280, 40, ui::bg)) << "nothing painted between the header and the strip";
    EXPECT_FALSE(pixelIs(image, 12, 200, ui::bg)) << "the strip's panels";
}

// The header row reads as separate pills in its order: background shows
// between each command and the next, the presets pill and LEVEL MATCH included.
TEST_F(Content, ExpandedHeaderCommandsStandApartInTheirOrder)
{
    content.toggleView();
    content.timerCallback();
    const auto image = render(content, 560, 752, ui::bg);
    const char* const order[] { "presets", "level_match", "delta", "bypass", "language", "expand_arrow" };
    // The condition i + 1 < size visits each adjacent pair once without reading past the last
    // entry.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
    {
        const auto left = child(content, order[i]).getBounds();
        const auto right = child(content, order[i + 1]).getBounds();
        SCOPED_TRACE(juce::String(order[i]) + " | " + order[i + 1]);
        // For example, presets ends at 250 and level_match starts at 256, so the gap is 6 px.
        EXPECT_GE(right.getX() - left.getRight(), 4) << "a visible gap";
        const int y = left.getCentreY();
        // Every pixel on the left pill's centre row between the two pills must be background. A
        // single painted pixel in the gap fails.
        for (int x = left.getRight(); x < right.getX(); ++x)
            EXPECT_TRUE(pixelIs(image, x, y, ui::bg)) << x;
        // Two pixels inside the left pill's right edge and one inside the next pill's left edge
        // must be painted. This keeps the gap from being wider than the bounds say.
        EXPECT_FALSE(pixelIs(image, left.getRight() - 2, y, ui::bg)) << "the pill ends there";
        EXPECT_FALSE(pixelIs(image, right.getX() + 1, y, ui::bg)) << "the next pill starts there";
    }
}

TEST_F(Content, MacroDragWritesTheFourParametersInsideGestures)
{
    // HostLog, attached as a processor listener, records each gesture begin, value set and gesture
    // end by parameter id.
    HostLog log;
    processor.addListener(&log);
    auto& comp = slider("comp");
    // A rotary knob moves by 1/250 of its range per pixel: 125 px to the right is half.
    drag(comp, { 45, 36 }, { 170, 36 });
    processor.removeListener(&log);

    EXPECT_NEAR(comp.getValue(), 0.5, 1e-9);
    EXPECT_EQ(comp.getTextFromValue(comp.getValue()), "50 %");
    // The macro maps 0..1 to a threshold of 0..-20 dB and a ratio of 1.5..4. At 0.5 that gives -10
    // dB and 1.5 + 0.5 * 2.5 = 2.75.
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, "comp_thresh"), -10.0f);
    EXPECT_NEAR(plainValue(processor.parameters, "comp_ratio"), 2.75f, 0.01f);
    EXPECT_EQ(plainValue(processor.parameters, "comp_makeup"), 1.0f);
    EXPECT_EQ(plainValue(processor.parameters, "comp_on"), 1.0f);

    const auto s = log.summary();
    // At least 12 entries are needed: four begins, at least one set per parameter, and four ends.
    // Only the first four and last four entries are compared, so the sets may repeat in between.
    ASSERT_GE(s.size(), 12u);
    const std::vector<std::string> begins(s.begin(), s.begin() + 4);
    EXPECT_EQ(begins, (std::vector<std::string> { "begin comp_thresh", "begin comp_ratio", "begin comp_makeup",
                                                  "begin comp_on" }));
    const std::vector<std::string> ends(s.end() - 4, s.end());
    EXPECT_EQ(ends, (std::vector<std::string> { "end comp_thresh", "end comp_ratio", "end comp_makeup",
                                                "end comp_on" }));
}

TEST_F(Content, MacroDoubleClickAndWheelWriteLikeADrag)
{
    auto& comp = slider("comp");
    // 250 px at 1/250 of the range per pixel reaches the knob's end, 1.0. That gives a threshold
    // of -20 dB and a ratio of 4.
    drag(comp, { 45, 36 }, { 295, 36 });
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, "comp_thresh"), -20.0f);
    EXPECT_NEAR(plainValue(processor.parameters, "comp_ratio"), 4.0f, 0.01f);

    // The click count of 2 makes this a double-click. It returns the macro to 0, which also
    // switches comp_on off.
    comp.mouseDoubleClick(mouseAt(comp, { 45, 36 }, 2));
    EXPECT_EQ(comp.getValue(), 0.0);
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, "comp_thresh"), 0.0f);
    EXPECT_NEAR(plainValue(processor.parameters, "comp_ratio"), 1.5f, 0.01f);
    EXPECT_EQ(plainValue(processor.parameters, "comp_makeup"), 1.0f);
    EXPECT_EQ(plainValue(processor.parameters, "comp_on"), 0.0f) << "0 % switches the compressor off";

    HostLog log;
    processor.addListener(&log);
    // A wheel delta of 0.5 on the vertical axis; the three flags are left false.
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    comp.mouseWheelMove(mouseAt(comp, { 45, 36 }, 1, {}), wheel);
    processor.removeListener(&log);
    ASSERT_GT(comp.getValue(), 0.0);
    // The threshold written follows the same -20 dB * value rule as the drag, whatever step the
    // wheel took.
    EXPECT_NEAR(plainValue(processor.parameters, "comp_thresh"), -20.0f * (float) comp.getValue(), 0.01f);
    EXPECT_EQ(plainValue(processor.parameters, "comp_on"), 1.0f);
    const auto s = log.summary();
    ASSERT_FALSE(s.empty());
    // The log opening with a begin and closing with an end shows the wheel's writes are wrapped in
    // gestures too.
    EXPECT_EQ(s.front(), "begin comp_thresh");
    EXPECT_EQ(s.back(), "end comp_on");
}

// The tick follows settings made elsewhere and writes nothing.
TEST_F(Content, MacroFollowsTheCompressorWithoutWriting)
{
    // These writes come before the listener is attached, so they stay out of the log.
    setPlain(processor.parameters, "comp_on", 1.0f);
    setPlain(processor.parameters, "comp_thresh", -30.0f);
    HostLog log;
    processor.addListener(&log);
    content.timerCallback();
    // -30 dB divided by -20 dB is 1.5, which is past the end, so the knob stops at 1.0.
    EXPECT_EQ(slider("comp").getValue(), 1.0) << "-30 dB is past the macro's end";
    setPlain(processor.parameters, "comp_thresh", -5.0f);
    content.timerCallback();
    EXPECT_NEAR(slider("comp").getValue(), 0.25, 1e-6);
    processor.removeListener(&log);
    // The only entry is the test's own -5 dB write. The two ticks add no begin, set or end.
    EXPECT_EQ(log.summary(), (std::vector<std::string> { "set comp_thresh" }));

    setPlain(processor.parameters, "comp_on", 0.0f);
    content.timerCallback();
    // With the compressor off the knob shows 0, yet the threshold keeps -5. That shows the tick
    // moved only the knob.
    EXPECT_EQ(slider("comp").getValue(), 0.0) << "off shows 0 % whatever the threshold";
    EXPECT_FLOAT_EQ(plainValue(processor.parameters, "comp_thresh"), -5.0f);
}

TEST_F(Content, DoubleClickReturnsKnobsToTheirDefaults)
{
    setPlain(processor.parameters, "lf_gain", 6.0f);
    setPlain(processor.parameters, "hpf", 120.0f);
    for (const char* id : { "lf_gain", "hpf" })
    {
        auto& s = slider(id);
        // (38, 40) lies inside the 76 x 84 knob, so the double-click lands on its body.
        s.mouseDoubleClick(mouseAt(s, { 38, 40 }, 2));
    }
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 0.0f);
    EXPECT_EQ(plainValue(processor.parameters, "hpf"), 0.0f) << "HPF's default is OFF";
}

TEST_F(Content, FreshTickShowsTheDefaultCaptions)
{
    content.timerCallback();
    // The presets caption is the preset name followed by a fixed suffix. The tick fills it from
    // the state tree.
    EXPECT_EQ(button("presets").getButtonText(), utf8("Init  \xe2\x96\xbe"));
    EXPECT_EQ(button("guard").getButtonText(), "SAFETY");
    EXPECT_TRUE(button("guard").getToggleState());
    EXPECT_EQ(button("lf_bell").getButtonText(), "BELL");
    EXPECT_FALSE(button("lf_bell").getToggleState()) << "a shelf: BELL unlit";
    EXPECT_EQ(button("copy").getButtonText(), "A > B");
    // A is the active slot and drawn in the text colour. B is dimmed.
    EXPECT_EQ(button("a").findColour(juce::TextButton::textColourOffId), ui::text);
    EXPECT_EQ(button("b").findColour(juce::TextButton::textColourOffId), ui::textDim);
    // A fresh processor has no history, so both history buttons start disabled.
    EXPECT_FALSE(button("undo").isEnabled());
    EXPECT_FALSE(button("redo").isEnabled());
    EXPECT_EQ(button("language").getButtonText(), "EN");
    EXPECT_EQ(button("polarity").getButtonText(), utf8("\xc3\x98"));
    EXPECT_EQ(content.compactView().compReadoutText(), "OFF");
}

TEST_F(Content, TickCaptionsFollowTheParameters)
{
    setPlain(processor.parameters, "guard", 0.0f);
    setPlain(processor.parameters, "hf_bell", 1.0f);
    // The preset name is read from a property on the parameter state tree, not from a parameter.
    processor.parameters.state.setProperty("presetName", "Kick", nullptr);
    content.timerCallback();
    auto& safety = button("guard");
    EXPECT_EQ(safety.getButtonText(), "SAFETY OFF");
    EXPECT_EQ(safety.findColour(juce::TextButton::textColourOffId), ui::warn);
    EXPECT_EQ(button("hf_bell").getButtonText(), "BELL");
    EXPECT_TRUE(button("hf_bell").getToggleState());
    EXPECT_EQ(button("lf_bell").getButtonText(), "BELL");
    EXPECT_FALSE(button("lf_bell").getToggleState());
    EXPECT_EQ(button("presets").getButtonText(), utf8("Kick  \xe2\x96\xbe"));

    // SAFETY off: warning text on the dark pill; on: background text on the light pill.
    const auto off = render(safety, 92, 22, ui::bg);
    // (3, 11) lies inside the 92 x 22 pill near its left end. That pixel is the track colour while
    // SAFETY is off and the text colour while it is on.
    EXPECT_TRUE(pixelIs(off, 3, 11, ui::track));
    EXPECT_TRUE(sameColour(brightestIn(off, off.getBounds()), ui::warn, 40));
    setPlain(processor.parameters, "guard", 1.0f);
    content.timerCallback();
    EXPECT_EQ(safety.getButtonText(), "SAFETY");
    const auto on = render(safety, 92, 22, ui::bg);
    EXPECT_TRUE(pixelIs(on, 3, 11, ui::text));

    setPlain(processor.parameters, "comp_on", 1.0f);
    setPlain(processor.parameters, "comp_ratio", 4.0f);
    setPlain(processor.parameters, "comp_thresh", -12.0f);
    content.timerCallback();
    // The readout joins the ratio, with one decimal, and the threshold, rounded to whole dB, using
    // a fixed separator.
    EXPECT_EQ(content.compactView().compReadoutText(), utf8("4.0:1  \xc2\xb7  -12 dB"));
    setPlain(processor.parameters, "comp_ratio", 100.0f);
    setPlain(processor.parameters, "comp_thresh", -20.4f);
    content.timerCallback();
    // A ratio of 100 gets a symbol in place of a number. A threshold of -20.4 is shown as -20.
    EXPECT_EQ(content.compactView().compReadoutText(), utf8("\xe2\x88\x9e:1  \xc2\xb7  -20 dB"));
    setPlain(processor.parameters, "comp_on", 0.0f);
    content.timerCallback();
    // Once comp_on is 0 the readout is "OFF" again, whatever ratio and threshold are stored.
    EXPECT_EQ(content.compactView().compReadoutText(), "OFF");
}

TEST_F(Content, UndoAndRedoFollowTheHistory)
{
    content.timerCallback();
    EXPECT_FALSE(button("undo").isEnabled());
    // A mouse-down on the content comes before the edit, as it would for a user's change.
    content.mouseDown(mouseAt(content, { 5, 5 }));
    setPlain(processor.parameters, "lf_gain", 4.0f);
    processor.parameters.copyState();   // the tree records pending values
    content.timerCallback();
    EXPECT_TRUE(button("undo").isEnabled());
    EXPECT_FALSE(button("redo").isEnabled());
    // Undo is called on the processor's manager directly. The next tick alone must bring the
    // buttons up to date.
    processor.undoManager.undo();
    content.timerCallback();
    EXPECT_FALSE(button("undo").isEnabled());
    EXPECT_TRUE(button("redo").isEnabled());
}

// Gain reduction shown in the COMP panel's title moves only by more than 0.05 dB.
TEST_F(Content, GainReductionTitleIgnoresSmallMoves)
{
    auto& feed = processor.meterFeed();
    // Each call publishes gains and ticks the feed, which moves its serial. The content's tick
    // then reads the feed and reports the title's shown value.
    const auto tickWith = [&](float compDb) {
        feed.publishGains(0.0, compDb);
        feed.tick();
        content.timerCallback();
        return content.compactView().shownGainReductionDb();
    };
    EXPECT_FLOAT_EQ(tickWith(-3.0f), -3.0f);
    // -3.04 is 0.04 dB from the shown -3.0, under the 0.05 dB step, so the title stays at -3.0.
    // -3.1 is 0.1 dB away and moves it.
    EXPECT_FLOAT_EQ(tickWith(-3.04f), -3.0f);
    EXPECT_FLOAT_EQ(tickWith(-3.1f), -3.1f);

    // Without new audio the feed is not read and nothing moves.
    feed.publishGains(0.0, -9.0);
    content.timerCallback();
    EXPECT_FLOAT_EQ(content.compactView().shownGainReductionDb(), -3.1f);
    EXPECT_EQ(feed.compGainDb.load(), -9.0f) << "the feed is read only when its serial moved";

    const auto image = render(content, 260, 764, ui::bg);
    // The box at x = 200..244, y = 332..344 is the right end of the COMP panel's title row, which
    // starts at y = 326.
    EXPECT_GT(countBrighterThan(image, { 200, 332, 44, 12 }, 150), 5) << "\"-3.1\" at the COMP title's right";
    // The compact meters get the same gain reduction, about -3.1 dB, so anything under -2 shows it
    // arrived.
    EXPECT_LT(child<StripMeters>(content, "meters").gainReductionDb(), -2.0f) << "the compact meters took it";
}

} // namespace
