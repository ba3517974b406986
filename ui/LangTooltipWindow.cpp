/*
 * Shows one language's half of each tooltip and places the window itself. getTipFor and displayTip
 * record the tip being shown, setVisible places the window with hintBounds at the window's own
 * scale, and addToDesktop keeps that placement. The ui functions do the placement and store each
 * control's value area.
 */
#include "LangTooltipWindow.h"

#include "Texts.h"

#include <cmath>

// A null parent makes this a desktop window of its own.
LangTooltipWindow::LangTooltipWindow() : juce::TooltipWindow(nullptr, delayMs) {}

juce::String LangTooltipWindow::getTipFor(juce::Component& c)
{
    // Stored so that shownTip can give setVisible the same text the framework sizes the window
    // for.
    lastTip = ui::tipHalf(juce::TooltipWindow::getTipFor(c), ui::langEn());
    lastControl = &c;
    return lastTip;
}

void LangTooltipWindow::displayTip(juce::Point<int> screenPos, const juce::String& text)
{
    // Set only for the length of the base call, which makes the window visible and so reaches
    // setVisible. A tip requested this way keeps nothing clear.
    requested = Tip { screenPos, text, {} };
    juce::TooltipWindow::displayTip(screenPos, text);
    requested.reset();
}

LangTooltipWindow::Tip LangTooltipWindow::shownTip() const
{
    if (requested)
        return *requested;
    // The framework shows the tip its look-up found on the same timer tick, at
    // the pointer's position of that tick.
    juce::Rectangle<int> keepClear;
    // If the control has been deleted, the SafePointer reads null and nothing is kept clear.
    if (auto* control = lastControl.getComponent())
        if (const auto value = ui::valueArea(*control); ! value.isEmpty())
            keepClear = control->localAreaToGlobal(value);
    return { juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt(), lastTip, keepClear };
}

void LangTooltipWindow::setVisible(bool shouldBeVisible)
{
    juce::TooltipWindow::setVisible(shouldBeVisible);
    // A window that sits inside a parent component is left where the framework put it.
    if (! shouldBeVisible || getParentComponent() != nullptr)
        return;

    const auto tip = shownTip();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(tip.screenPos);
    if (display == nullptr || tip.text.isEmpty())
        return;
    // How much larger than its look-and-feel size the hint is drawn: the window's scale relative
    // to the global scale.
    const float scale = getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
    setBounds(ui::hintBounds(getLookAndFeel(), tip.text, tip.screenPos, display->userArea, scale, tip.keepClear));
}

void LangTooltipWindow::addToDesktop(int windowStyleFlags, void* nativeWindowToAttachTo)
{
    // The base call takes the bounds through desktop coordinates and truncates them; restoring the
    // saved bounds undoes that truncation.
    const auto placed = getBounds();
    juce::TooltipWindow::addToDesktop(windowStyleFlags, nativeWindowToAttachTo);
    setBounds(placed);
}

namespace ui {
namespace {

const juce::Identifier valueAreaProperty { "valueArea" };

// The screen in the coordinates of a hint drawn scale times its size. The
// window's desktop bounds are its bounds times scale, each edge and size
// rounded: an area one desktop pixel short on the far sides keeps the rounded
// far edges inside the screen.
juce::Rectangle<int> hintArea(juce::Rectangle<int> screenArea, float scale)
{
    // Keeps only the hint coordinates whose desktop pixel lies inside the screen. At scale 2 on
    // 0..1920, first is 0 and last is floor(1919 / 2) = 959, so width 959 scales back to 1918.
    const auto inwards = [scale](int from, int to) {
        const int first = (int) std::ceil((float) from / scale);
        const int last = (int) std::floor((float) (to - 1) / scale);
        return juce::Range<int>(first, std::max(first, last));
    };
    const auto xs = inwards(screenArea.getX(), screenArea.getRight());
    const auto ys = inwards(screenArea.getY(), screenArea.getBottom());
    return { xs.getStart(), ys.getStart(), xs.getLength(), ys.getLength() };
}

// A zero, negative or NaN scale is treated as no scaling instead of being divided by.
bool unscaled(float scale) { return juce::approximatelyEqual(scale, 1.0f) || ! (scale > 0.0f); }

} // namespace

juce::Rectangle<int> hintBounds(juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Point<int> screenPos,
                                juce::Rectangle<int> screenArea, float scale)
{
    if (unscaled(scale))
        return lookAndFeel.getTooltipBounds(text, screenPos, screenArea);
    return lookAndFeel.getTooltipBounds(text, (screenPos.toFloat() / scale).roundToInt(), hintArea(screenArea, scale));
}

juce::Rectangle<int> hintBounds(juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Point<int> screenPos,
                                juce::Rectangle<int> screenArea, float scale, juce::Rectangle<int> keepClear)
{
    const auto placed = hintBounds(lookAndFeel, text, screenPos, screenArea, scale);
    if (keepClear.isEmpty())
        return placed;

    // In the hint's own coordinates, the kept area rounded outwards.
    const float s = unscaled(scale) ? 1.0f : scale;
    // Rounded outwards so that a partly covered pixel of the value still counts as covered.
    const auto kept = (keepClear.toFloat() / s).getSmallestIntegerContainer();
    if (! placed.intersects(kept))
        return placed;
    const auto screen = unscaled(scale) ? screenArea : hintArea(screenArea, scale);

    constexpr int gap = 4;
    // The hint counts as having opened upwards when its centre lies above the pointer; both are
    // compared in hint coordinates.
    const bool openedAbove = (float) placed.getCentreY() < (float) screenPos.y / s;
    const auto above = placed.withY(kept.getY() - gap - placed.getHeight());
    const auto below = placed.withY(kept.getBottom() + gap);
    const juce::Rectangle<int> candidates[] = {
        openedAbove ? above : below,
        openedAbove ? below : above,
        placed.withX(kept.getRight() + gap),
        placed.withX(kept.getX() - gap - placed.getWidth()),
    };
    // The first candidate that lies whole on the screen and clear of the value wins. If none does,
    // the hint stays where getTooltipBounds put it.
    for (const auto& c : candidates)
        if (screen.contains(c) && ! c.intersects(kept))
            return c;
    return placed;
}

juce::Rectangle<int> valueArea(juce::Component& control)
{
    // An area set with setValueArea wins over a slider's text box; it is stored as a string
    // property and parsed back here.
    const auto stored = control.getProperties()[valueAreaProperty];
    if (! stored.isVoid())
        return juce::Rectangle<int>::fromString(stored.toString());
    // Otherwise, a slider with a text box gives the bounds of its first visible Label child.
    if (auto* slider = dynamic_cast<juce::Slider*>(&control);
        slider != nullptr && slider->getTextBoxPosition() != juce::Slider::NoTextBox)
        for (auto* child : slider->getChildren())
            if (auto* box = dynamic_cast<juce::Label*>(child); box != nullptr && box->isVisible())
                return box->getBounds();
    return {};
}

void setValueArea(juce::Component& control, juce::Rectangle<int> area)
{
    control.getProperties().set(valueAreaProperty, area.toString());
}

void setTooltipsEnabled(std::unique_ptr<LangTooltipWindow>& window, bool enabled, juce::LookAndFeel& lookAndFeel)
{
    if (! enabled)
    {
        window.reset();
        return;
    }
    // An existing window keeps its look-and-feel; lookAndFeel is applied only when the window is
    // created.
    if (window == nullptr)
    {
        window = std::make_unique<LangTooltipWindow>();
        window->setLookAndFeel(&lookAndFeel);
    }
}

} // namespace ui
