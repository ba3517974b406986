// The plug-in's state saved and restored through the VST3 interface, as a DAW
// saves a project and reopens it in a new instance.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Bundle path from the build definition.
const juce::File kBundle { VOVUZA_BUNDLE };

std::unique_ptr<juce::AudioPluginInstance> newInstance()
{
    juce::PluginDescription description;
    juce::String error;
    // Each instance is loaded and prepared at 48 kHz with 512-sample stereo blocks; on failure the
    // expectation records the error and a null pointer is returned.
    auto plugin = probe::loadPlugin(kBundle, 48000, 512, description, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
        EXPECT_TRUE(probe::prepareLayout(*plugin, 2, 48000, 512));
    return plugin;
}

void processOneBlock(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(2, 512);
    // A cleared buffer feeds silence; one block is enough to let the plug-in take in parameter
    // changes.
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
}

// The host keeps the component's state (the plug-in's own blob, followed by the
// framework's private data) base64-encoded inside its own XML.
juce::MemoryBlock componentState(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    // An unparsable host state or a missing IComponent node yields an empty block, which
    // pluginTree then rejects by size.
    if (auto outer = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize())))
        if (auto* node = outer->getChildByName("IComponent"))
            component.fromBase64Encoding(node->getAllSubText());
    return component;
}

juce::MemoryBlock withComponentState(const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto outer = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    // Only the IComponent node's text is replaced; the rest of the host's XML is kept as it was.
    auto* node = outer->getChildByName("IComponent");
    node->deleteAllChildElements();
    node->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*outer, result);
    return result;
}

// The plug-in's state tree inside a component state: magic, length, XML.
std::unique_ptr<juce::XmlElement> pluginTree(const juce::MemoryBlock& component)
{
    // Four magic bytes plus a four-byte length plus at least one byte of XML make 9 the minimum
    // size.
    if (component.getSize() < 9 || std::memcmp(component.getData(), "VC2!", 4) != 0)
        return nullptr;
    juce::uint32 length = 0;
    std::memcpy(&length, static_cast<const char*>(component.getData()) + 4, 4);
    // The length is stored little-endian and converted on big-endian machines.
    length = juce::ByteOrder::swapIfBigEndian(length);
    // A length running past the end of the block is refused rather than read beyond it.
    if (length + 8 > component.getSize())
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(static_cast<const char*>(component.getData()) + 8, static_cast<int>(length)));
}

juce::MemoryBlock blobOf(const juce::XmlElement& tree)
{
    juce::MemoryBlock blob;
    // copyXmlToBinary writes the same magic-and-length header that pluginTree reads, so the result
    // can stand in for a component state.
    juce::AudioProcessor::copyXmlToBinary(tree, blob);
    return blob;
}

juce::MemoryBlock hostSave(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    return state;
}

void hostLoad(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

TEST(HostState, ProjectSavedAndReopenedInANewInstanceIsIdentical)
{
    auto a = newInstance();
    ASSERT_NE(a, nullptr);
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* parameter : a->getParameters())
    {
        // Switches and choices take one of their steps, as a host's control would.
        const int steps = parameter->getNumSteps();
        const float v = unit(rng);
        // Parameters with at most 16 steps are snapped to a step; for example, with 3 steps v =
        // 0.3 gives round(0.6)/2 = 0.5, and with 2 steps v = 0.7 gives 1.
        parameter->setValueNotifyingHost(steps <= 16 ? std::round(v * float(steps - 1)) / float(steps - 1) : v);
    }
    // A block is processed so the changes have reached the plug-in before saving.
    processOneBlock(*a);

    // The view properties are the editor's; set them as an editor would have left
    // them, through the plug-in's own state.
    auto saved = hostSave(*a);
    auto tree = pluginTree(componentState(saved));
    ASSERT_NE(tree, nullptr);
    tree->setAttribute("expanded", 1);
    tree->setAttribute("uiScale", 1.25);
    tree->setAttribute("scopeTab", 2);
    tree->setAttribute("presetName", juce::CharPointer_UTF8("Caja \xc3\xb1 2"));
    // The edited tree is loaded back into the same instance, so the project saved next carries
    // both the random parameters and these view properties.
    hostLoad(*a, withComponentState(saved, blobOf(*tree)));

    const auto project = hostSave(*a);
    const auto savedTree = pluginTree(componentState(project));
    ASSERT_NE(savedTree, nullptr);
    EXPECT_EQ(savedTree->getIntAttribute("stateVersion"), 1);

    auto b = newInstance();
    ASSERT_NE(b, nullptr);
    hostLoad(*b, project);
    processOneBlock(*b);

    const auto& pa = a->getParameters();
    const auto& pb = b->getParameters();
    // Both instances must expose the same 53 parameters for the index-by-index comparison to pair
    // them correctly.
    ASSERT_EQ(pb.size(), 53);
    for (int i = 0; i < pa.size(); ++i)
    {
        EXPECT_NEAR(pb[i]->getValue(), pa[i]->getValue(), 1e-6f) << pa[i]->getName(50);
        // Comparing the displayed text as well catches a restored value that rounds to a different
        // step or choice.
        EXPECT_EQ(pb[i]->getCurrentValueAsText(), pa[i]->getCurrentValueAsText()) << pa[i]->getName(50);
    }

    const auto reopened = pluginTree(componentState(hostSave(*b)));
    ASSERT_NE(reopened, nullptr);
    // Properties are compared as strings, so any attribute missing on one side also fails.
    for (const auto* property : { "expanded", "uiScale", "scopeTab", "presetName", "stateVersion" })
        EXPECT_EQ(reopened->getStringAttribute(property), savedTree->getStringAttribute(property)) << property;
    EXPECT_EQ(reopened->getStringAttribute("presetName"), juce::String(juce::CharPointer_UTF8("Caja \xc3\xb1 2")));
    EXPECT_EQ(reopened->getDoubleAttribute("uiScale"), 1.25);
    // Every saved PARAM node must reappear with the same id, to a relative tolerance of 1e-5·(1 +
    // |value|).
    for (auto* node : savedTree->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = node->getStringAttribute("id");
        auto* other = reopened->getChildByAttribute("id", id);
        ASSERT_NE(other, nullptr) << id;
        EXPECT_NEAR(other->getDoubleAttribute("value"), node->getDoubleAttribute("value"),
                    1e-5 * (1 + std::abs(node->getDoubleAttribute("value")))) << id;
    }
}

TEST(HostState, AMalformedProjectStateChangesNothing)
{
    auto plugin = newInstance();
    ASSERT_NE(plugin, nullptr);
    // A non-default value on the first parameter makes a reset by a bad load visible.
    plugin->getParameters()[0]->setValueNotifyingHost(0.75f);
    processOneBlock(*plugin);
    const auto before = hostSave(*plugin);
    const auto tree = pluginTree(componentState(before));
    ASSERT_NE(tree, nullptr);

    auto wrongRoot = *tree;
    wrongRoot.setTagName("PRESET");
    juce::MemoryBlock truncated(componentState(before).getData(), 40);
    // Three bad states: a tree whose root tag is wrong, the first 40 bytes of a valid state, and
    // the magic with a zero length and one trailing byte.
    for (const auto& component : { blobOf(wrongRoot), truncated, juce::MemoryBlock("VC2!\0\0\0\0\0", 9) })
    {
        hostLoad(*plugin, withComponentState(before, component));
        processOneBlock(*plugin);
        // After each bad load, the first parameter and the whole saved tree must be as before.
        EXPECT_NEAR(plugin->getParameters()[0]->getValue(), 0.75f, 1e-6f);
        const auto after = pluginTree(componentState(hostSave(*plugin)));
        ASSERT_NE(after, nullptr);
        EXPECT_TRUE(after->isEquivalentTo(tree.get(), false));
    }
}

} // namespace
