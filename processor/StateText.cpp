/*
 * Reads a preset or state text into a TextElement tree and gives a reason when it refuses it.
 * readDocument first cuts the text at its first zero byte, drops a leading UTF-8 byte order mark,
 * and checks the size and the UTF-8 encoding before any parsing. DocumentReader then skips the
 * prolog and walks the text once with a single cursor. readElement recurses through readStartTag
 * and readReference. Depth, the total element count and the total attribute count are bounded by
 * StateTextLimits. The first fault found becomes the problem text, and readDocument returns it
 * with no root.
 */
#include "StateText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace vovuza {

// Lead bytes 0xc2 to 0xdf take one continuation byte, 0xe0 to 0xef take two, and 0xf0 to 0xf4 take
// three; 0x80 to 0xc1 and 0xf5 and above are refused outright. Because 0xc0 and 0xc1 are excluded,
// no overlong check is needed for two-byte sequences.
bool isValidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned lead = s[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        std::uint32_t code = 0;
        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; code = lead & 0x1f; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; code = lead & 0x0f; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; code = lead & 0x07; }
        else return false;

        // The bytes left after the lead number n - i - 1, which must be at least extra. For
        // example, a two-byte lead at i = n - 1 gives n - i = 1 <= 1, which is refused.
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        // For example, E0 80 80 decodes to 0, below 0x800, and is refused as overlong. F4 90 80 80
        // decodes to 0x110000 and is refused as out of range. ED A0 80 decodes to 0xd800, a
        // surrogate, and is also refused.
        const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
        if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// Expects a code point no greater than 0x10ffff, which readReference checks before calling. For
// example, 0xe9 becomes 0xc3 (0xc0 | 3) followed by 0xa9 (0x80 | 0x29).
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Returns the first attribute with that name. readStartTag refuses a name given twice in one
// element, so a read document has at most one match.
const std::string* TextElement::attribute(std::string_view name) const
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return &value;
    return nullptr;
}

namespace {

// Reads one document. Every step is bounded: the nesting by the limits (the
// tree is built by recursion), names and values by the text itself. The first
// fault found is the problem.
class DocumentReader
{
public:
    // The reader keeps a reference to limits, so the limits passed in must outlive it;
    // readDocument passes its own argument, which does.
    DocumentReader(std::string_view text, const StateTextLimits& l)
        : p(text.data()), end(text.data() + text.size()), limits(l) {}

    bool read(TextElement& root)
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

        // Only checked after the prolog, ignoring case, so "<!DOCTYPE" and "<!doctype" are both
        // refused.
        if (startsWithIgnoringCase("<!doctype"))
            return fail("it declares a document type, which a preset never does");
        if (p == end || *p != '<')
            return fail("it is not XML: no root element");
        // The root counts as depth 1. Any text after the root's end tag is never read.
        return readElement(root, 1);
    }

    const std::string& problem() const { return why; }

private:
    static bool isWhiteSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    // Keeps only the first reason given. Outer callers that fail as a result of an inner failure
    // therefore cannot overwrite the more specific message.
    bool fail(std::string reason)
    {
        if (why.empty())
            why = std::move(reason);
        return false;
    }

    bool malformed(const char* what) { return fail(std::string("it is not well-formed XML: ") + what); }

    // Reports whether any white space was passed; readStartTag uses this to require white space
    // before each attribute.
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

    // literal in lower case.
    bool startsWithIgnoringCase(const char* literal) const
    {
        const auto length = std::strlen(literal);
        if (static_cast<size_t>(end - p) < length)
            return false;
        for (size_t i = 0; i < length; ++i)
            if (lower(p[i]) != literal[i])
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
            return malformed("the text ends inside a comment, section or instruction");
        p = found + length;
        return true;
    }

    std::string_view readName()
    {
        const auto* start = p;
        while (p != end && isNameChar(*p))
            ++p;
        return { start, static_cast<size_t>(p - start) };
    }

    // At '<': the element, its attributes and, unless it closes itself, its
    // content up to its end tag. depth counts the root as 1.
    bool readElement(TextElement& element, int depth)
    {
        // A self-closing element returns before the depth check, since it opens no further level.
        // Recursion still stops at maxDepth + 1.
        bool selfClosed = false;
        if (! readStartTag(element, selfClosed))
            return false;
        if (selfClosed)
            return true;
        if (depth > limits.maxDepth)
            return fail("it nests elements deeper than " + std::to_string(limits.maxDepth) + " levels");

        for (;;)
        {
            if (p == end)
                return malformed("the text ends before the root element is closed");

            // A reference in content only decides holdsText; the decoded character is then
            // dropped. A successful readReference always appends at least one byte, so front() has
            // a character to read.
            if (*p == '&')
            {
                std::string character;
                if (! readReference(character)) return false;
                if (! isWhiteSpace(character.front()))
                    element.holdsText = true;
            }
            else if (*p != '<')
            {
                if (! isWhiteSpace(*p))
                    element.holdsText = true;
                ++p;
            }
            else if (startsWith("<!--"))
            {
                if (! skipSection("<!--", "-->")) return false;
            }
            else if (startsWith("<![CDATA["))
            {
                // content is the start of the CDATA body. After skipSection, p is past "]]>", so p
                // - 3 is where the body ends. For example, "<![CDATA[ ]]>" has a body of one space
                // and sets no text.
                const auto* content = p + 9;
                if (! skipSection("<![CDATA[", "]]>")) return false;
                if (std::any_of(content, p - 3, [](char c) { return ! isWhiteSpace(c); }))
                    element.holdsText = true;
            }
            else if (startsWith("</"))
            {
                p += 2;
                const auto name = readName();
                skipWhiteSpace();
                if (name.empty() || p == end || *p != '>')
                    return malformed("a broken end tag");
                // Tag names are compared exactly, so "<a></A>" is refused.
                if (name != element.tag)
                    return malformed("an element closed under another name");
                ++p;
                return true;
            }
            else if (startsWith("<!") || startsWith("<?"))
                return malformed("a declaration or processing instruction inside the root element");
            else if (! readElement(element.children.emplace_back(), depth + 1))
                return false;
        }
    }

    // At '<': the tag name, then name="value" pairs separated by white space.
    bool readStartTag(TextElement& element, bool& selfClosed)
    {
        ++p;
        const auto tag = readName();
        if (tag.empty())
            return malformed("a broken tag");
        // elements is a running total over the whole document, not a count for each parent.
        if (++elements > limits.maxElements)
            return fail("it has more than " + std::to_string(limits.maxElements) + " elements");
        element.tag.assign(tag);

        // The set holds views into the text itself; the text outlives this call.
        std::unordered_set<std::string_view> names;
        for (;;)
        {
            const bool separated = skipWhiteSpace();
            if (p == end)
                return malformed("the text ends inside a tag");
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
            const auto name = readName();
            if (! separated || name.empty())
                return malformed("a broken tag");
            // Like elements, attributes is counted across the whole document.
            if (++attributes > limits.maxAttributes)
                return fail("it has more than " + std::to_string(limits.maxAttributes) + " attributes");
            if (! names.insert(name).second)
                return malformed("an attribute named twice in one element");

            skipWhiteSpace();
            if (p == end || *p != '=')
                return malformed("an attribute without a value");
            ++p;
            skipWhiteSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return malformed("an attribute value without quotes");

            // Either quote character may open a value, and the value runs to the same character.
            // For example, 'say "hi"' keeps its double quotes.
            const char quote = *p++;
            std::string value;
            while (p != end && *p != quote)
            {
                if (*p == '&')
                {
                    if (! readReference(value)) return false;
                }
                else if (*p == '<')
                    return malformed("'<' in an attribute value");
                else
                    value += *p++;
            }
            if (p == end)
                return malformed("the text ends inside an attribute value");
            ++p;
            element.attributes.emplace_back(std::string(name), std::move(value));
        }
    }

    // At '&': one of the predefined entities (any case) or a reference to a
    // valid character, appended to out.
    bool readReference(std::string& out)
    {
        ++p;
        // Entities are matched ignoring case, so "&AMP;" reads as '&'. The trailing ';' is part of
        // each pattern.
        static const std::pair<const char*, char> entities[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
        };
        for (const auto& [entity, character] : entities)
            if (startsWithIgnoringCase(entity))
            {
                p += std::strlen(entity);
                out += character;
                return true;
            }

        if (p == end || *p != '#')
            return malformed("a reference to an unknown entity");
        ++p;
        const bool hex = p != end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        std::uint32_t code = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p)
        {
            const char c = *p;
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                            : hex && (lower(c) >= 'a' && lower(c) <= 'f') ? lower(c) - 'a' + 10
                            : -1;
            // The digit caps keep code below 16^6 or 10^7, far from overflowing 32 bits, before
            // the range check below. Leading zeros count toward the cap: "&#x0000041;" has seven
            // hex digits and is refused.
            if (digit < 0 || ++digits > (hex ? 6 : 7))
                return malformed("a broken character reference");
            code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        }
        if (p == end || digits == 0)
            return malformed("a broken character reference");
        ++p;
        // "&#0;" is refused along with surrogates and values above 0x10ffff, so appendUtf8 only
        // ever receives a valid scalar value.
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return malformed("a reference to no valid character");
        appendUtf8(out, code);
        return true;
    }

    // The cursor moves only forward; every helper checks it against end before reading.
    const char* p;
    const char* const end;
    const StateTextLimits& limits;
    int elements = 0;
    int attributes = 0;
    std::string why;
};

} // namespace

ReadDocument readDocument(std::string_view text, const StateTextLimits& limits)
{
    // Text ends at its first zero byte, as it does for the framework's strings.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    // The byte order mark is removed after the cut at the zero byte, so a text that starts with a
    // zero byte stays empty.
    if (text.size() >= 3 && text.substr(0, 3) == "\xef\xbb\xbf")
        text.remove_prefix(3);

    if (text.empty())
        return { std::nullopt, "it is empty" };
    // Texts longer than the largest int are refused before parsing.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return { std::nullopt, "it is too large" };
    if (! isValidUtf8(text))
        return { std::nullopt, "it is not UTF-8 text" };

    DocumentReader reader(text, limits);
    TextElement root;
    if (! reader.read(root))
        return { std::nullopt, reader.problem() };
    return { std::move(root), {} };
}

} // namespace vovuza
