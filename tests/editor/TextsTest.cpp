// Bilingual texts: the tooltip format, the language flag and the tooltip
// window that shows the current language's half.

#include "EditorTestSupport.h"

#include "LangTooltipWindow.h"
#include "SettingsStore.h"
#include "Texts.h"
#include "VovuzaLookAndFeel.h"

using namespace edtest;

namespace {

const char* const undoEs = "Deshacer (Ctrl+Z).";
const char* const undoEn = "Undo (Ctrl+Z).";
const char* const langEs = "Idioma: espa\xc3\xb1ol / ingl\xc3\xa9s.";
const char* const langEnText = "Language: Spanish / English.";

juce::String utf8(const char* s) { return juce::String::fromUTF8(s); }

TEST(Texts, TipJoinsSpanishAndEnglishWithTheUnitSeparator)
{
    const auto t = ui::tip(langEs, langEnText);
    // Counted in characters: the accented letters are one character each.
    const int esLength = utf8(langEs).length();
    EXPECT_EQ(esLength, 25);
    EXPECT_EQ(t.length(), esLength + 1 + utf8(langEnText).length());
    EXPECT_EQ(t[esLength], (juce::juce_wchar) 0x1f);
    EXPECT_EQ(t.indexOfChar(0x1f), esLength);
    EXPECT_TRUE(t.startsWith(utf8(langEs)));
    EXPECT_TRUE(t.endsWith(langEnText));
}

TEST(Texts, TipHalfPicksTheLanguage)
{
    const auto sep = juce::String::charToString(0x1f);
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
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("name=\"lang\" val=\"0\""));
    setLanguage(true);
    EXPECT_TRUE(file.loadFileAsString().contains("name=\"lang\" val=\"1\""));
}

TEST(Texts, UnsetLanguageFollowsTheSystemLanguage)
{
    testHome().getChildFile("Vezuzuzo").deleteRecursively();
    vovuza::currentLang.store(-1);
    EXPECT_EQ(ui::langEn(), vovuza::defaultLanguage() == 1);
    EXPECT_EQ(ui::langEn(), ! juce::SystemStats::getUserLanguage().startsWithIgnoreCase("es"));
    setLanguage(true);
}

TEST(Texts, TooltipWindowExistsExactlyWhileHintsAreOn)
{
    VovuzaLookAndFeel lnf;
    std::unique_ptr<LangTooltipWindow> window;
    ui::setTooltipsEnabled(window, false, lnf);
    EXPECT_EQ(window, nullptr);

    ui::setTooltipsEnabled(window, true, lnf);
    ASSERT_NE(window, nullptr);
    auto* first = window.get();
    EXPECT_EQ(window->getParentComponent(), nullptr) << "a desktop window of its own";
    EXPECT_EQ(&window->getLookAndFeel(), &lnf);

    ui::setTooltipsEnabled(window, true, lnf);
    EXPECT_EQ(window.get(), first) << "enabling again keeps the window";

    ui::setTooltipsEnabled(window, false, lnf);
    EXPECT_EQ(window, nullptr);
}

} // namespace
