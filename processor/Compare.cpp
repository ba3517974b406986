#include "Compare.h"

#include "StateIo.h"

namespace vovuza {

void selectCompare(CompareSlots& slots, juce::AudioProcessorValueTreeState& parameters, int slot)
{
    if (slot == slots.current || (slot != 0 && slot != 1))
        return;

    slots.stored[static_cast<size_t>(slots.current)] = parameters.copyState();

    if (const auto& entered = slots.stored[static_cast<size_t>(slot)]; entered.isValid())
    {
        // The view belongs to the editor window, not to the settings compared.
        const auto expanded = parameters.state.getProperty(props::expanded);
        const auto uiScale = parameters.state.getProperty(props::uiScale);
        installState(parameters, entered.createCopy());
        for (const auto& [name, value] : { std::pair { props::expanded, expanded }, std::pair { props::uiScale, uiScale } })
        {
            if (value.isVoid())
                parameters.state.removeProperty(name, nullptr);
            else
                parameters.state.setProperty(name, value, nullptr);
        }
    }

    slots.current = slot;
    if (parameters.undoManager != nullptr)
        parameters.undoManager->clearUndoHistory();
}

void copyToOtherSlot(CompareSlots& slots, juce::AudioProcessorValueTreeState& parameters)
{
    slots.stored[static_cast<size_t>(1 - slots.current)] = parameters.copyState();
}

} // namespace vovuza
