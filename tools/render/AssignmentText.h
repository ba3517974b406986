#pragma once

#include <string>
#include <string_view>

// "ID=VALUE" as written after --set, read without the plug-in: the syntax is
// checked before anything is loaded, the value later by the parameter itself.

namespace render {

struct Assignment
{
    std::string id, value;   // both trimmed of spaces and tabs
};

// Reads text into assignment. Returns why the text is not an assignment, or an
// empty string when it is one.
std::string readAssignment(std::string_view text, Assignment& assignment);

} // namespace render
