#include "StateIo.h"

#include "MessageThread.h"
#include "NumberText.h"
#include "ParameterRange.h"
#include "PresetFile.h"
#include "vaz/StripSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

namespace vovuza {
namespace {

const juce::Identifier kParamNode { "PARAM" };
const juce::Identifier kParamId { "id" };
const juce::Identifier kParamValue { "value" };

juce::String juceText(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

std::unique_ptr<juce::XmlElement> xmlOf(const TextElement& element)
{
    auto xml = std::make_unique<juce::XmlElement>(juceText(element.tag));
    for (const auto& [name, value] : element.attributes)
        xml->setAttribute(juceText(name), juceText(value));
    if (element.holdsText)
        xml->addChildElement(juce::XmlElement::createTextElement("text"));
    for (const auto& child : element.children)
        xml->addChildElement(xmlOf(child).release());
    return xml;
}

} // namespace

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes)
{
    const auto read = readRegularFile(file.getFullPathName().toStdString(), static_cast<std::uintmax_t>(maxBytes));
    if (! read.bytes)
        return std::nullopt;
    return juce::MemoryBlock(read.bytes->data(), read.bytes->size());
}

std::unique_ptr<juce::XmlElement> parseStateText(const char* utf8, size_t numBytes, const StateTextLimits& limits)
{
    if (utf8 == nullptr)
        return {};
    const auto document = readDocument({ utf8, numBytes }, limits);
    if (! document.root)
        return {};
    return xmlOf(*document.root);
}

juce::ValueTree treeOf(const TextElement& element)
{
    juce::ValueTree tree { juce::Identifier(juceText(element.tag)) };
    for (const auto& [name, value] : element.attributes)
    {
        auto property = juceText(name);
        juce::var stored = juceText(value);
        if (property.startsWith("base64:"))
        {
            juce::MemoryBlock bytes;
            if (bytes.fromBase64Encoding(stored.toString()))
            {
                property = property.substring(7);
                stored = bytes;
            }
        }
        // The framework keeps the first of two properties of one name.
        if (! tree.hasProperty(property))
            tree.setProperty(property, stored, nullptr);
    }
    for (const auto& child : element.children)
        tree.appendChild(treeOf(child), nullptr);
    return tree;
}

juce::ValueTree migrateState(juce::ValueTree state)
{
    // A tree without a node for a parameter added after the first release was
    // saved before that parameter existed: the parameter takes its default, where
    // installing would keep its current value.
    for (auto row = vaz::param::kFirstReleaseCount; row < vaz::param::kCount; ++row)
    {
        const auto& facts = vaz::param::kFacts[row];
        const auto id = juce::String::fromUTF8(facts.id.data(), static_cast<int>(facts.id.size()));
        if (! state.getChildWithProperty(kParamId, id).hasType(kParamNode))
            state.appendChild(juce::ValueTree(kParamNode, { { kParamId, id }, { kParamValue, facts.defaultValue } }),
                              nullptr);
    }
    state.setProperty(props::stateVersion, kStateVersion, nullptr);
    return state;
}

juce::ValueTree readStateText(const char* utf8, size_t numBytes, const juce::Identifier& type)
{
    if (utf8 == nullptr)
        return {};
    const auto document = readDocument({ utf8, numBytes });
    if (! document.root || ! juceText(document.root->tag).equalsIgnoreCase(type.toString()))
        return {};

    // A root spelled in another case is still this plug-in's state; it is kept
    // under the live tree's own type.
    juce::ValueTree state(type);
    state.copyPropertiesAndChildrenFrom(treeOf(*document.root), nullptr);
    return migrateState(state);
}

std::optional<double> numberIn(const juce::var& stored)
{
    if (stored.isString())
        return parseLeadingNumber(stored.toString().toStdString());
    if (stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool())
        return static_cast<double>(stored);
    return std::nullopt;
}

namespace {

// The view's root properties, as the editor reads them: text from a file turned
// into the number it spells once, here, so that no later conversion of the
// framework's meets it.
void normaliseViewProperties(juce::ValueTree& state)
{
    const auto finite = [&state](const juce::Identifier& name) -> std::optional<double> {
        if (! state.hasProperty(name))
            return std::nullopt;
        const auto number = numberIn(state[name]);
        if (number && std::isfinite(*number))
            return number;
        state.removeProperty(name, nullptr);
        return std::nullopt;
    };
    if (state.hasProperty(props::expanded))
    {
        const auto& stored = state[props::expanded];
        const auto number = numberIn(stored);
        const bool on = number ? std::abs(*number) > 0.0   // NaN compares false
                               : stored.toString().trim().equalsIgnoreCase("true");
        state.setProperty(props::expanded, on, nullptr);
    }
    if (const auto scale = finite(props::uiScale))
        state.setProperty(props::uiScale, *scale, nullptr);
    if (const auto tab = finite(props::scopeTab))
        state.setProperty(props::scopeTab, static_cast<int>(std::clamp(*tab, -1.0e6, 1.0e6)), nullptr);
}

} // namespace

float legalPlainValue(const juce::RangedAudioParameter& parameter, const juce::var& storedValue)
{
    const auto row = vaz::param::indexOf(parameter.getParameterID().toStdString());
    if (row == vaz::param::kCount)
        return parameter.convertFrom0to1(parameter.getValue());   // not one of the strip's: left as it is

    // Text that does not start with a number reads as 0, as it always has.
    return range::legalPlain(vaz::param::kFacts[row], numberIn(storedValue).value_or(0.0));
}

void settleParameterValues(juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto node : state)
        if (node.hasType(kParamNode) && node.hasProperty(kParamValue))
            if (const auto* parameter = parameters.getParameter(node[kParamId].toString()))
                node.setProperty(kParamValue, legalPlainValue(*parameter, node[kParamValue]), nullptr);
}

void prepareLoadedState(juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    normaliseViewProperties(state);

    std::set<juce::String> present;
    for (int i = 0; i < state.getNumChildren();)
    {
        auto node = state.getChild(i);
        const auto* parameter = parameters.getParameter(node[kParamId].toString());
        if (parameter == nullptr)
        {
            ++i;
            continue;
        }
        // The parameter tree binds any child carrying a parameter's ID, whatever its
        // type, the last one winning; only the first parameter node may stay.
        if (! node.hasType(kParamNode) || ! present.insert(parameter->getParameterID()).second)
        {
            state.removeChild(i, nullptr);
            continue;
        }
        if (node.hasProperty(kParamValue))
            node.setProperty(kParamValue, legalPlainValue(*parameter, node[kParamValue]), nullptr);
        ++i;
    }

    for (auto* p : parameters.processor.getParameters())
    {
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*>(p);
        if (parameter != nullptr && present.count(parameter->getParameterID()) == 0)
            state.appendChild(juce::ValueTree(kParamNode, { { kParamId, parameter->getParameterID() },
                                                            { kParamValue, parameter->convertFrom0to1(parameter->getValue()) } }),
                              nullptr);
    }
}

void commitPendingValues(juce::AudioProcessorValueTreeState& parameters)
{
    parameters.copyState();
}

void installState(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& state)
{
    parameters.replaceState(state);
    commitPendingValues(parameters);
    if (parameters.undoManager != nullptr)
        parameters.undoManager->clearUndoHistory();
}

void saveStateBlob(juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination)
{
    // Taking the copy writes pending values into the live tree through the undo
    // manager.
    juce::ValueTree copy;
    withMessageThreadHeld([&] { copy = parameters.copyState(); });
    copy.setProperty(props::stateVersion, kStateVersion, nullptr);
    settleParameterValues(copy, parameters);
    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, destination);
}

bool loadStateBlob(juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const char*>(data);
    juce::uint32 magic = 0, length = 0;
    std::memcpy(&magic, bytes, sizeof(magic));
    std::memcpy(&length, bytes + 4, sizeof(length));
    if (juce::ByteOrder::swapIfBigEndian(magic) != kStateBlobMagic)
        return false;

    // The length is read as a signed number, as the framework reads it.
    const auto declared = static_cast<juce::int32>(juce::ByteOrder::swapIfBigEndian(length));
    if (declared <= 0)
        return false;

    auto state = readStateText(bytes + 8, static_cast<size_t>(std::min(sizeInBytes - 8, declared)), kStateType);
    if (! state.isValid())
        return false;

    // Parsed on the caller's thread, installed with the message thread held.
    withMessageThreadHeld([&] {
        prepareLoadedState(state, parameters);
        installState(parameters, state);
    });
    return true;
}

} // namespace vovuza
