/*
 * Switches the live parameter tree between two stored A/B copies. selectCompare saves the live
 * state into the slot being left and installs the entered slot's copy. It carries the editor-only
 * view properties across that install and then clears undo. copyToOtherSlot only overwrites the
 * slot that is not current.
 */
#include "Compare.h"

#include "StateIo.h"

#include <utility>

namespace vovuza {

void selectCompare(CompareSlots& slots, juce::AudioProcessorValueTreeState& parameters, int slot)
{
    // This check runs before anything is stored, so a bad slot never indexes the array and
    // re-selecting the current slot keeps the undo history.
    if (slot == slots.current || (slot != 0 && slot != 1))
        return;

    slots.stored[static_cast<size_t>(slots.current)] = parameters.copyState();

    if (const auto& entered = slots.stored[static_cast<size_t>(slot)]; entered.isValid())
    {
        // The view and the analyzer belong to the editor window, not to the
        // settings compared.
        std::pair<juce::Identifier, juce::var> kept[] { { props::expanded, {} }, { props::uiScale, {} },
                                                        { props::analyzer, {} }, { props::analyzerTilt, {} } };
        // The view values are read before installState replaces the tree with the entered copy,
        // and written back afterwards so the window keeps its own view.
        for (auto& [name, value] : kept)
            value = parameters.state.getProperty(name);
        // A copy is installed so later edits to the live tree leave the stored slot as it was.
        installState(parameters, entered.createCopy());
        for (const auto& [name, value] : kept)
        {
            // A property the live tree lacked (void) is removed, so the entered slot's saved value
            // does not stay behind.
            if (value.isVoid())
                parameters.state.removeProperty(name, nullptr);
            else
                parameters.state.setProperty(name, value, nullptr);
        }
    }

    slots.current = slot;
    // With the slots swapped, the old history would undo into the settings of the slot just left.
    if (parameters.undoManager != nullptr)
        parameters.undoManager->clearUndoHistory();
}

void copyToOtherSlot(CompareSlots& slots, juce::AudioProcessorValueTreeState& parameters)
{
    slots.stored[static_cast<size_t>(1 - slots.current)] = parameters.copyState();
}

} // namespace vovuza
