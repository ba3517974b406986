#include "LangTooltipWindow.h"

#include "Texts.h"

#include <cmath>

LangTooltipWindow::LangTooltipWindow() : juce::TooltipWindow(nullptr, delayMs) {}

juce::String LangTooltipWindow::getTipFor(juce::Component& c)
{
    lastTip = ui::tipHalf(juce::TooltipWindow::getTipFor(c), ui::langEn());
    return lastTip;
}

void LangTooltipWindow::displayTip(juce::Point<int> screenPos, const juce::String& text)
{
    requested = Tip { screenPos, text };
    juce::TooltipWindow::displayTip(screenPos, text);
    requested.reset();
}

LangTooltipWindow::Tip LangTooltipWindow::shownTip() const
{
    if (requested)
        return *requested;
    // The framework shows the tip its look-up found on the same timer tick, at
    // the pointer's position of that tick.
    return { juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt(), lastTip };
}

void LangTooltipWindow::setVisible(bool shouldBeVisible)
{
    juce::TooltipWindow::setVisible(shouldBeVisible);
    if (! shouldBeVisible || getParentComponent() != nullptr)
        return;

    const auto tip = shownTip();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(tip.screenPos);
    if (display == nullptr || tip.text.isEmpty())
        return;
    const float scale = getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
    setBounds(ui::hintBounds(getLookAndFeel(), tip.text, tip.screenPos, display->userArea, scale));
}

void LangTooltipWindow::addToDesktop(int windowStyleFlags, void* nativeWindowToAttachTo)
{
    const auto placed = getBounds();
    juce::TooltipWindow::addToDesktop(windowStyleFlags, nativeWindowToAttachTo);
    setBounds(placed);
}

namespace ui {

juce::Rectangle<int> hintBounds(juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Point<int> screenPos,
                                juce::Rectangle<int> screenArea, float scale)
{
    if (juce::approximatelyEqual(scale, 1.0f) || ! (scale > 0.0f))
        return lookAndFeel.getTooltipBounds(text, screenPos, screenArea);

    // The window's desktop bounds are its bounds times scale, each edge and
    // size rounded: an area one desktop pixel short on the far sides keeps
    // the rounded far edges inside the screen.
    const auto inwards = [scale](int from, int to) {
        const int first = (int) std::ceil((float) from / scale);
        const int last = (int) std::floor((float) (to - 1) / scale);
        return juce::Range<int>(first, std::max(first, last));
    };
    const auto xs = inwards(screenArea.getX(), screenArea.getRight());
    const auto ys = inwards(screenArea.getY(), screenArea.getBottom());
    const juce::Rectangle<int> area(xs.getStart(), ys.getStart(), xs.getLength(), ys.getLength());
    return lookAndFeel.getTooltipBounds(text, (screenPos.toFloat() / scale).roundToInt(), area);
}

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
