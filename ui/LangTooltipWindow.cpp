#include "LangTooltipWindow.h"

#include "Texts.h"

LangTooltipWindow::LangTooltipWindow() : juce::TooltipWindow(nullptr, delayMs) {}

juce::String LangTooltipWindow::getTipFor(juce::Component& c)
{
    return ui::tipHalf(juce::TooltipWindow::getTipFor(c), ui::langEn());
}

namespace ui {

void setTooltipsEnabled(std::unique_ptr<LangTooltipWindow>& window, bool enabled, juce::LookAndFeel& lookAndFeel)
{
    if (! enabled)
    {
        window.reset();
        return;
    }
    if (window == nullptr)
    {
        window = std::make_unique<LangTooltipWindow>();
        window->setLookAndFeel(&lookAndFeel);
    }
}

} // namespace ui
