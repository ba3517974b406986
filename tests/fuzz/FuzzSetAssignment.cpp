// Feeds arbitrary bytes, as the text after --set, to the renderer's reading of
// "ID=VALUE" and of the value for every parameter.
#include "AssignmentText.h"
#include "FuzzRenderText.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    render::Assignment assignment;
    const auto problem = render::readAssignment(text, assignment);
    if (! problem.empty())
        return 0;
    fuzzing::require(text.find('=') != std::string_view::npos, "an assignment has an equals sign");
    fuzzing::require(! assignment.id.empty(), "an assignment names a parameter");
    fuzzing::readValueAsTheRendererDoes(assignment.id, assignment.value);
    for (const auto& facts : vaz::param::kFacts)
        fuzzing::readValueAsTheRendererDoes(facts.id, assignment.value);
    return 0;
}
