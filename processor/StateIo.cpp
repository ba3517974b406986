#include "StateIo.h"

#include "NumberText.h"
#include "vaz/StripSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_set>

namespace vovuza {
namespace {

const juce::Identifier kParamNode { "PARAM" };
const juce::Identifier kParamId { "id" };
const juce::Identifier kParamValue { "value" };

bool isValidUtf8(const unsigned char* s, size_t n)
{
    for (size_t i = 0; i < n;)
    {
        const unsigned lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 code = 0;
        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; code = lead & 0x1f; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; code = lead & 0x0f; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; code = lead & 0x07; }
        else return false;

        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
        if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// Walks a document the way the framework's XML parser does, but accepts only a
// strict subset of what that parser takes, so that every accepted document parses
// within bounds. Refused: nesting beyond the limit (the parser recurses per
// level), too many element or attribute names (it pools every name for good), a
// DTD (it expands entities without limit and may read external files), a
// processing instruction inside the root (it loops forever on one followed by
// text), references to anything but real characters, and an attribute named twice
// on one element (the tree would hold two values under one name).
class StateTextScanner
{
public:
    StateTextScanner(const char* text, size_t size, const StateTextLimits& l)
        : p(text), end(text + size), limits(l) {}

    bool acceptable()
    {
        // Before the root: white space, processing instructions (the XML
        // declaration) and comments.
        for (;;)
        {
            skipWhiteSpace();
            if (startsWith("<?"))
            {
                if (! skipSection("<?", "?>")) return false;
            }
            else if (startsWith("<!--"))
            {
                if (! skipSection("<!--", "-->")) return false;
            }
            else
                break;
        }

        bool selfClosed = false;
        if (! startsWith("<") || ! readStartTag(selfClosed))
            return false;
        if (selfClosed)
            return true;

        // The parser stops reading once the root element is closed.
        for (int depth = 1; depth > 0;)
        {
            if (p == end)
                return false;

            if (*p == '&')
            {
                if (! readReference()) return false;
            }
            else if (*p != '<')
                ++p;
            else if (startsWith("<!--"))
            {
                if (! skipSection("<!--", "-->")) return false;
            }
            else if (startsWith("<![CDATA["))
            {
                if (! skipSection("<![CDATA[", "]]>")) return false;
            }
            else if (startsWith("</"))
            {
                p += 2;
                if (! readName()) return false;
                skipWhiteSpace();
                if (p == end || *p != '>') return false;
                ++p;
                --depth;
            }
            else if (startsWith("<!") || startsWith("<?"))
                return false;
            else
            {
                if (! readStartTag(selfClosed)) return false;
                if (! selfClosed && ++depth > limits.maxDepth) return false;
            }
        }
        return true;
    }

private:
    static bool isWhiteSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool skipWhiteSpace()
    {
        const auto* start = p;
        while (p != end && isWhiteSpace(*p))
            ++p;
        return p != start;
    }

    bool startsWith(const char* literal) const
    {
        const auto length = std::strlen(literal);
        return static_cast<size_t>(end - p) >= length && std::memcmp(p, literal, length) == 0;
    }

    bool startsWithIgnoringCase(const char* literal) const
    {
        const auto length = std::strlen(literal);
        if (static_cast<size_t>(end - p) < length)
            return false;
        for (size_t i = 0; i < length; ++i)
            if (juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(p[i])) != static_cast<juce::juce_wchar>(literal[i]))
                return false;
        return true;
    }

    // At opener: past the terminator that follows it ("<!-->" is not a comment).
    bool skipSection(const char* opener, const char* terminator)
    {
        p += std::strlen(opener);
        const auto length = std::strlen(terminator);
        const auto* found = std::search(p, end, terminator, terminator + length);
        if (found == end)
            return false;
        p = found + length;
        return true;
    }

    bool readName()
    {
        const auto* start = p;
        while (p != end && isNameChar(*p))
            ++p;
        return p != start;
    }

    // At '<': the tag name, then name="value" pairs separated by white space.
    bool readStartTag(bool& selfClosed)
    {
        ++p;
        if (! readName() || ++elements > limits.maxElements)
            return false;

        attributeNames.clear();
        for (;;)
        {
            const bool separated = skipWhiteSpace();
            if (p == end)
                return false;
            if (*p == '>')
            {
                ++p;
                selfClosed = false;
                return true;
            }
            if (startsWith("/>"))
            {
                p += 2;
                selfClosed = true;
                return true;
            }
            const auto* nameStart = p;
            if (! separated || ! readName() || ++attributes > limits.maxAttributes
                || ! attributeNames.emplace(nameStart, static_cast<size_t>(p - nameStart)).second)
                return false;

            skipWhiteSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipWhiteSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return false;

            const char quote = *p++;
            while (p != end && *p != quote)
            {
                if (*p == '&')
                {
                    if (! readReference()) return false;
                }
                else
                    ++p;
            }
            if (p == end)
                return false;
            ++p;
        }
    }

    // At '&': one of the predefined entities or a reference to a valid character.
    bool readReference()
    {
        ++p;
        for (const char* entity : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWithIgnoringCase(entity))
            {
                p += std::strlen(entity);
                return true;
            }

        if (p == end || *p != '#')
            return false;
        ++p;
        const bool hex = p != end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        juce::uint32 code = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(*p))
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0 || ++digits > (hex ? 6 : 7))
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<juce::uint32>(digit);
        }
        if (p == end || digits == 0)
            return false;
        ++p;
        return code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    const char* p;
    const char* const end;
    const StateTextLimits& limits;
    int elements = 0;
    int attributes = 0;
    std::unordered_set<std::string_view> attributeNames;
};

// Hosts save and load from threads of their own. The live tree, its undo history
// and everything the message thread does with them (the parameter tree's timer,
// undo and redo, A/B, presets, the editor) take no lock, so code off that thread
// touches them only while the message thread is held: fn runs under a
// MessageManagerLock, or at once where that thread holds itself (taking the lock
// there would leave the framework's entry mutex locked).
template <typename Fn>
void withMessageThreadHeld(Fn&& fn)
{
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        fn();
        return;
    }
    const juce::MessageManagerLock messageThread;
    fn();
}

} // namespace

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes)
{
    std::error_code error;
    const std::filesystem::path path(file.getFullPathName().toStdString());
    if (! std::filesystem::is_regular_file(path, error)
        || std::filesystem::file_size(path, error) > static_cast<std::uintmax_t>(maxBytes) || error)
        return std::nullopt;

    juce::FileInputStream in(file);
    if (! in.openedOk())
        return std::nullopt;

    // Bounded even if the file grew since it was measured.
    juce::MemoryOutputStream bytes;
    bytes.writeFromInputStream(in, maxBytes + 1);
    if (static_cast<juce::int64>(bytes.getDataSize()) > maxBytes)
        return std::nullopt;
    return bytes.getMemoryBlock();
}

std::unique_ptr<juce::XmlElement> parseStateText(const char* utf8, size_t numBytes, const StateTextLimits& limits)
{
    if (utf8 == nullptr)
        return {};

    // Text ends at its first zero byte, as it does for the framework's strings.
    size_t length = 0;
    while (length < numBytes && utf8[length] != 0)
        ++length;

    if (length >= 3 && std::memcmp(utf8, "\xef\xbb\xbf", 3) == 0)
    {
        utf8 += 3;
        length -= 3;
    }

    if (length == 0 || length > static_cast<size_t>(std::numeric_limits<int>::max())
        || ! isValidUtf8(reinterpret_cast<const unsigned char*>(utf8), length)
        || ! StateTextScanner(utf8, length, limits).acceptable())
        return {};

    return juce::parseXML(juce::String::fromUTF8(utf8, static_cast<int>(length)));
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
    const auto xml = parseStateText(utf8, numBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(type.toString()))
        return {};

    const auto loaded = juce::ValueTree::fromXml(*xml);
    if (! loaded.isValid())
        return {};

    // A root spelled in another case is still this plug-in's state; it is kept
    // under the live tree's own type.
    juce::ValueTree state(type);
    state.copyPropertiesAndChildrenFrom(loaded, nullptr);
    return migrateState(state);
}

namespace {

// Installing a plain value x makes the parameter hold convertFrom0to1 of
// convertTo0to1(x), and the parameter tree then reads its value back through
// the same two conversions again and writes that into the tree. In floats the
// logarithmic ranges do not return every x exactly, so a value saved and loaded
// could come back a few units in the last place away, and move again at each
// later save and load. The value returned here comes back as itself: x when it
// does, otherwise what x settles on (within two or three rounds).
float settled(const juce::RangedAudioParameter& parameter, float x)
{
    const auto roundTrip = [&](float v) { return parameter.convertFrom0to1(parameter.convertTo0to1(v)); };
    for (int round = 0; round < 8; ++round)
    {
        const float back = roundTrip(roundTrip(x));
        if (juce::exactlyEqual(back, x))
            break;
        x = back;
    }
    return x;
}

} // namespace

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
    // Text that does not start with a number reads as 0, as it always has.
    const double stored = numberIn(storedValue).value_or(0.0);
    if (std::isnan(stored))
        return settled(parameter, parameter.convertFrom0to1(parameter.getDefaultValue()));

    const auto& range = parameter.getNormalisableRange();
    const double clamped = std::clamp(stored, static_cast<double>(range.start), static_cast<double>(range.end));
    return settled(parameter, range.snapToLegalValue(static_cast<float>(clamped)));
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
