// The reader of presets and saved states that the plug-in and the renderer share
// (StateText.h, PresetFile.h, PresetPlaces.h, ParameterRange.h), held against
// the framework it stands in for: its trees are the framework XML reader's, its
// range arithmetic the parameters' own, its documents folder the framework's.
#include "ParameterRange.h"
#include "PresetFile.h"
#include "PresetPlaces.h"
#include "ProcessorHelpers.h"
#include "StateIo.h"
#include "support/TestHome.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

using namespace testing_support;

// Compares the bytes, so 0.0 and -0.0 count as different and identical NaNs count as equal, unlike
// ==.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The legal value of a stored number as the plug-in computed it on the
// framework's own parameter before the shared reader existed.
float frameworkLegalValue(const juce::RangedAudioParameter& parameter, double stored)
{
    // Runs the double round trip through the normalised form until the value stops moving, at most
    // 8 passes, giving a value that a further round trip would leave in place.
    const auto settled = [&](float x) {
        const auto roundTrip = [&](float v) { return parameter.convertFrom0to1(parameter.convertTo0to1(v)); };
        for (int round = 0; round < 8; ++round)
        {
            // The comparison is exact; any change, however small, counts as movement and starts
            // another pass.
            const float back = roundTrip(roundTrip(x));
            if (juce::exactlyEqual(back, x))
                break;
            x = back;
        }
        return x;
    };
    // A stored NaN takes the parameter's default; anything else, infinities included, is clamped
    // to the range ends and then snapped.
    if (std::isnan(stored))
        return settled(parameter.convertFrom0to1(parameter.getDefaultValue()));
    const auto& range = parameter.getNormalisableRange();
    const double clamped = std::clamp(stored, static_cast<double>(range.start), static_cast<double>(range.end));
    // snapToLegalValue works on float, so the clamped double is narrowed before snapping.
    return settled(range.snapToLegalValue(static_cast<float>(clamped)));
}

TEST(PresetReader, RangeArithmeticIsTheParametersOwnBitForBit)
{
    VovuzaAudioProcessor processor;
    for (std::size_t row = 0; row < vaz::param::kCount; ++row)
    {
        const auto& facts = vaz::param::kFacts[row];
        const auto* parameter = processor.parameters.getParameter(juce::String(std::string(facts.id)));
        ASSERT_NE(parameter, nullptr) << facts.id;

        // The range ends and the normalised default must match the framework's to the bit, with no
        // tolerance.
        EXPECT_EQ(vovuza::range::lowest(facts), parameter->getNormalisableRange().start) << facts.id;
        EXPECT_EQ(vovuza::range::highest(facts), parameter->getNormalisableRange().end) << facts.id;
        EXPECT_TRUE(sameBits(vovuza::range::to0to1(facts, facts.defaultValue), parameter->getDefaultValue())) << facts.id;

        // Mismatches are summed across all probes, so each parameter reports at most one failure,
        // with its ID.
        int mismatches = 0;
        for (int i = 0; i <= 4096; ++i)
        {
            const float v = static_cast<float>(i) / 4096.0f;
            mismatches += ! sameBits(vovuza::range::from0to1(facts, v), parameter->convertFrom0to1(v));
        }
        const double low = vovuza::range::lowest(facts), high = vovuza::range::highest(facts);
        const double span = high - low;
        // Probes: NaN, both infinities, ±1e300, both zeros, and 1401 points from 20% below the
        // range to 20% above it. A geometric sweep then starts at the low end or at 0.01 and rises
        // 0.13% a step.
        std::vector<double> stored = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0, -0.0 };
        for (int i = -200; i <= 1200; ++i)
            stored.push_back(low + span * i / 1000.0);
        for (double f = std::max(low, 0.01); f < high; f *= 1.0013)   // dense where logarithmic ranges are
            stored.push_back(f);
        for (const double x : stored)
        {
            // Clamping to ±1e30 before the float conversion keeps huge and infinite doubles inside
            // float's range.
            const float plain = static_cast<float>(std::clamp(x, -1e30, 1e30));
            mismatches += ! sameBits(vovuza::range::to0to1(facts, plain), parameter->convertTo0to1(plain));
            // legalPlain gets the double exactly as stored, unclamped, and must agree with the
            // framework path, including its settling passes.
            mismatches += ! sameBits(vovuza::range::legalPlain(facts, x), frameworkLegalValue(*parameter, x));
        }
        EXPECT_EQ(mismatches, 0) << facts.id;
    }
}

std::string asText(const juce::String& s) { return s.toStdString(); }

// What the plug-in made of a document before the shared reader: the framework's
// XML reader, then ValueTree::fromXml.
juce::ValueTree frameworkTree(const std::string& text)
{
    // A document the framework cannot parse gives an invalid tree, which the assertion below
    // reports.
    const auto xml = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

TEST(PresetReader, TreesAreTheFrameworkReadersTrees)
{
    std::vector<std::pair<std::string, std::string>> documents;
    for (const auto& preset : vovuza::factoryPresetFiles())
        documents.emplace_back(preset.name, std::string(preset.text));

    VovuzaAudioProcessor processor;
    processor.parameters.getParameter("lmf_freq")->setValueNotifyingHost(0.37f);
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    // The host blob has an 8-byte header before its XML text, which is skipped here.
    documents.emplace_back("a host blob", std::string(static_cast<const char*>(blob.getData()) + 8));
    // A preset name with non-ASCII characters, quotes and XML-special characters forces escaping
    // in the saved state.
    processor.parameters.state.setProperty(vovuza::props::presetName, juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9 \"<&>\"")), nullptr);
    documents.emplace_back("a saved state", asText(processor.parameters.copyState().createXml()->toString()));
    // Hand-written document with numeric character references, an entity in capitals, a newline
    // and a tab inside a value, a comment, a CDATA section and escaped brackets in a value.
    documents.emplace_back("references, entities, quotes and lines",
                           "<STATE a='&#233;&#x1F600;&AMP;&quot;' b=\"line\nnext\ttab\"><PARAM id=\"x\"/><!-- c -->"
                           "<![CDATA[<>]]><PARAM id=\"y\" value=\"&lt;1&gt;\"></PARAM></STATE>");
    // Two attributes with a base64: prefix, one with a dot in its value and one without, beside an
    // ordinary attribute.
    documents.emplace_back("base64 attributes", "<STATE base64:blob=\"3.AhA\" base64:plain=\"no dot\" other=\"1\"/>");

    for (const auto& [name, text] : documents)
    {
        // The reader's tree must match the framework's for every document; a failure to read shows
        // the reader's own problem text.
        const auto read = vovuza::readDocument(text);
        ASSERT_TRUE(read.root.has_value()) << name << ": " << read.problem;
        const auto expected = frameworkTree(text);
        ASSERT_TRUE(expected.isValid()) << name;
        const auto tree = vovuza::treeOf(*read.root);
        // Both equivalence and the written text are compared, so the two trees must also serialise
        // the same way.
        EXPECT_TRUE(tree.isEquivalentTo(expected)) << name << "\n" << tree.toXmlString() << "\n" << expected.toXmlString();
        EXPECT_EQ(tree.toXmlString(), expected.toXmlString()) << name;
    }
}

TEST(PresetReader, RefusesWhatIsNotAWellFormedDocumentWithinLimits)
{
    // 33 nested elements, one more than the 32 levels allowed.
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 33; ++i) s += "<a>";
        for (int i = 0; i < 33; ++i) s += "</a>";
        return s;
    }();
    // Each case must yield no root and a problem message that contains the given phrase; only that
    // phrase, not the whole message, is pinned.
    const struct { const char* name; std::string text; const char* problem; } cases[] = {
        { "empty", "", "it is empty" },
        { "only a byte-order mark", "\xef\xbb\xbf", "it is empty" },
        { "overlong UTF-8", "<STATE a=\"\xc0\xaf\"/>", "it is not UTF-8 text" },
        { "a surrogate", "<STATE a=\"\xed\xa0\x80\"/>", "it is not UTF-8 text" },
        { "a document type", "<?xml version=\"1.0\"?><!DOCTYPE STATE><STATE/>", "it declares a document type" },
        { "no element", "just text", "no root element" },
        { "too deep", deep, "deeper than 32 levels" },
        { "an attribute twice", "<STATE a=\"1\" a=\"2\"/>", "an attribute named twice" },
        { "an unknown entity", "<STATE a=\"&nbsp;\"/>", "unknown entity" },
        { "a reference to no character", "<STATE a=\"&#0;\"/>", "no valid character" },
        { "a reference to a surrogate", "<STATE a=\"&#xD800;\"/>", "no valid character" },
        { "'<' in a value", "<STATE a=\"<\"/>", "'<' in an attribute value" },
        { "an instruction inside", "<STATE><?pi x?></STATE>", "inside the root element" },
        { "closed under another name", "<STATE><PARAM></STATEX></STATE>", "closed under another name" },
        { "truncated in a tag", "<STATE><PARAM id=\"in", "the text ends inside an attribute value" },
        { "truncated in the content", "<STATE><PARAM/>", "the text ends before the root element is closed" },
        { "an unclosed comment", "<!-- <STATE/>", "the text ends inside a comment" },
        { "attributes run together", "<STATE a=\"1\"b=\"2\"/>", "a broken tag" },
    };
    for (const auto& c : cases)
    {
        const auto read = vovuza::readDocument(c.text);
        EXPECT_FALSE(read.root.has_value()) << c.name;
        EXPECT_NE(read.problem.find(c.problem), std::string::npos) << c.name << ": " << read.problem;
    }

    // maxElements counts every element including the root: a root with two children is 3 and
    // reads, while three children make 4 and are refused.
    vovuza::StateTextLimits few;
    few.maxElements = 3;
    EXPECT_FALSE(vovuza::readDocument("<a><b/><c/><d/></a>", few).root.has_value());
    EXPECT_TRUE(vovuza::readDocument("<a><b/><c/></a>", few).root.has_value());
}

// Every row a preset sets gets a value, in row order; the rows the table keeps
// on a preset load get none, whatever the file says.
TEST(PresetReader, APresetSetsEveryRowButThoseKeptOnALoad)
{
    // Every row is written at its highest value, so each value read can be checked against a known
    // number.
    std::string text = "<STATE>";
    for (const auto& facts : vaz::param::kFacts)
        text += "<PARAM id=\"" + std::string(facts.id) + "\" value=\"" + std::to_string(vovuza::range::highest(facts)) + "\"/>";
    text += "</STATE>";
    const auto preset = vovuza::readPresetText(text, "test");
    ASSERT_TRUE(preset.root.has_value()) << preset.problem;
    const auto settings = vovuza::presetSettings(*preset.root);

    std::vector<std::size_t> expectedRows;
    for (std::size_t row = 0; row < vaz::param::kCount; ++row)
        if (! vaz::param::kFacts[row].keptOnPresetLoad)
            expectedRows.push_back(row);
    std::vector<std::size_t> rows;
    for (const auto& value : settings.values)
    {
        rows.push_back(value.row);
        EXPECT_EQ(value.plain, vovuza::range::highest(vaz::param::kFacts[value.row])) << vaz::param::kFacts[value.row].id;
    }
    // Read values must come out in table order, with exactly the kept rows missing; the next check
    // requires at least one kept row.
    EXPECT_EQ(rows, expectedRows);
    EXPECT_LT(rows.size(), vaz::param::kCount) << "some rows belong to the session";
    // Every PARAM in this document names a table row, so none may be left unread.
    EXPECT_TRUE(settings.unread.empty());
}

TEST(PresetReader, TheUserPresetFolderIsInTheFrameworksDocumentsFolder)
{
    // The expected folder is asked for anew on each call, because the config file is rewritten
    // between checks.
    const auto framework = [] {
        return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
            .getChildFile(vovuza::kUserPresetFolder)
            .getFullPathName()
            .toStdString();
    };
    ScopedTempHome home;
    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // With no user-dirs.dirs file, the folder must be Documents under the home directory.
    EXPECT_EQ(vovuza::userPresetFolder(), framework()) << "no user-dirs.dirs";
    EXPECT_EQ(vovuza::userPresetFolder(), folder.getFullPathName().toStdString() + "/Documents/" + vovuza::kUserPresetFolder);

    const auto config = folder.getChildFile(".config/user-dirs.dirs");
    config.getParentDirectory().createDirectory();
    // Forms of the documents entry: quoted with $HOME; after a comment and another entry, with
    // spaces around '=', single quotes and a trailing slash; naming a folder that is never
    // created; and an absolute path with a CRLF line end.
    const juce::String cases[] = {
        "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
        "# comment\n  XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR = '$HOME/Papers/'\n",
        "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n",
        "XDG_DOCUMENTS_DIR=\"" + folder.getFullPathName() + "/Papers\"\r\n",
    };
    folder.getChildFile("Papers").createDirectory();
    for (const auto& text : cases)
    {
        ASSERT_TRUE(config.replaceWithText(text));
        // Whatever the file says, including a folder that does not exist, the result must agree
        // with the framework's.
        EXPECT_EQ(vovuza::userPresetFolder(), framework()) << text;
    }
}

TEST(PresetReader, EveryFactoryPresetAnswersToItsFileStem)
{
    // The presets folder is found beside the file VOVUZA_README names; it must hold as many
    // .opreset files as there are built-in presets, and at least 16.
    const auto folder = juce::File(VOVUZA_README).getParentDirectory().getChildFile("resources/presets");
    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.opreset");
    const auto presets = vovuza::factoryPresetFiles();
    ASSERT_EQ(static_cast<std::size_t>(files.size()), presets.size());
    ASSERT_GE(presets.size(), 16u);
    for (const auto& file : files)
    {
        const auto stem = file.getFileNameWithoutExtension().toStdString();
        int matches = 0;
        for (const auto& preset : presets)
            matches += vovuza::presetNameKey(preset.name) == vovuza::presetNameKey(stem);
        EXPECT_EQ(matches, 1) << stem;
    }
    // Keys ignore letter case, '&' and the characters between words, but keep digits, so "Drums 2"
    // and "Drums 3" stay apart.
    EXPECT_EQ(vovuza::presetNameKey("Pads & Strings \xe2\x80\x93 Backdrop"), vovuza::presetNameKey("pads-strings-backdrop"));
    EXPECT_EQ(vovuza::presetNameKey("VOCAL \xe2\x80\x94 LEAD"), vovuza::presetNameKey("vocal lead"));
    EXPECT_EQ(vovuza::presetNameKey("\xc3\x89tude"), vovuza::presetNameKey("\xc3\xa9tude"));
    EXPECT_NE(vovuza::presetNameKey("Drums 2"), vovuza::presetNameKey("Drums 3"));
}

} // namespace
