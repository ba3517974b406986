// The commands that act on the whole plug-in: A/B compare with its copy
// button, and the preset menu with its choices, in both languages, under a
// temporary home folder.

#include "EditorTestSupport.h"

#include "FactoryPresets.h"
#include "Palette.h"
#include "PresetLibrary.h"
#include "PresetMenu.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "support/ReadmeTable.h"

#include <string>
#include <vector>

using namespace edtest;

namespace {

// Each test gets a fresh processor and editor. Both are built in the fixture's constructor, before
// SetUp runs, and the editor is declared after the processor, so the processor exists first and is
// destroyed last.
class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLanguage(true);
        // The folder is the one the processor itself reads and writes. Deleting it before and
        // after each test means every listing starts empty and nothing is left behind.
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

    // The menu's lines from Init to the user's section: the factory presets in the
    // order of the README's table, item IDs from 100.
    static std::vector<std::string> topOfMenu(bool english)
    {
        // Init has ID 1, then come a separator and the Factory header. Each README table row adds
        // one item, named by its first column, with consecutive IDs from firstFactoryItem. A
        // closing separator ends the block. A factory list in a different order from the table
        // fails every menu comparison.
        std::vector<std::string> out { english ? "1 Init (default settings)" : "1 Init (valores por defecto)", "---",
                                       english ? "[Factory]" : "[De f\xc3\xa1" "brica]" };
        int id = presetmenu::firstFactoryItem;
        for (const auto& row : testing_support::readmeTable("## Factory presets"))
            out.push_back(std::to_string(id++) + " " + row.at(0));
        out.push_back("---");
        return out;
    }

    // Takes a by value, so the caller's vector is left as it was and the copy is extended and
    // returned.
    static std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    juce::File folder;
    VovuzaAudioProcessor processor;
    VovuzaAudioProcessorEditor editor { processor };
};

TEST_F(Commands, PressingBShowsItAndClearsTheHistory)
{
    setPlain(processor.parameters, "lf_gain", 5.0f);
    // Commits the edit to the undo history. The assertion proves there is history, so a disabled
    // undo button after switching shows that the switch cleared it.
    processor.parameters.copyState();
    ASSERT_TRUE(processor.undoManager.canUndo());

    button("b").triggerClick();
    // pump lets queued messages run. timerCallback then refreshes the button captions and colours
    // the assertions read.
    pump(40);
    content().timerCallback();
    EXPECT_EQ(processor.currentCompareSlot(), 1);
    EXPECT_EQ(button("copy").getButtonText(), "B > A");
    // The active slot is shown by its text colour, with the other slot dimmed, not by a toggle
    // state.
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
    const auto factory = vovuza::factoryPresets();
    // The third argument is the loaded preset's name. An empty one means nothing is ticked. The
    // user section's fixed items take IDs 2, 3 and 4 whatever the language.
    EXPECT_EQ(lines(presetmenu::build(factory, vovuza::listPresets(folder), {}, true)),
              joined(topOfMenu(true), { "[My presets]", "2 (none yet) disabled", "---", "3 Save preset...",
                                        "4 Open the presets folder" }));
    EXPECT_EQ(lines(presetmenu::build(factory, {}, {}, false)),
              joined(topOfMenu(false), { "[Mis presets]", "2 (todav\xc3\xad" "a no hay ninguno) disabled", "---",
                                         "3 Guardar preset...", "4 Abrir la carpeta de presets" }));
    // Neither listing a missing folder nor building the menu creates it.
    EXPECT_FALSE(folder.exists()) << "building the menu creates nothing";
}

TEST_F(Commands, SavedPresetsAreListedAndLoaded)
{
    ASSERT_TRUE(folder.createDirectory());
    setPlain(processor.parameters, "lf_gain", 7.0f);
    // All three files are saved with lf_gain at 7, so loading any of them restores 7. The text
    // file must not appear in the listing.
    for (const char* name : { "alpha", "Beta", "Zeta" })
        ASSERT_TRUE(processor.savePreset(folder.getChildFile(name)));
    folder.getChildFile("notes.txt").replaceWithText("not a preset");

    const auto files = vovuza::listPresets(folder);
    // User items start at ID 1000 in case-sensitive order, uppercase before lowercase: Beta, Zeta,
    // alpha. The non-preset file is skipped.
    EXPECT_EQ(lines(presetmenu::build(vovuza::factoryPresets(), files, {}, true)),
              joined(topOfMenu(true), { "[My presets]", "1000 Beta", "1001 Zeta", "1002 alpha", "---",
                                        "3 Save preset...", "4 Open the presets folder" }));

    // Init, then the second preset of the list through the menu's result.
    content().presetActions().handlePresetChoice(presetmenu::initItem, files, folder);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 0.0f);
    content().timerCallback();
    EXPECT_EQ(button("presets").getButtonText(), utf8("Init  \xe2\x96\xbe"));

    // firstPresetItem + 1 picks the second file of the list, Zeta.
    content().presetActions().handlePresetChoice(presetmenu::firstPresetItem + 1, files, folder);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 7.0f);
    content().timerCallback();
    EXPECT_EQ(button("presets").getButtonText(), utf8("Zeta  \xe2\x96\xbe"));

    // Dismissed, "(none yet)" and an index past the list do nothing.
    for (int result : { 0, 2, presetmenu::firstPresetItem + 3 })
        content().presetActions().handlePresetChoice(result, files, folder);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 7.0f);
}

TEST_F(Commands, FactoryItemsCarryTheirDescriptionsAsHints)
{
    const auto table = testing_support::readmeTable("## Factory presets");
    const auto menu = presetmenu::build(vovuza::factoryPresets(), {}, {}, true);
    size_t row = 0;
    // Only IDs in [firstFactoryItem, firstPresetItem) are checked. Each must carry a custom
    // component that is a TooltipClient, and its tooltip must be built from the table's third and
    // second columns. The final count must equal the table's rows, so no row goes missing.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID < presetmenu::firstFactoryItem || item.itemID >= presetmenu::firstPresetItem)
            continue;
        ASSERT_LT(row, table.size());
        auto* hinted = dynamic_cast<juce::TooltipClient*>(item.customComponent.get());
        ASSERT_NE(hinted, nullptr) << item.text;
        EXPECT_EQ(hinted->getTooltip(), ui::tip(table[row].at(2).c_str(), table[row].at(1).c_str())) << item.text;
        EXPECT_TRUE(item.isEnabled);
        ++row;
    }
    EXPECT_EQ(row, table.size());
}

TEST_F(Commands, ChoosingAFactoryPresetLoadsItAsOneUndoStep)
{
    const auto factory = vovuza::factoryPresets();
    setPlain(processor.parameters, "lf_gain", 9.0f);
    setPlain(processor.parameters, "bypass", 1.0f);
    setPlain(processor.parameters, "delta", 1.0f);
    setPlain(processor.parameters, "guard", 0.0f);
    // Commits the setup and then clears the history, so afterwards the preset load is the only
    // possible undo step.
    processor.parameters.copyState();
    processor.undoManager.clearUndoHistory();

    const size_t index = 3;
    content().presetActions().handlePresetChoice(presetmenu::firstFactoryItem + static_cast<int>(index), {}, folder);
    const auto stored = factory[index].state.getChildWithProperty("id", "lf_gain");
    // Compared with a tolerance, since the stored value passes through the parameter's normalised
    // range. bypass, delta and guard must stay as set: a factory preset does not change them.
    EXPECT_NEAR(plainValue(processor.parameters, "lf_gain"), static_cast<double>(stored["value"]), 1e-4);
    EXPECT_EQ(plainValue(processor.parameters, "bypass"), 1.0f);
    EXPECT_EQ(plainValue(processor.parameters, "delta"), 1.0f);
    EXPECT_EQ(plainValue(processor.parameters, "guard"), 0.0f);
    content().timerCallback();
    EXPECT_EQ(button("presets").getButtonText(), factory[index].name + utf8("  \xe2\x96\xbe"));
    EXPECT_FALSE(folder.exists()) << "loading a factory preset writes nothing";

    // One undo restores 9 and leaves no further step, which shows the whole load was a single
    // transaction.
    ASSERT_TRUE(processor.undoManager.undo());
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 9.0f);
    EXPECT_FALSE(processor.undoManager.canUndo());

    // Past the last factory preset: nothing.
    content().presetActions().handlePresetChoice(presetmenu::firstFactoryItem + static_cast<int>(factory.size()), {},
                                                 folder);
    EXPECT_EQ(plainValue(processor.parameters, "lf_gain"), 9.0f);
}

} // namespace

// The menu ticks the one preset the state names as loaded, factory or user's,
// and nothing after Init.
TEST_F(Commands, MenuTicksTheLoadedPreset)
{
    ASSERT_TRUE(folder.createDirectory());
    for (const char* name : { "alpha", "Beta" })
        ASSERT_TRUE(processor.savePreset(folder.getChildFile(name)));
    const auto files = vovuza::listPresets(folder);
    const auto factory = vovuza::factoryPresets();
    // Rebuilds the menu with the name the preset actions report as loaded and keeps only the lines
    // ending in " ticked". The length check keeps compare from reading before the start of short
    // lines.
    const auto ticked = [&] {
        std::vector<std::string> out;
        const auto name = content().presetActions().presetName();
        for (const auto& line : lines(presetmenu::build(factory, files, name, true)))
            if (line.size() > 7 && line.compare(line.size() - 7, 7, " ticked") == 0)
                out.push_back(line);
        return out;
    };

    // The first, a middle and the last factory preset. After each load, exactly its own line is
    // ticked.
    for (size_t index : { size_t { 0 }, size_t { 5 }, factory.size() - 1 })
    {
        content().presetActions().handlePresetChoice(presetmenu::firstFactoryItem + static_cast<int>(index), files,
                                                     folder);
        EXPECT_EQ(ticked(), (std::vector<std::string> { std::to_string(presetmenu::firstFactoryItem + (int) index)
                                                        + " " + factory[index].name.toStdString() + " ticked" }));
    }
    // The first user item is Beta, the first in sorted order. After Init, no line is ticked.
    content().presetActions().handlePresetChoice(presetmenu::firstPresetItem, files, folder);
    EXPECT_EQ(ticked(), (std::vector<std::string> { "1000 Beta ticked" }));
    content().presetActions().handlePresetChoice(presetmenu::initItem, files, folder);
    EXPECT_TRUE(ticked().empty());
}
