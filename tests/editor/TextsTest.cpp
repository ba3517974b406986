// Bilingual texts: the tooltip format, the language flag and the tooltip
// window that shows the current language's half.

#include "EditorTestSupport.h"

#include "EqCurveView.h"
#include "LangTooltipWindow.h"
#include "LedColumn.h"
#include "Palette.h"
#include "SettingsStore.h"
#include "StripMeters.h"
#include "Texts.h"
#include "VovuzaLookAndFeel.h"

using namespace edtest;

namespace {

// The joined tooltip is checked character by character: the Spanish text, one 0x1f character at
// index esLength, then the English text, so the total length is the two parts plus one.
TEST(Texts, TipJoinsSpanishAndEnglishWithTheUnitSeparator)
{
    const auto t = ui::tip(langEs, langEnText);
    // Counted in characters: the accented letters are one character each.
    const int esLength = utf8(langEs).length();
    EXPECT_EQ(esLength, 25);
    EXPECT_EQ(t.length(), esLength + 1 + utf8(langEnText).length());
    // With 25 Spanish characters the separator is t[25]. indexOfChar returning the same index
    // shows that no earlier 0x1f appears inside the Spanish half.
    EXPECT_EQ(t[esLength], (juce::juce_wchar) 0x1f);
    EXPECT_EQ(t.indexOfChar(0x1f), esLength);
    EXPECT_TRUE(t.startsWith(utf8(langEs)));
    EXPECT_TRUE(t.endsWith(langEnText));
}

TEST(Texts, TipHalfPicksTheLanguage)
{
    const auto sep = juce::String::charToString(0x1f);
    // Rows cover several inputs. One is an ordinary pair, one has accented Spanish, and two have
    // no separator, so both halves are the whole text. Two more leave one half empty on either
    // side. One has two separators: it splits at the first, so the English half keeps the second.
    // The last is the empty string.
    const struct { juce::String tooltip, es, en; } cases[] = {
        { ui::tip(undoEs, undoEn), undoEs, undoEn },
        { ui::tip(langEs, langEnText), utf8(langEs), langEnText },
        { "Plain text, one language.", "Plain text, one language.", "Plain text, one language." },
        { utf8("Polaridad \xc3\x98"), utf8("Polaridad \xc3\x98"), utf8("Polaridad \xc3\x98") },
        { sep + "only English", "", "only English" },
        { "solo espa" + utf8("\xc3\xb1") + "ol" + sep, "solo espa" + utf8("\xc3\xb1") + "ol", "" },
        { "a" + sep + "b" + sep + "c", "a", "b" + sep + "c" },
        { {}, {}, {} },
    };
    // false asks tipHalf for the Spanish half and true for the English half. The tooltip is
    // streamed on failure so the failing row can be identified.
    for (const auto& c : cases)
    {
        EXPECT_EQ(ui::tipHalf(c.tooltip, false), c.es) << c.tooltip;
        EXPECT_EQ(ui::tipHalf(c.tooltip, true), c.en) << c.tooltip;
    }
}

TEST(Texts, LanguageFollowsTheSetting)
{
    setLanguage(true);
    EXPECT_TRUE(ui::langEn());
    setLanguage(false);
    EXPECT_FALSE(ui::langEn());

    // The switch is in the user's settings file under the private home.
    const auto file = testHome().getChildFile("Vezuzuzo").getChildFile("Vovuza.settings");
    // ASSERT rather than EXPECT, because the string checks below mean nothing when the file was
    // never written.
    ASSERT_TRUE(file.existsAsFile());
    // The stored value is 0 after setLanguage(false), so 0 is Spanish and 1 is English, as the
    // next two lines confirm.
    EXPECT_TRUE(file.loadFileAsString().contains("name=\"lang\" val=\"0\""));
    setLanguage(true);
    EXPECT_TRUE(file.loadFileAsString().contains("name=\"lang\" val=\"1\""));
}

TEST(Texts, UnsetLanguageFollowsTheSystemLanguage)
{
    // Removing the settings folder leaves no stored choice to be read back, so only the system
    // language can decide.
    testHome().getChildFile("Vezuzuzo").deleteRecursively();
    // -1 marks the language as not chosen.
    vovuza::currentLang.store(-1);
    EXPECT_EQ(ui::langEn(), vovuza::defaultLanguage() == 1);
    // A system language starting with "es" in any letter case gives Spanish; every other language
    // gives English.
    EXPECT_EQ(ui::langEn(), ! juce::SystemStats::getUserLanguage().startsWithIgnoreCase("es"));
    // Leaves English selected for the tests that run after this one.
    setLanguage(true);
}

TEST(Texts, TooltipWindowExistsExactlyWhileHintsAreOn)
{
    VovuzaLookAndFeel lnf;
    std::unique_ptr<LangTooltipWindow> window;
    // Disabling while no window exists leaves the pointer null rather than creating a window.
    ui::setTooltipsEnabled(window, false, lnf);
    EXPECT_EQ(window, nullptr);

    ui::setTooltipsEnabled(window, true, lnf);
    ASSERT_NE(window, nullptr);
    auto* first = window.get();
    EXPECT_EQ(window->getParentComponent(), nullptr) << "a desktop window of its own";
    // The window is drawn with the look-and-feel passed in, so its bubbles follow the same tooltip
    // rule the bounds test below checks.
    EXPECT_EQ(&window->getLookAndFeel(), &lnf);

    ui::setTooltipsEnabled(window, true, lnf);
    EXPECT_EQ(window.get(), first) << "enabling again keeps the window";

    ui::setTooltipsEnabled(window, false, lnf);
    EXPECT_EQ(window, nullptr);
}

// A hint drawn at a scale is placed by the look-and-feel's rule in its own
// scaled coordinates. Back on the desktop (each edge and size rounded, as the
// window system gets them) it opens away from the screen's nearer edges and
// never crosses them, on a screen at the origin and on a second one beside it.
TEST(Texts, HintBoundsKeepTheRuleAtEveryScale)
{
    VovuzaLookAndFeel lnf;
    const auto text = utf8("Enciende o apaga estas ayudas. Arrastra con May\xc3\xbas para ajustar fino.");
    // Only the width and height of this unscaled bubble are used. The pointer at the origin on a
    // huge screen just gives the rule room to place it.
    const auto unscaled = lnf.getTooltipBounds(text, {}, { 0, 0, 100000, 100000 });
    // The second screen's origin is at x 1920, so any placement that assumed a screen at the
    // origin would fail there.
    const juce::Rectangle<int> screens[] = { { 0, 0, 1280, 1024 }, { 1920, 0, 1000, 800 } };

    // 5 scales × 2 screens × 5 pointers: each pointer is 10 px in from one corner, plus one 60 px
    // right of and 40 px above the centre.
    for (const float s : { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f })
        for (const auto& screen : screens)
            for (const auto& mouse : { screen.getTopLeft() + juce::Point<int>(10, 10),
                                       screen.getTopRight() + juce::Point<int>(-10, 10),
                                       screen.getBottomLeft() + juce::Point<int>(10, -10),
                                       screen.getBottomRight() + juce::Point<int>(-10, -10),
                                       screen.getCentre() + juce::Point<int>(60, -40) })
            {
                SCOPED_TRACE(juce::String(s) + " at " + mouse.toString() + " on " + screen.toString());
                // The result is in the hint's own scaled coordinates, not desktop pixels.
                const auto r = ui::hintBounds(lnf, text, mouse, screen, s);
                EXPECT_EQ(r.getWidth(), unscaled.getWidth()) << "the bubble keeps its size in its own pixels";
                EXPECT_EQ(r.getHeight(), unscaled.getHeight());

                // Each edge and size is multiplied by s and rounded on its own. At 1.5 a width of
                // 101 becomes 152 (151.5 rounded), so containment is tested after rounding.
                const juce::Rectangle<int> onDesktop(juce::roundToInt((float) r.getX() * s),
                                                     juce::roundToInt((float) r.getY() * s),
                                                     juce::roundToInt((float) r.getWidth() * s),
                                                     juce::roundToInt((float) r.getHeight() * s));
                EXPECT_TRUE(screen.contains(onDesktop)) << onDesktop.toString();
                // The pointer's side of the screen centre picks the direction. A pointer exactly
                // on the centre line counts as the left or top half.
                if (mouse.x > screen.getCentreX())
                    EXPECT_LT(onDesktop.getRight(), mouse.x) << "left of the pointer";
                else
                    EXPECT_GT(onDesktop.getX(), mouse.x) << "right of the pointer";
                if (mouse.y > screen.getCentreY())
                    EXPECT_LT(onDesktop.getBottom(), mouse.y) << "above the pointer";
                else
                    EXPECT_GT(onDesktop.getY(), mouse.y) << "below the pointer";

                // At scale 1 the helper must give exactly what the look-and-feel's own rule gives.
                if (juce::exactlyEqual(s, 1.0f))
                {
                    EXPECT_EQ(r, lnf.getTooltipBounds(text, mouse, screen));
                }
            }
}

// Captions, scales and readouts of the displays are English in both languages;
// only their tooltips (set by their owners) change.
TEST(Texts, DisplayTextsAreTheSameInBothLanguages)
{
    // These two parameters are standalone, outside any processor, and feed the single EQ node. A
    // default gain of 3.5 dB puts the node off the zero line.
    juce::AudioParameterFloat freq(juce::ParameterID("f", 1), "F", juce::NormalisableRange<float>(1500, 16000), 8000);
    juce::AudioParameterFloat gain(juce::ParameterID("g", 1), "G", juce::NormalisableRange<float>(-17, 17), 3.5f);
    // Each call builds and paints fresh components, so each language's pictures come from
    // components made after that language was set.
    const auto pictures = [&] {
        MeterReading r;
        // An input peak above 1.0 and gain reductions on both the gate and the compressor give the
        // readouts and warnings something to draw.
        r.inPeak = { 1.02f, 0.5f };
        r.outPeak = { 0.7f, 0.0f };
        r.gateGainDb = -7.0f;
        r.compGainDb = -4.0f;
        StripMeters meters;
        meters.feed(r);
        LedColumn leds;
        leds.feed(r);
        EqCurveView eq;
        eq.nodes[0] = { &freq, &gain, ui::eq1, "HIGH" };
        eq.setBounds(0, 0, 224, 74);
        eq.update({}, 48000);
        // Moving the mouse onto node 0 brings any hover drawing into the comparison too.
        eq.mouseMove(mouseAt(eq, eq.nodePos(0)));
        return std::vector<juce::Image> { render(meters, 146, 92, ui::panel), render(leds, 116, 40, ui::panel),
                                          render(eq, 224, 74, ui::panel) };
    };
    setLanguage(true);
    const auto english = pictures();
    setLanguage(false);
    const auto spanish = pictures();
    // Restores English, the language the other tests start from.
    setLanguage(true);
    // ASSERT stops at the first differing pixel instead of reporting every pixel of a changed
    // picture.
    for (size_t i = 0; i < english.size(); ++i)
        for (int y = 0; y < english[i].getHeight(); ++y)
            for (int x = 0; x < english[i].getWidth(); ++x)
                ASSERT_EQ(english[i].getPixelAt(x, y), spanish[i].getPixelAt(x, y)) << "picture " << i;
}

} // namespace
