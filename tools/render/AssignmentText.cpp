/*
 * Parses one --set argument. The checks run in order: valid UTF-8, an '=', a non-empty ID of
 * letters, digits and _, then a non-empty value. The first failing check's message is returned.
 */
#include "AssignmentText.h"

#include "TextChecks.h"

namespace render {

std::string readAssignment(std::string_view text, Assignment& assignment)
{
    if (! isCleanUtf8(text))
        return "--set expects ID=VALUE in UTF-8 text without control characters";
    const auto quoted = "\"" + std::string(text) + "\"";
    // Splits at the first '=', so a value may contain '=': a=b=c gives ID a and value b=c.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        return "--set expects ID=VALUE, got " + quoted;
    const auto id = trimmed(text.substr(0, equals));
    const auto value = trimmed(text.substr(equals + 1));
    if (id.empty())
        return "--set expects ID=VALUE, got " + quoted + " (no ID)";
    if (! isIdText(id))
        return "--set expects ID=VALUE, got " + quoted + " (an ID holds only letters, digits and _)";
    if (value.empty())
        return "--set expects ID=VALUE, got " + quoted + " (no value)";
    assignment.id = std::string(id);
    assignment.value = std::string(value);
    return {};
}

} // namespace render
