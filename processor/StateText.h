#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reading the text of a saved state, a preset file or the settings file: the
// one reader of these documents, shared by the plug-in and the renderer (plain
// C++). It takes a strict, bounded subset of XML and is built for hostile
// bytes: any input either yields a tree or a one-line reason it was refused.

namespace vovuza {

// Whether the bytes are well-formed UTF-8: no overlong forms, surrogates or code
// points beyond U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 bytes of a code point.
void appendUtf8(std::string& out, std::uint32_t code);

// An element of a document: its tag, its attributes in document order with
// their values decoded (entities and character references replaced), and its
// child elements. Text between elements is not kept (the plug-in's documents
// carry none), only whether there is any beyond white space.
struct TextElement
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<TextElement> children;
    bool holdsText = false;   // character data (or CDATA) other than white space

    // The value of the attribute called name, if the element has one.
    const std::string* attribute(std::string_view name) const;
};

// What a document may contain. The plug-in writes 54 elements two levels deep;
// anything far beyond that is not one of its documents.
struct StateTextLimits
{
    int maxDepth = 32;
    int maxElements = 4096;
    int maxAttributes = 16384;
};

// A document read, or the reason it was not (a phrase such as "it is not UTF-8
// text", to follow a colon).
struct ReadDocument
{
    std::optional<TextElement> root;
    std::string problem;
};

// Reads UTF-8 text as a document. The text ends at its first zero byte and may
// start with a byte-order mark. Refused: text that is empty or not UTF-8, a
// document type declaration (its entities could expand without bound), nesting,
// elements or attributes beyond the limits, an attribute named twice on one
// element, references to anything but the five predefined entities and valid
// characters, '<' in an attribute value, processing instructions or
// declarations inside the root element, an element closed under another name,
// and text that ends before the root element is closed. What follows the root
// element is not read.
ReadDocument readDocument(std::string_view text, const StateTextLimits& limits = {});

} // namespace vovuza
