// The editor window headless: its size at the stored scale, the host's and
// the user's resizing, expanding and minimising, the expand control's dot and
// hint, the keyboard shortcuts and the language shared by two instances.

#include "EditorTestSupport.h"

#include "ExpandButton.h"
#include "HiddenActivity.h"
#include "SettingsStore.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"

#include <memory>

using namespace edtest;

namespace {

// Reads the scale straight from the state tree; the tests compare it with the scale the editor is
// expected to have written back.
double storedScale(VovuzaAudioProcessor& p) { return static_cast<double>(p.parameters.state.getProperty("uiScale")); }

class Shell : public ::testing::Test
{
protected:
    // The language is one shared setting that is kept in the settings file, so each test starts
    // from English before captions and tooltips are compared.
    void SetUp() override { setLanguage(true); }

    // The editor holds a reference to processor, so every editor a test opens must be destroyed
    // before the fixture, which happens when the test body ends.
    std::unique_ptr<VovuzaAudioProcessorEditor> open()
    {
        return std::make_unique<VovuzaAudioProcessorEditor>(processor);
    }

    VovuzaAudioProcessor processor;
};

TEST_F(Shell, FreshInstanceOpensCompactAtScaleOne)
{
    // With no stored scale the editor starts at 1.0 and writes that value into the state.
    processor.parameters.state.removeProperty("uiScale", nullptr);
    auto editor = open();
    EXPECT_EQ(editor->getWidth(), 260);
    EXPECT_EQ(editor->getHeight(), 764);
    EXPECT_EQ(storedScale(processor), 1.0);
    EXPECT_TRUE(editor->isResizable());
    auto* c = editor->getConstrainer();
    ASSERT_NE(c, nullptr);
    // The ratio is fixed to the compact logical size of 260 x 764, and the limits are 0.75x and 2x
    // of it: 260 * 0.75 = 195 and 764 * 2 = 1528.
    EXPECT_DOUBLE_EQ(c->getFixedAspectRatio(), 260.0 / 764.0);
    EXPECT_EQ(c->getMinimumWidth(), 195);
    EXPECT_EQ(c->getMinimumHeight(), 573);
    EXPECT_EQ(c->getMaximumWidth(), 520);
    EXPECT_EQ(c->getMaximumHeight(), 1528);
}

// Stored scale -> window size and the scale written back.
TEST_F(Shell, StoredScaleIsClampedAndSetsTheSize)
{
    // Each case gives the stored scale, the view, the expected window size and the scale written
    // back after clamping to 0.75..2. For example, 0.5 compact becomes 0.75, so 260 * 0.75 = 195
    // and 764 * 0.75 = 573; 1.5 expanded gives 560 * 1.5 = 840 and 752 * 1.5 = 1128.
    const struct { double stored; bool expanded; int w, h; double kept; } cases[] {
        { 3.0, false, 520, 1528, 2.0 },  { 0.5, false, 195, 573, 0.75 }, { 1.25, false, 325, 955, 1.25 },
        { 1.5, false, 390, 1146, 1.5 },  { 1.0, true, 560, 752, 1.0 },   { 1.5, true, 840, 1128, 1.5 },
        { 3.0, true, 1120, 1504, 2.0 },  { 0.1, true, 420, 564, 0.75 },
    };
    for (const auto& k : cases)
    {
        processor.parameters.state.setProperty("uiScale", k.stored, nullptr);
        processor.parameters.state.setProperty("expanded", k.expanded, nullptr);
        auto editor = open();
        EXPECT_EQ(editor->getWidth(), k.w) << k.stored << (k.expanded ? " expanded" : " compact");
        EXPECT_EQ(editor->getHeight(), k.h) << k.stored << (k.expanded ? " expanded" : " compact");
        EXPECT_NEAR(storedScale(processor), k.kept, 1e-6) << k.stored;
        // The content keeps its logical size and is drawn through a uniform scale, the smaller of
        // the two window-to-logical ratios; for 325 x 955 both ratios are 1.25.
        EXPECT_EQ(editor->getContent().getTransform(),
                  juce::AffineTransform::scale((float) std::min(k.w / (k.expanded ? 560.0 : 260.0),
                                                                k.h / (k.expanded ? 752.0 : 764.0))));
    }
}

TEST_F(Shell, ExpandKeepsTheScaleAndMinimiseReturns)
{
    processor.parameters.state.setProperty("uiScale", 1.5, nullptr);
    auto editor = open();
    EXPECT_EQ(editor->getBounds().getWidth(), 390);
    // The same arrow reference is used after the view changes, so the control stays the same child
    // component across toggles.
    auto& arrow = child<ExpandButton>(editor->getContent(), "expand_arrow");
    arrow.onClick();
    EXPECT_TRUE(static_cast<bool>(processor.parameters.state.getProperty("expanded")));
    EXPECT_EQ(editor->getWidth(), 840);
    EXPECT_EQ(editor->getHeight(), 1128);
    // In the expanded view the content's own bounds stay at the logical 560 x 752, and only its
    // transform grows.
    EXPECT_EQ(editor->getContent().getBounds(), juce::Rectangle<int>(0, 0, 560, 752));
    // The limits follow the expanded logical size: 560 * 0.75 = 420 and 752 * 2 = 1504.
    EXPECT_EQ(editor->getConstrainer()->getMinimumWidth(), 420);
    EXPECT_EQ(editor->getConstrainer()->getMaximumHeight(), 1504);
    EXPECT_NEAR(storedScale(processor), 1.5, 1e-6);

    child<ExpandButton>(editor->getContent(), "expand_button").onClick();
    EXPECT_FALSE(static_cast<bool>(processor.parameters.state.getProperty("expanded")));
    EXPECT_EQ(editor->getWidth(), 390);
    EXPECT_EQ(editor->getHeight(), 1146);

    // The scale is changed in the state, and applyView makes the open editor re-read it before the
    // next toggle.
    processor.parameters.state.setProperty("uiScale", 1.0, nullptr);
    editor->applyView();
    arrow.onClick();
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 560, 752));
    // At scale 1 the expanded limits are 752 * 0.75 = 564 high and 560 * 2 = 1120 wide.
    EXPECT_EQ(editor->getConstrainer()->getMinimumHeight(), 564);
    EXPECT_EQ(editor->getConstrainer()->getMaximumWidth(), 1120);
    arrow.onClick();
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 260, 764));
}

// The user drags the corner: the constrainer settles the size and the editor
// records its scale, which the next editor opens with.
TEST_F(Shell, ResizingRecordsTheScaleForTheNextOpening)
{
    {
        auto editor = open();
        // The editor asks this hook whether a size change comes from the user; only then does it
        // store the scale.
        editor->userIsResizing = [] { return true; };
        // The four flags stretch the bottom and right edges, as a corner drag does, and 390 x 1146
        // is 1.5x the compact size.
        editor->getConstrainer()->setBoundsForComponent(editor.get(), { 0, 0, 390, 1146 }, false, false, true,
                                                        true);
        EXPECT_EQ(editor->getWidth(), 390);
        EXPECT_EQ(editor->getHeight(), 1146);
        EXPECT_NEAR(storedScale(processor), 1.5, 1e-6);

        // Past the limits the constrainer stops at twice the logical size.
        editor->getConstrainer()->setBoundsForComponent(editor.get(), { 0, 0, 900, 2600 }, false, false, true,
                                                        true);
        EXPECT_EQ(editor->getWidth(), 520);
        EXPECT_EQ(editor->getHeight(), 1528);
        EXPECT_NEAR(storedScale(processor), 2.0, 1e-6);
        // The drag is brought back to 1.5 before this editor is destroyed, so the next editor
        // opens at 390 x 1146 from the stored scale.
        editor->getConstrainer()->setBoundsForComponent(editor.get(), { 0, 0, 390, 1146 }, false, false, true,
                                                        true);
    }
    auto reopened = open();
    EXPECT_EQ(reopened->getWidth(), 390);
    EXPECT_EQ(reopened->getHeight(), 1146);
}

// A host that forces a size off the aspect ratio: the content keeps its
// proportions from the top-left corner and the scale is not recorded.
TEST_F(Shell, SizeOffTheAspectRatioIsNotRecorded)
{
    auto editor = open();
    // The width ratio is 2 and the height ratio is 1, so the smaller ratio keeps the content at
    // 1.0.
    editor->setSize(520, 764);
    EXPECT_EQ(editor->getContent().getTransform(), juce::AffineTransform::scale(1.0f));
    EXPECT_EQ(storedScale(processor), 1.0);
    editor->setSize(260, 1528);
    EXPECT_EQ(editor->getContent().getTransform(), juce::AffineTransform::scale(1.0f));
    EXPECT_EQ(storedScale(processor), 1.0) << "height was not the limiting side either";
}

// A restored project whose "expanded" differs switches the view within one tick.
TEST_F(Shell, StateChangeOfTheViewIsAdoptedByTheTick)
{
    auto editor = open();
    processor.parameters.state.setProperty("expanded", true, nullptr);
    // The tick is called directly rather than through the message loop; it compares the state's
    // view flag with the view on screen and switches.
    editor->getContent().timerCallback();
    EXPECT_TRUE(editor->getContent().isExpanded());
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 560, 752));
    processor.parameters.state.removeProperty("expanded", nullptr);
    editor->getContent().timerCallback();
    EXPECT_FALSE(editor->getContent().isExpanded()) << "a missing property reads as compact";
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 260, 764));
}

TEST(HiddenActivity, EachRowHasItsCondition)
{
    // Each row moves one setting off its default and names the single key that must be reported.
    // Both transient detection filters report "focus". The lmf row also switches the EQ off, so a
    // row hidden from the compact view still counts while its section is off.
    const struct { const char* key; void (*set)(vaz::StripSettings&); } rows[] {
        { "gate", [](vaz::StripSettings& s) { s.gate.on = true; } },
        { "gate_key", [](vaz::StripSettings& s) { s.gate.key = true; } },
        { "lpf", [](vaz::StripSettings& s) { s.eq.lpfHz = 8000; } },
        { "hmf", [](vaz::StripSettings& s) { s.eq.hmfGainDb = -2; } },
        { "lmf", [](vaz::StripSettings& s) { s.eq.lmfGainDb = 0.1; s.eq.on = false; } },
        { "div3", [](vaz::StripSettings& s) { s.eq.lmfDiv3 = true; } },
        { "mul3", [](vaz::StripSettings& s) { s.eq.hmfMul3 = true; } },
        { "dyn_before_eq", [](vaz::StripSettings& s) { s.dynBeforeEq = true; } },
        { "sc_int", [](vaz::StripSettings& s) { s.scInt = true; } },
        { "mix", [](vaz::StripSettings& s) { s.comp.mix = 0.99; } },
        { "hpsc", [](vaz::StripSettings& s) { s.comp.hpscHz = 20; } },
        { "link", [](vaz::StripSettings& s) { s.comp.link = 0.99; } },
        { "channel", [](vaz::StripSettings& s) { s.comp.feedForward = true; } },
        { "comp_key", [](vaz::StripSettings& s) { s.comp.key = true; } },
        { "focus", [](vaz::StripSettings& s) { s.transient.detectLpHz = 19999; } },
        { "focus", [](vaz::StripSettings& s) { s.transient.detectHpHz = 20.5; } },
    };
    // Value-initialised settings are the defaults.
    EXPECT_TRUE(hidden::activeKeys({}).empty()) << "defaults show nothing";
    for (const auto& r : rows)
    {
        vaz::StripSettings s;
        r.set(s);
        const auto keys = hidden::activeKeys(s);
        ASSERT_EQ(keys.size(), 1u) << r.key;
        EXPECT_STREQ(keys[0], r.key);
    }
    // None of these produce a key: the sections switched off, mix and link at 1.0, and ratio, HF
    // gain and HPF, which have no row.
    vaz::StripSettings s;
    s.comp.on = false;
    s.eq.on = false;
    s.comp.mix = 1.0;
    s.comp.link = 1.0;
    s.comp.ratio = 10;
    s.eq.hfGainDb = 5;   // shown in the compact view
    s.eq.hpfHz = 100;
    EXPECT_TRUE(hidden::activeKeys(s).empty());
}

TEST(HiddenActivity, HintListsTheActiveRowsInTableOrder)
{
    vaz::StripSettings s;
    s.comp.mix = 0.8;
    s.gate.on = true;
    // The first argument selects the expanded view's text. The tip holds both languages, and
    // tipHalf picks English when its flag is true. The gate line comes before MIX even though MIX
    // was set first, so the order follows the table and not the order the values were set in.
    const auto tip = hidden::expandTip(false, hidden::activeKeys(s));
    EXPECT_EQ(ui::tipHalf(tip, true), utf8("Expand: every console control.\nSomething not shown here is working:\n"
                                           "  \xc2\xb7 gate on\n  \xc2\xb7 compressor MIX"));
    EXPECT_EQ(ui::tipHalf(tip, false),
              utf8("Expandir: todos los mandos de la consola.\nSuena algo que aqu\xc3\xad no se ve:\n"
                   "  \xc2\xb7 puerta encendida\n  \xc2\xb7 MIX del compresor"));
    EXPECT_EQ(ui::tipHalf(hidden::expandTip(false, {}), true), "Expand: every console control.");
    // In the expanded view the hint gives only the minimise text and ignores the active keys.
    EXPECT_EQ(ui::tipHalf(hidden::expandTip(true, hidden::activeKeys(s)), true),
              "Minimize: back to the quick view. Everything set here keeps working.");
}

TEST_F(Shell, ExpandControlShowsTheDotAndHintOfTheParameters)
{
    auto editor = open();
    auto& content = editor->getContent();
    auto& arrow = child<ExpandButton>(content, "expand_arrow");
    auto& button = child<ExpandButton>(content, "expand_button");
    // The dot, arrow direction, caption and tooltip are refreshed by the tick, so one tick runs
    // before each check.
    content.timerCallback();
    EXPECT_FALSE(arrow.showDot);
    EXPECT_TRUE(arrow.pointsRight);
    EXPECT_EQ(button.caption, "EXPAND");
    EXPECT_EQ(ui::tipHalf(button.getTooltip(), true), "Expand: every console control.");

    // The values go through the parameters as host automation does; the next tick then reads them
    // into the dot and the hint.
    setPlain(processor.parameters, "tr_det_lp", 19999.0f);
    setPlain(processor.parameters, "comp_link", 100.0f);
    content.timerCallback();
    EXPECT_TRUE(arrow.showDot);
    EXPECT_TRUE(button.showDot);
    EXPECT_TRUE(ui::tipHalf(arrow.getTooltip(), true).endsWith(utf8("\xc2\xb7 transient FOCUS")));
    // Both expand controls show the same hint.
    EXPECT_EQ(arrow.getTooltip(), button.getTooltip());

    // Rendering sets the button's bounds to 240 x 26. The dot is found as the brightest pixel in
    // the small box near its left end.
    const auto dotted = render(button, 240, 26, juce::Colours::black, "expand-button-dot");
    EXPECT_TRUE(sameColour(brightestIn(dotted, { 6, 9, 8, 8 }), juce::Colour(0xFFC9905E), 30)) << "copper dot";

    arrow.onClick();
    content.timerCallback();
    EXPECT_FALSE(arrow.showDot) << "never a dot in the expanded view";
    EXPECT_FALSE(button.pointsRight);
    EXPECT_EQ(button.caption, "MINIMIZE");

    // The new language shows only after the next tick; English is restored at the end because the
    // setting outlives this test.
    setLanguage(false);
    content.timerCallback();
    EXPECT_EQ(button.caption, "MINIMIZAR");
    arrow.onClick();
    content.timerCallback();
    EXPECT_EQ(button.caption, "EXPANDIR");
    setLanguage(true);
}

TEST_F(Shell, CtrlZUndoesAWholeDragAndCtrlYRedoes)
{
    auto editor = open();
    auto& content = editor->getContent();
    auto& low = child<juce::Slider>(content, "lf_gain");
    // Each call is one full gesture: a press, five drag steps that each move the slider, and a
    // release. Undo must treat the whole gesture as one step.
    const auto dragLow = [&](float dx) {
        content.mouseDown(mouseAt(content, { 120, 250 }));   // the press the content listens to
        low.mouseDown(mouseAt(low, { 38, 40 }));
        for (int i = 1; i <= 5; ++i)
            low.mouseDrag(mouseAt(low, { 38 + dx * (float) i / 5.0f, 40 }));
        low.mouseUp(mouseAt(low, { 38 + dx, 40 }));
        processor.parameters.copyState();   // the tree records pending values
        // The plain value the test compares, read after the state copy.
        return processor.parameters.getRawParameterValue("lf_gain")->load();
    };
    const float first = dragLow(50.0f);
    const float second = dragLow(40.0f);
    // The values are plain parameter units; these lower bounds make the two drags clearly distinct
    // steps.
    ASSERT_GT(first, 3.0f);
    ASSERT_GT(second, first + 2.0f);

    const auto press = [&](int key, juce::ModifierKeys mods) { return content.keyPressed(juce::KeyPress(key, mods, 0)); };
    const auto value = [&] { return processor.parameters.getRawParameterValue("lf_gain")->load(); };
    // In JUCE the command modifier is Ctrl on Linux and Windows.
    const auto ctrl = juce::ModifierKeys::commandModifier;

    // A false return leaves the key for the host, and the value is untouched.
    EXPECT_FALSE(press('z', {})) << "Z alone goes to the host";
    EXPECT_EQ(value(), second);
    EXPECT_TRUE(press('z', ctrl));
    EXPECT_EQ(value(), first) << "one step undoes the whole second drag";
    // Uppercase Z with Ctrl also undoes; the value is back at 0.0, the fresh processor's value
    // before the first drag.
    EXPECT_TRUE(press('Z', ctrl));
    EXPECT_EQ(value(), 0.0f);
    EXPECT_TRUE(press('y', ctrl));
    EXPECT_EQ(value(), first);
    // Ctrl+Shift+Z redoes as Ctrl+Y does.
    EXPECT_TRUE(press('z', juce::ModifierKeys(ctrl | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(value(), second);
    // Keys that are not shortcuts return false and change nothing.
    EXPECT_FALSE(press('x', ctrl));
    EXPECT_FALSE(press('y', juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(value(), second);
}

// The language is one setting for every instance: a switch in one editor
// shows in the other at its next tick.
TEST(Language, SwitchInOneEditorReachesAnotherInstance)
{
    // This test has no fixture, so it sets English itself.
    setLanguage(true);
    // Two processors with their own states show that the language lives outside either state.
    VovuzaAudioProcessor first, second;
    VovuzaAudioProcessorEditor a(first), b(second);
    a.getContent().timerCallback();
    b.getContent().timerCallback();
    auto& langA = child<juce::TextButton>(a.getContent(), "language");
    auto& langB = child<juce::TextButton>(b.getContent(), "language");
    ASSERT_EQ(langB.getButtonText(), "EN");

    langA.triggerClick();
    // The message loop runs so that the click's work and the settings write finish.
    pump(60);
    EXPECT_FALSE(ui::langEn());
    // The second editor picks the switch up only on its own tick.
    b.getContent().timerCallback();
    EXPECT_EQ(langB.getButtonText(), "ES");
    EXPECT_EQ(child<ExpandButton>(b.getContent(), "expand_button").caption, "EXPANDIR");
    const auto settings = testHome().getChildFile("Vezuzuzo").getChildFile("Vovuza.settings");
    // The settings file in the private home holds the language as 0 after the switch away from
    // English.
    EXPECT_TRUE(settings.loadFileAsString().contains("name=\"lang\" val=\"0\"")) << settings.loadFileAsString();

    // Spanish titles in the painted compact view.
    const auto image = render(b.getContent(), 260, 764, juce::Colours::black, "compact-view-es");
    // More than 20 pixels with red above 100 in the band of the compact titles means text was
    // painted there in Spanish.
    EXPECT_GT(countBrighterThan(image, { 18, 332, 120, 12 }, 100), 20);

    // The switch back also reaches the first editor at its tick, which leaves English for later
    // tests.
    langB.triggerClick();
    pump(60);
    a.getContent().timerCallback();
    EXPECT_EQ(langA.getButtonText(), "EN");
}

TEST(Hints, ButtonSwitchesTheTooltipWindowAndTheSetting)
{
    // Hints are switched on before the editor opens, because the editor reads the setting when it
    // is built.
    vovuza::writeSetting(vovuza::currentTips, "tips", true);
    VovuzaAudioProcessor processor;
    VovuzaAudioProcessorEditor editor(processor);
    auto& hints = child<juce::TextButton>(editor.getContent(), "hints");
    const auto tooltipWindows = [](VovuzaAudioProcessorEditor& e) { return e.getContent().hasTooltipWindow() ? 1 : 0; };
    EXPECT_TRUE(hints.getToggleState());
    EXPECT_EQ(tooltipWindows(editor), 1);
    hints.triggerClick();
    pump(60);
    EXPECT_FALSE(hints.getToggleState());
    // The default of 1 passed here would be returned if no value were stored; 0 shows the click
    // wrote the setting.
    EXPECT_EQ(vovuza::readSetting(vovuza::currentTips, "tips", 1), 0);
    EXPECT_EQ(tooltipWindows(editor), 0);

    // A second editor on the same processor reads the shared setting at construction and opens
    // without a tooltip window.
    VovuzaAudioProcessorEditor another(processor);
    EXPECT_FALSE(child<juce::TextButton>(another.getContent(), "hints").getToggleState());
    EXPECT_EQ(tooltipWindows(another), 0);
    // Clicking again brings the window back and leaves the setting on for later tests.
    hints.triggerClick();
    pump(60);
    EXPECT_EQ(tooltipWindows(editor), 1);
    EXPECT_EQ(vovuza::readSetting(vovuza::currentTips, "tips", 1), 1);
}

} // namespace

// A scale the host writes into the state while the window is open (a restored
// state) sizes the window at the next tick, in either view.
TEST_F(Shell, ScaleSentByTheHostIsAppliedAtTheNextTick)
{
    auto editor = open();
    processor.parameters.state.setProperty("uiScale", 1.5, nullptr);
    // The tick sees the new scale in the state and resizes: 260 * 1.5 = 390 and 764 * 1.5 = 1146.
    editor->getContent().timerCallback();
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 390, 1146));

    editor->getContent().toggleView();
    // A second processor produces the saved state blob, the same route a host takes when it
    // restores a project.
    VovuzaAudioProcessor other;
    other.parameters.state.setProperty("uiScale", 0.75, nullptr);
    other.parameters.state.setProperty("expanded", true, nullptr);
    juce::MemoryBlock saved;
    other.getStateInformation(saved);
    processor.setStateInformation(saved.getData(), (int) saved.getSize());
    editor->getContent().timerCallback();
    EXPECT_TRUE(editor->getContent().isExpanded());
    // The restored expanded view at 0.75 gives 560 * 0.75 = 420 and 752 * 0.75 = 564.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 420, 564));
    EXPECT_NEAR(storedScale(processor), 0.75, 1e-6);
}

// Sizes a host imposes (wider than asked, the expanded size kept after
// MINIMIZE, its own minimum width at the aspect ratio, a size past the largest
// scale) are laid out inside the window and never become the user's zoom; the
// user's own resize does, at the aspect ratio and inside the range. The next
// opening has the user's zoom.
TEST_F(Shell, SizesTheHostImposesKeepTheUsersZoom)
{
    // A requested window size, and whether the hook reports a user resize while it is applied.
    struct Case
    {
        juce::Rectangle<int> size;
        bool byTheUser;
        bool records;
    };
    // Each case runs in both views (the view toggles before each).
    const Case cases[] {
        { { 0, 0, 426, 955 }, false, false },   { { 0, 0, 700, 940 }, false, false },
        { { 0, 0, 426, 1252 }, false, false },  { { 0, 0, 560, 1645 }, false, false },
        { { 0, 0, 1200, 1645 }, false, false }, { { 0, 0, 426, 955 }, true, false },
        { { 0, 0, 560, 1645 }, true, false },   { { 0, 0, 1200, 1645 }, true, false },
    };
    // The run starts from 1.25, and that value must survive every case.
    processor.parameters.state.setProperty("uiScale", 1.25, nullptr);
    {
        auto editor = open();
        bool byTheUser = false;
        editor->userIsResizing = [&] { return byTheUser; };
        auto& content = editor->getContent();
        // Each visible child is mapped through the content's scale into window coordinates, with
        // half a pixel allowed for rounding.
        const auto insideTheWindow = [&] {
            for (auto* c : content.getChildren())
                if (c->isVisible())
                {
                    const auto r = c->getBounds().toFloat().transformedBy(content.getTransform());
                    if (! editor->getLocalBounds().toFloat().expanded(0.5f).contains(r))
                        return ::testing::AssertionFailure() << c->getComponentID() << " outside the window";
                }
            return ::testing::AssertionSuccess();
        };
        for (int round = 0; round < 2; ++round)
            for (const auto& c : cases)
            {
                content.toggleView();
                byTheUser = c.byTheUser;
                // The flag is true only during this call, so any resize the editor makes
                // afterwards counts as the host's.
                editor->setBounds(c.size);
                byTheUser = false;
                // None of these is recorded, including the user's: 426 x 955 is off the ratio (426
                // / 260 is about 1.64 and 955 / 764 = 1.25), and 560 x 1645 is past the compact 2x
                // limit of 520 x 1528.
                EXPECT_NEAR(storedScale(processor), 1.25, 1e-6) << c.size.toString() << " " << c.byTheUser;
                EXPECT_TRUE(insideTheWindow()) << c.size.toString();
            }

        // The user's drag to 1.5 in the compact view records it.
        ASSERT_FALSE(content.isExpanded());
        byTheUser = true;
        // This size is exactly 1.5x the compact size, at the ratio and inside the range, so it is
        // recorded.
        editor->setBounds(0, 0, 390, 1146);
        byTheUser = false;
        EXPECT_NEAR(storedScale(processor), 1.5, 1e-6);
        // Without the flag the same kind of resize is the host's, and the stored 1.5 stays.
        editor->setBounds(0, 0, 325, 955);
        EXPECT_NEAR(storedScale(processor), 1.5, 1e-6) << "the host's own resize back is not the user's";
    }
    // The first editor is gone; the new one reads the compact view and 1.5 from the processor's
    // state.
    auto reopened = open();
    EXPECT_FALSE(reopened->getContent().isExpanded());
    EXPECT_EQ(reopened->getBounds(), juce::Rectangle<int>(0, 0, 390, 1146));
}
