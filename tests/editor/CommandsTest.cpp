// The commands that act on the whole plug-in: A/B compare with its copy
// button, and the preset menu with its choices, in both languages, under a
// temporary home folder.

#include "EditorTestSupport.h"

#include "Palette.h"
#include "PresetLibrary.h"
#include "PresetMenu.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"

#include <string>
#include <vector>

using namespace edtest;

namespace {

class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLanguage(true);
        folder = VovuzaAudioProcessor::userPresetFolder();
        folder.deleteRecursively();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::TextButton& button(const char* id) { return child<juce::TextButton>(content(), id); }
    VovuzaContent& content() { return editor.getContent(); }

    // The menu as lines: "1 Init (default settings)", "---", "[My presets]",
    // "2 (none yet) disabled".
    static std::vector<std::string> lines(const juce::PopupMenu& menu)
    {
        std::vector<std::string> out;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                out.push_back("---");
            else if (item.isSectionHeader)
                out.push_back("[" + item.text.toStdString() + "]");
            else
                out.push_back(std::to_string(item.itemID) + " " + item.text.toStdString()
                              + (item.isEnabled ? "" : " disabled") + (item.isTicked ? " ticked" : ""));
        }
        return out;
    }

    juce::File folder;
    VovuzaAudioProcessor processor;
    VovuzaAudioProcessorEditor editor { processor };
};

TEST_F(Commands, PressingBShowsItAndClearsTheHistory)
{
    setPlain(processor.parameters, "lf_gain", 5.0f);
    processor.parameters.copyState();
    ASSERT_TRUE(processor.undoManager.canUndo());

    button("b").triggerClick();
    pump(40);
    content().timerCallback();
    EXPECT_EQ(processor.currentCompareSlot(), 1);
    EXPECT_EQ(button("copy").getButtonText(), "B > A");
    EXPECT_EQ(button("a").findColour(juce::TextButton::textColourOffId), ui::textDim);
    EXPECT_EQ(button("b").findColour(juce::TextButton::textColourOffId), ui::text);
    EXPECT_FALSE(button("undo").isEnabled());
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 5.0f) << "B starts from the live settings";

    // Edit on B, back to A and again to B: each slot keeps its own.
    setPlain(processor.parameters, "lf_gain", -4.0f);
    button("a").triggerClick();
    pump(40);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 5.0f);
    button("copy").triggerClick();   // A's settings onto B
    pump(40);
    button("b").triggerClick();
    pump(40);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 5.0f);
    EXPECT_FALSE(button("a").getToggleState()) << "A and B never toggle";
}

TEST_F(Commands, MenuWithNoPresetsInBothLanguages)
{
    EXPECT_EQ(lines(presetmenu::build(vovuza::listPresets(folder), true)),
              (std::vector<std::string> { "1 Init (default settings)", "---", "[My presets]", "2 (none yet) disabled",
                                          "---", "3 Save preset...", "4 Open the presets folder" }));
    EXPECT_EQ(lines(presetmenu::build({}, false)),
              (std::vector<std::string> { "1 Init (valores por defecto)", "---", "[Mis presets]",
                                          "2 (todav\xc3\xad" "a no hay ninguno) disabled", "---",
                                          "3 Guardar preset...", "4 Abrir la carpeta de presets" }));
    EXPECT_FALSE(folder.exists()) << "building the menu creates nothing";
}

TEST_F(Commands, SavedPresetsAreListedAndLoaded)
{
    ASSERT_TRUE(folder.createDirectory());
    setPlain(processor.parameters, "lf_gain", 7.0f);
    for (const char* name : { "alpha", "Beta", "Zeta" })
        ASSERT_TRUE(processor.savePreset(folder.getChildFile(name)));
    folder.getChildFile("notes.txt").replaceWithText("not a preset");

    const auto files = vovuza::listPresets(folder);
    EXPECT_EQ(lines(presetmenu::build(files, true)),
              (std::vector<std::string> { "1 Init (default settings)", "---", "[My presets]", "1000 Beta",
                                          "1001 Zeta", "1002 alpha", "---", "3 Save preset...",
                                          "4 Open the presets folder" }));

    // Init, then the second preset of the list through the menu's result.
    content().handlePresetChoice(presetmenu::initItem, files, folder);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 0.0f);
    content().timerCallback();
    EXPECT_EQ(button("presets").getButtonText(), utf8("Init  \xe2\x96\xbe"));

    content().handlePresetChoice(presetmenu::firstPresetItem + 1, files, folder);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 7.0f);
    content().timerCallback();
    EXPECT_EQ(button("presets").getButtonText(), utf8("Zeta  \xe2\x96\xbe"));

    // Dismissed, "(none yet)" and an index past the list do nothing.
    for (int result : { 0, 2, presetmenu::firstPresetItem + 3 })
        content().handlePresetChoice(result, files, folder);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 7.0f);
}

} // namespace
