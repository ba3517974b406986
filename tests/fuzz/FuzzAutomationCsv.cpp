// Feeds arbitrary bytes, as an --automate file, to the renderer's reader of its
// rows and of each row's value.
#include "AutomationCsv.h"
#include "FuzzRenderText.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = render::readAutomationCsv(text);
    if (read.errorLine != 0)
    {
        fuzzing::require(! read.error.empty(), "a refused file says why");
        return 0;
    }
    int lastLine = 0;
    for (const auto& row : read.rows)
    {
        fuzzing::require(std::isfinite(row.seconds) && row.seconds >= 0.0, "a change's time is finite and not negative");
        fuzzing::require(row.line > lastLine, "rows come in file order, one a line");
        lastLine = row.line;
        fuzzing::readValueAsTheRendererDoes(row.id, row.value);
    }
    return 0;
}
