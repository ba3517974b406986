// Feeds arbitrary bytes to the host-state reader (setStateInformation).
#include "FuzzFixture.h"
#include "StateIo.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzzing::require;
    auto& fixture = fuzzing::freshFixture();
    auto& p = fixture.processor;

    // loadStateBlob takes an int length, so inputs longer than INT_MAX are cut to their first
    // INT_MAX bytes rather than wrapping to a negative size.
    const int n = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (! vovuza::loadStateBlob(p.parameters, data, n))
    {
        // A rejected blob must leave the fixture exactly as freshFixture made it.
        fixture.requireUnchanged();
        return 0;
    }

    fixture.requireLegalParameters();
    p.parameters.copyState();
    require(! p.undoManager.canUndo(), "a loaded state leaves nothing to undo");
    for (const auto* name : { "expanded", "uiScale", "scopeTab" })
        require(! p.parameters.state[name].isString(), "the view's properties are numbers, not text");
    // A state without uiScale reads as 1.0, so only a stored non-finite value fails.
    const double scale = p.parameters.state.getProperty("uiScale", 1.0);
    require(std::isfinite(scale), "the editor's scale is a number");

    // What was accepted saves to a blob that loads again, to the same state.
    juce::MemoryBlock again;
    p.getStateInformation(again);
    // The text is taken after saving but before reloading, so the check compares the accepted
    // state with its own round trip.
    const auto text = fixture.stateText();
    require(vovuza::loadStateBlob(p.parameters, again.getData(), static_cast<int>(again.getSize())),
            "a loaded state saves to a blob that loads");
    require(fixture.stateText() == text, "saving and loading again changes nothing");
    return 0;
}
