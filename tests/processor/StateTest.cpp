// The host's state blob: layout, round trips, migration, and every kind of
// malformed blob (ignored with nothing changed) or malformed value (snapped).
#include "ProcessorHelpers.h"
#include "StateIo.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

using namespace testing_support;

// Takes the stored text out of a blob laid out as 4 magic bytes, a 4-byte length, the text, and
// one closing zero byte. It skips the 8-byte header and leaves out that last byte, hence size
// minus 9. Callers need a blob of at least 9 bytes.
juce::String textOf(const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8(static_cast<const char*>(blob.getData()) + 8, static_cast<int>(blob.getSize()) - 9);
}

// Reads a 32-bit field stored little-endian at the given byte offset. memcpy avoids an unaligned
// read, and swapIfBigEndian gives the host's value on either byte order. There is no bounds check,
// so offset + 4 must lie within the blob.
juce::uint32 word(const juce::MemoryBlock& blob, size_t offset)
{
    juce::uint32 w = 0;
    std::memcpy(&w, static_cast<const char*>(blob.getData()) + offset, 4);
    return juce::ByteOrder::swapIfBigEndian(w);
}

// The text of a fresh instance's state with one change made to it.
std::string freshStateWith(const std::function<void(juce::XmlElement&)>& edit)
{
    // A freshly built processor holds every default, so the edit works on a default state. Each
    // test case changes exactly one thing.
    VovuzaAudioProcessor p;
    auto xml = p.parameters.copyState().createXml();
    edit(*xml);
    // Single-line text matches what the processor writes, since the layout test expects no line
    // breaks. goodBut also relies on it to find its markers.
    return xml->toString(juce::XmlElement::TextFormat().singleLine()).toStdString();
}

// Returns the first child whose id attribute matches, or null. Callers dereference the result
// directly, so the ID must be present.
juce::XmlElement* paramNode(juce::XmlElement& root, const juce::String& id)
{
    return root.getChildByAttribute("id", id);
}

// Every parameter at a random position, repeatable by seed.
void setEveryParameterAtRandom(VovuzaAudioProcessor& p, unsigned seed)
{
    // A fixed seed makes a failing case repeatable. setValueNotifyingHost takes normalised values,
    // so each draw in [0, 1) lands somewhere across the parameter's whole range.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost(unit(rng));
}

// Checks the bytes the host stores. Then it checks that the version stamp appears in the written
// copy but is not added to the live tree.
TEST(State, BlobHasTheFrameworkLayoutAndAVersionStampOnTheCopyOnly)
{
    VovuzaAudioProcessor p;
    juce::MemoryBlock blob;
    p.getStateInformation(blob);

    // More than 9 bytes means there is text beyond the header and the closing zero. This also
    // keeps textOf's size minus 9 positive.
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(std::memcmp(blob.getData(), "VC2!", 4), 0);
    // The length field counts only the text. A 1000-byte blob carries 991 here: 1000 less the 8
    // header bytes and the closing zero.
    EXPECT_EQ(word(blob, 4), blob.getSize() - 9);
    EXPECT_EQ(static_cast<const char*>(blob.getData())[blob.getSize() - 1], 0);

    const auto text = textOf(blob);
    // The XML declaration and the root share one line, separated by a single space.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE "));
    EXPECT_FALSE(text.containsAnyOf("\r\n"));

    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("stateVersion"), 1);
    EXPECT_EQ(xml->getStringAttribute("expanded"), "0");
    EXPECT_EQ(xml->getDoubleAttribute("uiScale"), 1.0);
    // One child per parameter node. The key-switch test removes two of them and expects 51.
    EXPECT_EQ(xml->getNumChildElements(), 53);
    EXPECT_EQ(paramNode(*xml, "lf_freq")->getDoubleAttribute("value"), 100.0);

    // The stamp exists only in what getStateInformation wrote. A fresh instance that has never
    // loaded a state has no such property.
    EXPECT_FALSE(p.parameters.state.hasProperty("stateVersion"));
}

TEST(State, FreshStateLoadsIntoAFreshInstanceAsDefaults)
{
    // b's lf_gain is moved first, so the loop proves that loading a default blob resets it rather
    // than leaving it alone.
    VovuzaAudioProcessor a, b;
    juce::MemoryBlock blob;
    a.getStateInformation(blob);
    setPlain(b, "lf_gain", 5);
    load(b, blob);

    for (auto* parameter : b.getParameters())
        EXPECT_EQ(parameter->getValue(), parameter->getDefaultValue()) << parameter->getName(50);
    // Loading adds the version property to the live tree, unlike a fresh instance (see the layout
    // test).
    EXPECT_EQ(static_cast<int>(b.parameters.state["stateVersion"]), 1);
    EXPECT_FALSE(static_cast<bool>(b.parameters.state["expanded"]));
    EXPECT_EQ(static_cast<double>(b.parameters.state["uiScale"]), 1.0);
}

TEST(State, RoundTripKeepsEveryParameterAndRootPropertyAndLeavesNothingToUndo)
{
    VovuzaAudioProcessor a;
    // The root properties set below cover a bool, a double, an int and a non-ASCII string, so each
    // kind of var has to survive the text round trip.
    setEveryParameterAtRandom(a, 15);
    a.parameters.state.setProperty("expanded", true, nullptr);
    a.parameters.state.setProperty("uiScale", 1.5, nullptr);
    a.parameters.state.setProperty("scopeTab", 1, nullptr);
    a.parameters.state.setProperty("presetName", juce::String(juce::CharPointer_UTF8("Voz \xc3\xa1spera")), nullptr);

    juce::MemoryBlock blob;
    a.getStateInformation(blob);
    VovuzaAudioProcessor b;
    // b gets an undoable edit before loading. The checks at the end then show that loading clears
    // the history rather than adding to it.
    b.undoManager.beginNewTransaction();
    setPlain(b, "output", -3);
    // copyState writes pending parameter values into the tree through the undo manager. This is
    // what makes the edit undoable.
    b.parameters.copyState();
    ASSERT_TRUE(b.undoManager.canUndo());
    load(b, blob);

    for (int i = 0; i < a.getParameters().size(); ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(a.getParameters()[i])->getParameterID();
        // The relative tolerance scales with the value. At a plain value of 100 it allows about
        // 0.00101. The text check below catches any difference the display would show.
        EXPECT_NEAR(plain(b, id), plain(a, id), 1e-5f * (1 + std::abs(plain(a, id)))) << id;
        EXPECT_EQ(param(b, id).getCurrentValueAsText(), param(a, id).getCurrentValueAsText()) << id;
    }
    for (const auto* property : { "expanded", "uiScale", "scopeTab", "presetName" })
        EXPECT_EQ(b.parameters.state[property], a.parameters.state[property]) << property;

    // Parameters round what they are given; writing that back must not become an
    // undo step of its own.
    b.parameters.copyState();
    EXPECT_FALSE(b.undoManager.canUndo());
    EXPECT_FALSE(b.undoManager.canRedo());
}

// A state saved before the KEY switches existed has no nodes for them: it loads
// with both off, whatever they were, and every other value and root property as
// saved. A state that has them keeps them.
TEST(State, AStateSavedBeforeTheKeySwitchesLoadsWithBothOff)
{
    VovuzaAudioProcessor a;
    setEveryParameterAtRandom(a, 17);
    setPlain(a, "gate_key", 1);
    setPlain(a, "comp_key", 1);
    a.parameters.state.setProperty("uiScale", 1.25, nullptr);
    juce::MemoryBlock saved;
    a.getStateInformation(saved);

    // The saved blob is parsed with the framework's reader so the two key nodes can be cut out.
    // This builds the older layout from a current save.
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(xml, nullptr);
    xml->removeChildElement(paramNode(*xml, "gate_key"), true);
    xml->removeChildElement(paramNode(*xml, "comp_key"), true);
    ASSERT_EQ(xml->getNumChildElements(), 51);
    const auto before = xml->toString(juce::XmlElement::TextFormat().singleLine()).toStdString();

    // b starts with both keys off and then with both on. Either way, a blob without their nodes
    // must leave them off rather than keep b's value.
    for (const bool keysOnBefore : { false, true })
    {
        VovuzaAudioProcessor b;
        setPlain(b, "gate_key", keysOnBefore ? 1.0f : 0.0f);
        setPlain(b, "comp_key", keysOnBefore ? 1.0f : 0.0f);
        load(b, blobOf(before));
        EXPECT_EQ(plain(b, "gate_key"), 0.0f) << keysOnBefore;
        EXPECT_EQ(plain(b, "comp_key"), 0.0f) << keysOnBefore;
        for (int i = 0; i < 51; ++i)
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(a.getParameters()[i])->getParameterID();
            EXPECT_EQ(plain(b, id), plain(a, id)) << id;
        }
        EXPECT_EQ(b.parameters.state["uiScale"], a.parameters.state["uiScale"]);
        // Migrating an old state adds nothing to the undo history.
        EXPECT_FALSE(b.undoManager.canUndo());
    }

    // The unedited blob still holds the nodes with value 1, so the keys load on.
    VovuzaAudioProcessor c;
    load(c, saved);
    EXPECT_EQ(plain(c, "gate_key"), 1.0f);
    EXPECT_EQ(plain(c, "comp_key"), 1.0f);
}

// What is saved loads back as exactly itself: a second instance that loads a
// blob saves the same bytes, and holds the very values written in it. (The float
// conversions of the logarithmic ranges would otherwise move some values by a
// few units in the last place at every save and load.)
TEST(State, SavedStatesLoadBackExactlyAndSaveAgainUnchanged)
{
    // One seeded generator runs across all 60 settings, so each setting gets different values and
    // the run as a whole is repeatable.
    std::mt19937 rng(16);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int setting = 0; setting < 60; ++setting)
    {
        VovuzaAudioProcessor a;
        for (auto* parameter : a.getParameters())
            parameter->setValueNotifyingHost(unit(rng));
        juce::MemoryBlock saved;
        a.getStateInformation(saved);

        VovuzaAudioProcessor b;
        load(b, saved);
        juce::MemoryBlock again;
        b.getStateInformation(again);
        // The text must match byte for byte, so a value that drifted by one unit in the last place
        // on reload would fail here.
        ASSERT_EQ(textOf(again), textOf(saved)) << "setting " << setting;

        const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        for (const auto* node : xml->getChildWithTagNameIterator("PARAM"))
        {
            const auto id = node->getStringAttribute("id");
            // The comparison is exact: what the parameter holds must equal the written text read
            // back and narrowed to float.
            EXPECT_EQ(plain(b, id), static_cast<float>(node->getDoubleAttribute("value"))) << id;
        }
    }
}

// Each block builds a blob that differs from a normal save and still expects it to load.
TEST(State, AcceptedVariationsOfABlob)
{
    VovuzaAudioProcessor reference;
    juce::MemoryBlock saved;
    setPlain(reference, "drive", 30);
    reference.getStateInformation(saved);
    const std::string savedText = textOf(saved).toStdString();

    // The length field may claim more than is there: only the bytes present count.
    {
        auto blob = blobOf(savedText);
        // The field is written little-endian like the real one. It claims far more bytes than the
        // blob holds.
        const juce::uint32 huge = juce::ByteOrder::swapIfBigEndian(juce::uint32 { 0x7fffffff });
        std::memcpy(static_cast<char*>(blob.getData()) + 4, &huge, 4);
        VovuzaAudioProcessor p;
        load(p, blob);
        EXPECT_EQ(plain(p, "drive"), 30.0f);
    }
    // A lower-case root is the same state; the live tree keeps its own type.
    {
        VovuzaAudioProcessor p;
        load(p, blobOf(freshStateWith([](juce::XmlElement& x) {
            x.setTagName("state");
            paramNode(x, "drive")->setAttribute("value", 6.0);
        })));
        EXPECT_EQ(plain(p, "drive"), 6.0f);
        EXPECT_EQ(p.parameters.state.getType().toString(), "STATE");
        juce::MemoryBlock again;
        p.getStateInformation(again);
        EXPECT_TRUE(textOf(again).contains("<STATE "));
    }
    // Any other version is loaded as it is and stamped 1.
    {
        VovuzaAudioProcessor p;
        load(p, blobOf(freshStateWith([](juce::XmlElement& x) {
            x.setAttribute("stateVersion", 7);
            paramNode(x, "drive")->setAttribute("value", 3.0);
        })));
        EXPECT_EQ(plain(p, "drive"), 3.0f);
        EXPECT_EQ(static_cast<int>(p.parameters.state["stateVersion"]), 1);
    }
    // A parameter with two nodes takes the first parameter node, and the tree keeps
    // only that one: the framework would bind the last child with the ID, whatever
    // its type, and a value that was never snapped would reach the parameter.
    {
        VovuzaAudioProcessor p;
        load(p, blobOf(freshStateWith([](juce::XmlElement& x) {
            paramNode(x, "drive")->setAttribute("value", 5.0);
            // Ownership of the raw element passes to x through prependChildElement. The element is
            // placed ahead of every PARAM node, with value 30.
            auto* before = new juce::XmlElement("OTHER");
            before->setAttribute("id", "drive");
            before->setAttribute("value", "30");
            x.prependChildElement(before);
            auto* after = x.createNewChildElement("PARAM");
            after->setAttribute("id", "drive");
            // The trailing duplicate holds "nan". If it were the one bound, the parameter would
            // receive an unsnapped value.
            after->setAttribute("value", "nan");
        })));
        EXPECT_EQ(plain(p, "drive"), 5.0f);
        int nodes = 0;
        // copyState's children are the parameter nodes. Counting those whose id is "drive" shows
        // the duplicates were dropped from the tree.
        for (const auto& child : p.parameters.copyState())
            nodes += child["id"] == juce::var("drive") ? 1 : 0;
        EXPECT_EQ(nodes, 1);
    }
    // A parameter without a node keeps the value it had; a property the blob lacks
    // is absent afterwards.
    {
        VovuzaAudioProcessor p;
        setPlain(p, "hf_gain", -4);
        load(p, blobOf(freshStateWith([](juce::XmlElement& x) {
            // Loading replaces the root properties wholesale: uiScale is removed, not kept from
            // before. A parameter without a node, by contrast, keeps its value.
            x.removeChildElement(paramNode(x, "hf_gain"), true);
            x.removeAttribute("uiScale");
        })));
        EXPECT_EQ(plain(p, "hf_gain"), -4.0f);
        EXPECT_FALSE(p.parameters.state.hasProperty("uiScale"));
    }
}

// Values that are not legal for their parameter are snapped to one: NaN to the
// parameter's default, everything else into its range and onto a value it can take
// (the off-ranges' rules: below half the lowest frequency is OFF, below the lowest
// is the lowest).
TEST(State, MalformedValuesAreSnappedBeforeTheyReachAParameter)
{
    // Worked cases for the OFF rule. hpf's lowest is 20, so half is 10: 9 gives OFF (0), 15 gives
    // 20, and 500 clamps to 350. For lpf the lowest is 3000, so half is 1500: 1400 gives OFF and
    // 2000 gives 3000. Text that is not a number (lf_freq "abc", "") yields 30, not the default
    // 100 shown in the layout test, so it is not treated like NaN. tr_shape 1.4 rounds to the
    // choice 1. comp_mix reads the leading number of "  42.5xyz". The output case's long run of
    // zeros is cancelled by its exponent, giving 0.1.
    const struct { const char* id; const char* stored; float expected; } cases[] = {
        { "lf_gain", "nan", 0.0f },        { "lf_gain", "-NaN", 0.0f },     { "drive", "nan", 12.0f },
        { "lf_gain", "inf", 17.0f },       { "lf_gain", "-inf", -17.0f },   { "lf_gain", "1e30", 17.0f },
        { "lf_gain", "1e999", 17.0f },     { "lf_gain", "-1e999", -17.0f }, { "hpf", "-5", 0.0f },
        { "hpf", "9", 0.0f },              { "hpf", "15", 20.0f },          { "hpf", "500", 350.0f },
        { "lpf", "1400", 0.0f },           { "lpf", "2000", 3000.0f },      { "lpf", "inf", 12000.0f },
        { "lf_freq", "abc", 30.0f },       { "lf_freq", "", 30.0f },        { "comp_ratio", "1e-40", 1.0f },
        { "tr_shape", "7", 2.0f },         { "tr_shape", "1.4", 1.0f },     { "tr_shape", "-inf", 0.0f },
        { "gate_on", "0.7", 1.0f },        { "guard", "nan", 1.0f },        { "comp_mix", "  42.5xyz", 42.5f },
        // exponents far beyond any accumulator
        { "lf_gain", "1e9977777777777777777777777777777777777777777777777777779", 17.0f },
        { "lf_gain", "-1e9977777777777777777777777777777777777777777777777777779", -17.0f },
        { "drive", "1e-9977777777777777777777777777777777777777777777777777779", 0.0f },
        { "output", "0.00000000000000000000000000000000000000000000000000000000000000000000000000001e76", 0.1f },
    };
    for (const auto& c : cases)
    {
        VovuzaAudioProcessor p;
        load(p, blobOf(freshStateWith([&](juce::XmlElement& x) { paramNode(x, c.id)->setAttribute("value", c.stored); })));
        const float value = plain(p, c.id);
        // Relative tolerance, as in the round-trip test: about 0.00018 around lf_gain 17.
        const float tolerance = 1e-5f * (1.0f + std::abs(c.expected));
        EXPECT_NEAR(value, c.expected, tolerance) << c.id << " = \"" << c.stored << "\"";

        // The tree holds the snapped value too, so it is what gets saved again.
        juce::MemoryBlock again;
        // Saving again must write the snapped value, so the tree, and not only the parameter, was
        // corrected on load.
        p.getStateInformation(again);
        const auto xml = juce::parseXML(textOf(again));
        ASSERT_NE(xml, nullptr);
        EXPECT_NEAR(paramNode(*xml, c.id)->getDoubleAttribute("value"), c.expected, tolerance) << c.id;
        // The flush finds nothing new to write, which shows the tree already held the snapped
        // value when the load finished.
        p.parameters.copyState();
        EXPECT_FALSE(p.undoManager.canUndo()) << c.id << " = \"" << c.stored << "\"";
    }
}

// The editor sizes its window from "uiScale"; a number it cannot use is dropped
// and the editor falls back to 1.0. Finite values are the editor's to clamp.
TEST(State, AScaleThatIsNotANumberIsDropped)
{
    // Every non-finite spelling is dropped. The finite values are kept, including 3.0 and 0.5.
    const struct { const char* stored; bool kept; } cases[] = {
        { "nan", false }, { "inf", false }, { "-inf", false }, { "1e999", false }, { "3.0", true }, { "0.5", true },
    };
    for (const auto& c : cases)
    {
        VovuzaAudioProcessor p;
        load(p, blobOf(freshStateWith([&](juce::XmlElement& x) {
            x.setAttribute("uiScale", c.stored);
            paramNode(x, "drive")->setAttribute("value", 6.0);
        })));
        // The rest of the blob still loads: a bad uiScale drops only that property, not the whole
        // state.
        EXPECT_EQ(plain(p, "drive"), 6.0f) << c.stored;
        EXPECT_EQ(p.parameters.state.hasProperty("uiScale"), c.kept) << c.stored;
    }
}

// The view's properties come from the file as text; each is read as the number
// it spells, however long, and stored as the number the editor expects.
TEST(State, ViewPropertiesAreReadAsNumbersWhateverTheirLength)
{
    // The exponent is far too long to read into any integer or double. A reader that summed its
    // digits would overflow.
    const std::string huge = "1e9977777777777777777777777777777777777777777777777777779";
    // expanded is true for any nonzero number, including the huge one, and false for "0.0" and
    // "yes". scopeTab truncates 2.7 to 2, clamps -2147483648 to -1000000, and drops the huge
    // value. uiScale drops both the huge value and "abc".
    const struct { const char* name; std::string stored; juce::var expected; } cases[] = {
        { "expanded", "99999999999999999999", true },   { "expanded", "-2147483648", true },
        { "expanded", "0.0", false },                   { "expanded", "true", true },
        { "expanded", "yes", false },                   { "expanded", huge, true },
        { "scopeTab", "-2147483648", -1000000 },        { "scopeTab", huge, {} },
        { "scopeTab", "1", 1 },                         { "scopeTab", "2.7", 2 },
        { "uiScale", huge, {} },                        { "uiScale", "1.25", 1.25 },
        { "uiScale", "abc", {} },
    };
    for (const auto& c : cases)
    {
        VovuzaAudioProcessor p;
        load(p, blobOf(freshStateWith([&](juce::XmlElement& x) {
            x.setAttribute(c.name, juce::String(c.stored));
            paramNode(x, "drive")->setAttribute("value", 6.0);
        })));
        EXPECT_EQ(plain(p, "drive"), 6.0f) << c.name << " = " << c.stored;
        const auto& stored = p.parameters.state[c.name];
        // A dropped property must be absent, not stored empty. A kept one must be a number or
        // bool, not the text it came from.
        EXPECT_EQ(stored.isVoid(), c.expected.isVoid()) << c.name << " = " << c.stored;
        if (! c.expected.isVoid())
        {
            EXPECT_FALSE(stored.isString()) << c.name << " = " << c.stored;
            EXPECT_EQ(stored, c.expected) << c.name << " = " << c.stored;
        }
    }
}

// Reserves the full size first, so the long repetitions below are built without repeated growth. n
// must not be negative.
std::string repeat(const std::string& s, int n)
{
    std::string r;
    r.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// One rejected blob, paired with the name a failed expectation prints.
struct Malformed
{
    const char* name;
    juce::MemoryBlock blob;
};

std::vector<Malformed> malformedBlobs()
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    // The good text sets input to 9. If any case below were wrongly accepted, the processor's
    // state would change and the test would see it.
    const std::string good = freshStateWith([](juce::XmlElement& x) { paramNode(x, "input")->setAttribute("value", 9.0); });
    // blobOf's second argument replaces the usual magic.
    auto withMagic = [&](juce::uint32 magic) { return blobOf(good, magic); };
    // Overwrites only the little-endian length field at bytes 4 to 7, keeping the header's real
    // magic and the text intact.
    auto withLength = [&](juce::uint32 length) {
        auto b = blobOf(good);
        length = juce::ByteOrder::swapIfBigEndian(length);
        std::memcpy(static_cast<char*>(b.getData()) + 4, &length, 4);
        return b;
    };
    // Replaces the first occurrence only. It throws when the marker is missing, so a change in the
    // written format fails loudly instead of producing a blob identical to good.
    auto goodBut = [&](const std::string& from, const std::string& to) {
        auto text = good;
        const auto at = text.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("no " + from);
        return blobOf(text.replace(at, from.size(), to));
    };
    // Text appended after this prefix lands inside input's value attribute, just after the 9.
    const std::string input = "<PARAM id=\"input\" value=\"9";

    std::vector<Malformed> cases;
    cases.push_back({ "empty", {} });
    // The header alone, with no text at all.
    cases.push_back({ "eight bytes", juce::MemoryBlock(blobOf(good).getData(), 8) });
    cases.push_back({ "magic only", juce::MemoryBlock("VC2!", 4) });
    cases.push_back({ "wrong magic", withMagic(0x21334356) });
    cases.push_back({ "byte-swapped magic", withMagic(0x56433221) });
    cases.push_back({ "zero length", withLength(0) });
    // A length whose top bit is set, which becomes negative if read as a signed 32-bit field.
    cases.push_back({ "negative length", withLength(0x80000000) });
    cases.push_back({ "all-ones length", withLength(0xffffffff) });
    cases.push_back({ "truncated XML", blobOf(good.substr(0, good.size() / 2)) });
    // The length now ends ten bytes before the text does, cutting off the closing tags.
    cases.push_back({ "length cuts the XML", withLength(static_cast<juce::uint32>(good.size() - 10)) });
    cases.push_back({ "no root element", blobOf(header) });
    cases.push_back({ "text, not XML", blobOf("just some words") });
    cases.push_back({ "wrong root tag", goodBut("<STATE ", "<PRESET ") });
    cases.push_back({ "longer root tag", goodBut("<STATE ", "<STATES ") });
    cases.push_back({ "unclosed root", goodBut("</STATE>", "") });
    // The length-taking constructor keeps the zero byte, which a plain string literal would end
    // at.
    cases.push_back({ "zero byte early", goodBut("<STATE ", std::string("<STA\0TE ", 8)) });
    cases.push_back({ "invalid UTF-8", goodBut(input, input + "\xff") });
    cases.push_back({ "overlong UTF-8", goodBut(input, input + "\xc0\xaf") });
    cases.push_back({ "UTF-16 surrogate in UTF-8", goodBut(input, input + "\xed\xa0\x80") });
    cases.push_back({ "lone continuation byte", goodBut(input, input + "\x80") });
    cases.push_back({ "truncated sequence at the end", blobOf(good + "\xe2\x82") });
    cases.push_back({ "reference to no character", goodBut(input, input + "&#xD800;") });
    cases.push_back({ "reference to zero", goodBut(input, input + "&#0;") });
    cases.push_back({ "reference beyond Unicode", goodBut(input, input + "&#99999999999;") });
    cases.push_back({ "unknown entity", goodBut(input, input + "&boom;") });
    // Were any of these parsed, "input" would change.
    const std::string body = "><PARAM id=\"input\" value=\"9\"/></STATE>";
    // Each entity repeats the one before it ten times. d therefore expands to 10,000 characters
    // from a few hundred bytes of text.
    cases.push_back({ "entity expansion", blobOf(header + "<!DOCTYPE STATE [<!ENTITY a \"aaaaaaaaaa\">"
                                                 "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                                 "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                                 "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                                                 "<STATE presetName=\"&d;\"" + body) });
    cases.push_back({ "recursive entity", blobOf(header + "<!DOCTYPE STATE [<!ENTITY a \"&a;\">]><STATE x=\"&a;\"" + body) });
    cases.push_back({ "external DTD", blobOf(header + "<!DOCTYPE STATE SYSTEM \"/dev/zero\"><STATE x=\"&z;\"" + body) });
    cases.push_back({ "document type without entities", blobOf(header + "<!DOCTYPE STATE><STATE" + body) });
    // 200000 levels of nesting, which a recursive parser could follow far down its stack.
    cases.push_back({ "deeply nested", blobOf(header + "<STATE>" + repeat("<a>", 200000) + repeat("</a>", 200000) + "</STATE>") });
    // 32 levels inside the root: one more than the 31 that ParserGuardAcceptsWellFormedStates
    // accepts.
    cases.push_back({ "nested just beyond the limit", blobOf(header + "<STATE>" + repeat("<a>", 32) + repeat("</a>", 32) + "</STATE>") });
    // 20000 attributes on the root, all with empty values.
    cases.push_back({ "many attributes", blobOf(header + "<STATE " + [] {
                                                    std::string s;
                                                    for (int i = 0; i < 20000; ++i)
                                                        s += "a" + std::to_string(i) + "=\"\" ";
                                                    return s;
                                                }() + "/>") });
    cases.push_back({ "many elements", blobOf(header + "<STATE>" + repeat("<PARAM id=\"input\" value=\"3\"/>", 5000) + "</STATE>") });
    // "<!-->" opens a comment, and its "-->" must not also close it. Otherwise the first STATE
    // would be read as markup.
    cases.push_back({ "comment end overlapping its start", blobOf(header + "<!--><STATE/>--><STATE><?x?>text" + body.substr(1)) });
    cases.push_back({ "processing instruction inside the root", blobOf(header + "<STATE><?pi x?>text" + body.substr(1)) });
    cases.push_back({ "unquoted attribute", goodBut("value=\"9", "value=9") });
    cases.push_back({ "an attribute given twice", goodBut(input, "<PARAM id=\"input\" value=\"0\" value=\"9") });
    // An unquoted value followed by a quote. A parser that took the quote as the start of a value
    // would hide the nested elements inside it.
    cases.push_back({ "markup in a quote the parser would not see as one", blobOf(header + "<STATE x=y\"><a><a>\"/>") });
    return cases;
}

// The processor first gets a changed value, a compare slot other than 0, an undo step and a preset
// name. Each malformed blob is then checked against all four.
TEST(State, MalformedBlobsChangeNothing)
{
    VovuzaAudioProcessor p;
    setPlain(p, "drive", 20);
    p.selectCompare(1);
    p.undoManager.beginNewTransaction();
    setPlain(p, "lf_gain", 4);
    p.parameters.state.setProperty("presetName", "Before", nullptr);
    const auto before = stateText(p);
    const auto slotA = p.compareSlots()[0].toXmlString();
    ASSERT_TRUE(p.undoManager.canUndo());

    for (const auto& c : malformedBlobs())
    {
        // An empty case passes null with size 0, as a host might for an empty chunk.
        p.setStateInformation(c.blob.getSize() > 0 ? c.blob.getData() : nullptr, static_cast<int>(c.blob.getSize()));
        // Besides the state text, the undo history, the selected compare slot and slot 0's
        // contents must all survive each rejection.
        EXPECT_EQ(stateText(p), before) << c.name;
        EXPECT_TRUE(p.undoManager.canUndo()) << c.name;
        EXPECT_EQ(p.currentCompareSlot(), 1) << c.name;
        EXPECT_EQ(p.compareSlots()[0].toXmlString(), slotA) << c.name;
    }
}

// The guard in front of the parser must not turn away what the plug-in itself
// writes, nor ordinary XML around it.
TEST(State, ParserGuardAcceptsWellFormedStates)
{
    // The header here has no trailing space. Several cases below add their own line breaks or
    // leave the header out.
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const struct { const char* name; std::string text; } cases[] = {
        { "no declaration", "<STATE a=\"1\"/>" },
        { "comments and white space", header + "\r\n<!-- saved -->\n<STATE\ta = '1' >\n  <!-- x --><PARAM id=\"input\" value=\"1\"/>\n</STATE >" },
        { "predefined entities and references", "<STATE presetName=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x1F600;\"/>" },
        { "text and CDATA", "<STATE>text<![CDATA[<not markup>]]></STATE>" },
        { "byte-order mark", "\xef\xbb\xbf" + header + "<STATE/>" },
        { "trailing bytes after the root", "<STATE/>\x01 garbage" },
        { "non-ASCII text", "<STATE presetName=\"\xc3\xb1\xe2\x82\xac\xf0\x9f\x8e\xb8\"/>" },
        { "nested to the limit", "<STATE>" + repeat("<a>", 31) + repeat("</a>", 31) + "</STATE>" },
    };
    for (const auto& c : cases)
    {
        // Calls the parser directly on raw text, without the 8-byte blob header, so only the guard
        // and the parser are under test.
        const auto xml = vovuza::parseStateText(c.text.data(), c.text.size());
        ASSERT_NE(xml, nullptr) << c.name;
        EXPECT_TRUE(xml->hasTagName("STATE")) << c.name;
    }
    // The entity and the hex character reference must be decoded into the characters they name.
    // The expected value is built from the same characters as UTF-8 bytes.
    const std::string named = "<STATE presetName=\"&lt;&#x1F600;\"/>";
    EXPECT_EQ(vovuza::parseStateText(named.data(), named.size())->getStringAttribute("presetName"),
              juce::String(juce::CharPointer_UTF8("<\xf0\x9f\x98\x80")));
}

} // namespace
