// The factory presets as the plug-in reads them: every file complete, in range and
// described in both languages, in the README's order; loading one is one undo step
// that leaves the session switches alone; saving under a factory name writes a
// preset of the user's and leaves the factory one as it was.
#include "FactoryPresetFiles.h"
#include "FactoryPresets.h"
#include "PresetLibrary.h"
#include "ProcessorHelpers.h"
#include "StateIo.h"
#include "support/ReadmeTable.h"
#include "support/TestHome.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace {

using namespace testing_support;

// What a preset saved by this version holds: a value for each of the first 51
// parameters in host order. Parameters added later take their defaults when a
// preset lacks them, so a factory preset need not carry them.
constexpr int kValuesInAPreset = 51;

// The three switches a preset load leaves as the session has them; a factory file stores them at
// their defaults.
bool isSessionSwitch(const juce::String& id) { return id == "bypass" || id == "delta" || id == "guard"; }

// The first kValuesInAPreset parameters in host order; dynamic_cast yields null for one that is
// not ranged, which the test below asserts against.
std::vector<juce::RangedAudioParameter*> presetParameters(VovuzaAudioProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* parameter : p.getParameters())
        if (result.size() < kValuesInAPreset)
            result.push_back(dynamic_cast<juce::RangedAudioParameter*>(parameter));
    return result;
}

// The value texts of a preset tree's parameter nodes by ID; a second node of the
// same ID is reported.
std::map<juce::String, juce::String> valueTexts(const juce::ValueTree& preset, std::vector<juce::String>& twice)
{
    // emplace fails on a repeated id and keeps the first value; children that are not PARAM are
    // skipped.
    std::map<juce::String, juce::String> values;
    for (const auto& node : preset)
        if (node.hasType("PARAM") && ! values.emplace(node["id"].toString(), node["value"].toString()).second)
            twice.push_back(node["id"].toString());
    return values;
}

// A whole text that spells a finite number.
bool readNumber(const juce::String& text, double& value)
{
    // end == start means nothing was parsed; a non-NUL *end rejects trailing text such as "1.5x";
    // isfinite rejects "inf" and "nan", which strtod accepts.
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    value = std::strtod(start, &end);
    return end != start && *end == '\0' && std::isfinite(value);
}

// Plain values of the preset parameters by ID, used to compare the state before and after a load.
std::map<juce::String, float> plainValues(VovuzaAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : presetParameters(p))
        values[parameter->getParameterID()] = plain(p, parameter->getParameterID());
    return values;
}

TEST(FactoryPresets, EveryFileHoldsEveryValueInRangeAndBothDescriptions)
{
    ASSERT_GE(resources::factoryPresetCount(), 16u);
    EXPECT_EQ(vovuza::factoryPresets().size(), resources::factoryPresetCount()) << "every file reads as a preset";

    VovuzaAudioProcessor p;
    std::set<juce::String> names;
    for (std::size_t i = 0; i < resources::factoryPresetCount(); ++i)
    {
        const auto file = resources::factoryPresetFile(i);
        // readStateText returns an invalid tree when the text does not parse as a state of
        // kStateType.
        const auto preset = vovuza::readStateText(reinterpret_cast<const char*>(file.bytes), file.size,
                                                  vovuza::kStateType);
        ASSERT_TRUE(preset.isValid()) << "file " << i;

        const auto name = preset["presetName"].toString();
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "names are unique";
        const auto dash = name.indexOf(juce::String::fromUTF8(" \xe2\x80\x93 "));
        EXPECT_GT(dash, 0) << "source first, then an en dash between spaces";
        // The en dash and its two spaces take 3 characters, so the name must go on after them.
        EXPECT_GT(name.length(), dash + 3);

        const auto english = preset[vovuza::kDescriptionEn].toString();
        const auto spanish = preset[vovuza::kDescriptionEs].toString();
        for (const auto& description : { english, spanish })
        {
            EXPECT_GT(description.length(), 20);
            // Fails if the description contains either a carriage return or a line feed.
            EXPECT_FALSE(description.containsAnyOf("\r\n")) << "one line";
        }
        EXPECT_NE(english, spanish);

        std::vector<juce::String> twice;
        const auto values = valueTexts(preset, twice);
        // gtest streams the message only on failure, when twice is not empty, so front() is then
        // valid.
        EXPECT_TRUE(twice.empty()) << twice.front();
        for (auto* parameter : presetParameters(p))
        {
            ASSERT_NE(parameter, nullptr);
            const auto id = parameter->getParameterID();
            const auto found = values.find(id);
            ASSERT_NE(found, values.end()) << id << " is missing";
            double value = 0.0;
            ASSERT_TRUE(readNumber(found->second, value)) << id << ": " << found->second;

            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE(value, range.start) << id;
            EXPECT_LE(value, range.end) << id;
            // The value must lie on the range's interval grid, not just inside its bounds.
            EXPECT_EQ(range.snapToLegalValue(static_cast<float>(value)), static_cast<float>(value))
                << id << " is a value the control can take";
            if (parameter->isDiscrete())
            {
                EXPECT_EQ(value, std::round(value)) << id;
            }
            if (isSessionSwitch(id))
            {
                // convertFrom0to1 of the normalised default gives the plain default, e.g. bypass
                // off.
                EXPECT_EQ(static_cast<float>(value), parameter->convertFrom0to1(parameter->getDefaultValue()))
                    << id << " is stored as a fresh instance has it";
            }
        }
    }
}

TEST(FactoryPresets, NamesAndDescriptionsAreTheReadmeTableInOrder)
{
    // One row per preset under that heading, with three cells: name, English and Spanish
    // description.
    const auto table = readmeTable("## Factory presets");
    const auto presets = vovuza::factoryPresets();
    ASSERT_EQ(table.size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        ASSERT_EQ(table[i].size(), 3u) << "row " << i;
        EXPECT_EQ(table[i][0], presets[i].name.toStdString());
        EXPECT_EQ(table[i][1], presets[i].descriptionEn.toStdString());
        EXPECT_EQ(table[i][2], presets[i].descriptionEs.toStdString());
    }
}

TEST(FactoryPresets, LoadingIsOneUndoStepAndLeavesBypassDeltaAndSafety)
{
    for (const auto& preset : vovuza::factoryPresets())
    {
        SCOPED_TRACE(preset.name);
        VovuzaAudioProcessor p;
        // Every value differs from a fresh instance, the session switches included, so both a
        // changed value and a kept switch can be detected.
        const struct { const char* id; float value; } earlier[] = {
            { "lf_gain", 7.0f }, { "hpf", 200.0f }, { "comp_on", 1 }, { "comp_thresh", -33.0f }, { "drive", 30.0f },
            { "bypass", 1 }, { "delta", 1 }, { "guard", 0 }, { "gate_key", 1 }, { "comp_key", 1 },
        };
        for (const auto& e : earlier)
            setPlain(p, e.id, e.value);
        // Values are committed and the history is cleared first, so the load below is the only
        // undo step.
        vovuza::commitPendingValues(p.parameters);
        p.undoManager.clearUndoHistory();
        const auto before = plainValues(p);

        vovuza::loadFactoryPreset(p.parameters, preset);

        std::vector<juce::String> twice;
        const auto stored = valueTexts(preset.state, twice);
        for (const auto& [id, value] : plainValues(p))
        {
            if (isSessionSwitch(id))
            {
                EXPECT_EQ(value, before.at(id)) << id;
                continue;
            }
            const double wanted = stored.at(id).getDoubleValue();
            // Relative tolerance at least 1e-5: a wanted 200 allows 2e-3, and anything below 1
            // allows 1e-5.
            EXPECT_NEAR(value, wanted, 1e-5 * std::max(1.0, std::abs(wanted))) << id;
        }
        EXPECT_EQ(p.parameters.state["presetName"].toString(), preset.name);

        // One undo must bring back every value from before the load.
        ASSERT_TRUE(p.undoManager.undo());
        EXPECT_EQ(plainValues(p), before);
        EXPECT_FALSE(p.undoManager.canUndo()) << "the load was one step";
    }
}

TEST(FactoryPresets, ANodeOfAParameterAddedLaterIsNoObstacle)
{
    auto preset = vovuza::factoryPresets().front();
    // createCopy gives a separate tree, so the appended node goes only into this copy.
    preset.state = preset.state.createCopy();
    preset.state.appendChild(juce::ValueTree("PARAM", { { "id", "gate_key" }, { "value", 1.0 } }), nullptr);
    VovuzaAudioProcessor p;
    vovuza::loadFactoryPreset(p.parameters, preset);
    EXPECT_EQ(p.parameters.state["presetName"].toString(), preset.name);
    std::vector<juce::String> twice;
    // The other values still apply, e.g. hpf matches the preset's stored text.
    EXPECT_NEAR(plain(p, "hpf"), valueTexts(preset.state, twice).at("hpf").getDoubleValue(), 1e-3);
}

TEST(FactoryPresets, SavingUnderAFactoryNameWritesAUserPresetAndKeepsTheFactoryOne)
{
    ScopedTempHome home;
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    const auto presets = vovuza::factoryPresets();
    const auto& factory = presets.at(3);
    const auto factoryText = factory.state.toXmlString();
    std::vector<juce::String> twice;
    const double factoryGain = valueTexts(factory.state, twice).at("lf_gain").getDoubleValue();

    VovuzaAudioProcessor p;
    vovuza::loadFactoryPreset(p.parameters, factory);
    // Moves lf_gain 5 below the factory value so the saved preset differs from the factory one.
    setPlain(p, "lf_gain", static_cast<float>(factoryGain) - 5.0f);

    // The save dialog proposes the loaded preset's name among the user's presets.
    const auto proposed = vovuza::proposedPresetFile(p.parameters.state["presetName"].toString(), folder);
    EXPECT_EQ(proposed, folder.getChildFile(factory.name + ".opreset"));
    ASSERT_TRUE(p.savePreset(proposed));

    // Only the newly saved file is listed; the factory preset is not written into the folder.
    const auto listed = vovuza::listPresets(folder);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].getFileNameWithoutExtension(), factory.name);
    EXPECT_EQ(vovuza::factoryPresets().at(3).state.toXmlString(), factoryText) << "the factory preset is unchanged";

    VovuzaAudioProcessor other;
    ASSERT_TRUE(other.loadPreset(listed[0]));
    // The user preset keeps the edit, while reloading the factory preset below brings back its
    // original gain.
    EXPECT_NEAR(plain(other, "lf_gain"), factoryGain - 5.0, 1e-4);
    vovuza::loadFactoryPreset(other.parameters, vovuza::factoryPresets().at(3));
    EXPECT_NEAR(plain(other, "lf_gain"), factoryGain, 1e-4);
}

} // namespace
