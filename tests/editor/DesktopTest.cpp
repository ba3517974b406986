// The hint window and hover on a real (virtual) X display: the pointer is
// moved through the display as the user would, and the framework's own timers
// and window events run. This binary's tests share one display, so CTest runs
// them one at a time.

#include "EditorTestSupport.h"

#include "LangTooltipWindow.h"
#include "NeedsDisplay.h"
#include "Palette.h"
#include "Texts.h"
#include "VovuzaLookAndFeel.h"

using namespace edtest;

namespace {

struct TipTarget : juce::Component, juce::SettableTooltipClient
{
};

// A window on the desktop that has the input focus, so the process counts as
// the active application.
class OnDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(haveDisplay());
        target.setTooltip(ui::tip(undoEs, undoEn));
        target.setBounds(100, 100, 200, 120);
        target.addToDesktop(0);
        target.setVisible(true);
        for (int i = 0; i < 40 && ! juce::Process::isForegroundProcess(); ++i)
        {
            pump(50);
            target.toFront(true);
        }
        ASSERT_TRUE(juce::Process::isForegroundProcess());
        setLanguage(true);
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        target.removeFromDesktop();
    }

    TipTarget target;
};

TEST_F(OnDesktop, GetTipForShowsTheCurrentLanguagesHalf)
{
    LangTooltipWindow window;
    EXPECT_EQ(window.getTipFor(target), undoEn);
    setLanguage(false);
    EXPECT_EQ(window.getTipFor(target), undoEs) << "asked on every call";
    setLanguage(true);

    target.setTooltip(ui::tip(langEs, langEnText));
    setLanguage(false);
    EXPECT_EQ(window.getTipFor(target), utf8(langEs));
    setLanguage(true);

    target.setTooltip("No separator.");
    EXPECT_EQ(window.getTipFor(target), "No separator.");

    juce::Component notAClient;
    EXPECT_EQ(window.getTipFor(notAClient), "");
}

TEST_F(OnDesktop, NoTipWhileAButtonIsHeldOrAModalBlocks)
{
    LangTooltipWindow window;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ(window.getTipFor(target), "");
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ(window.getTipFor(target), undoEn);

    juce::Component modal;
    modal.setBounds(500, 100, 100, 100);
    modal.addToDesktop(0);
    modal.setVisible(true);
    modal.enterModalState(false);
    EXPECT_EQ(window.getTipFor(target), "");
    modal.exitModalState(0);
    pump(50);
    EXPECT_EQ(window.getTipFor(target), undoEn);
}

// Waits until the window shows (or not) and returns the milliseconds it took.
double waitForTip(LangTooltipWindow& window, bool visible, double limitMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (window.isVisible() != visible && juce::Time::getMillisecondCounterHiRes() - start < limitMs)
        pump(10);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

TEST_F(OnDesktop, HintAppearsAfter600MsInTheLanguageAndFollowsSwitches)
{
    VovuzaLookAndFeel lnf;
    std::unique_ptr<LangTooltipWindow> window;
    ui::setTooltipsEnabled(window, true, lnf);

    moveMouse({ 150, 130 });
    pump(50);
    moveMouse({ 200, 160 });
    pump(30);
    const double shownAfter = waitForTip(*window, true, 4000);
    ASSERT_TRUE(window->isVisible()) << "no hint after 4 s";
    EXPECT_GE(shownAfter, 550.0);
    RecordProperty("hint_shown_after_ms", juce::roundToInt(shownAfter));

    // The bubble is sized for the English half by the look-and-feel.
    const auto bubbleFor = [&](const char* text) {
        return lnf.getTooltipBounds(juce::String::fromUTF8(text), { 200, 160 }, { 0, 0, 4000, 4000 }).getWidth();
    };
    EXPECT_EQ(window->getWidth(), bubbleFor(undoEn));
    auto snapshot = window->createComponentSnapshot(window->getLocalBounds());
    savePng(snapshot, "tooltip-window-en");

    setLanguage(false);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (window->getWidth() != bubbleFor(undoEs) && juce::Time::getMillisecondCounterHiRes() - start < 2000)
        pump(10);
    EXPECT_EQ(window->getWidth(), bubbleFor(undoEs)) << "an open hint follows the language";
    setLanguage(true);

    // Hints off removes the shown hint at once.
    ui::setTooltipsEnabled(window, false, lnf);
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ(dynamic_cast<juce::TooltipWindow*>(juce::Desktop::getInstance().getComponent(i)), nullptr);

    // On again: the hint comes back after the delay.
    ui::setTooltipsEnabled(window, true, lnf);
    EXPECT_FALSE(window->isVisible());
    const double again = waitForTip(*window, true, 4000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(again, 550.0);
    RecordProperty("hint_shown_again_after_ms", juce::roundToInt(again));
    ui::setTooltipsEnabled(window, false, lnf);
}

// A tip shown on request goes where it was asked for, by the look-and-feel's
// rule, wherever the pointer is.
TEST_F(OnDesktop, RequestedTipIsPlacedAtTheRequestedSpot)
{
    VovuzaLookAndFeel lnf;
    std::unique_ptr<LangTooltipWindow> window;
    ui::setTooltipsEnabled(window, true, lnf);
    moveMouse({ 150, 130 });   // over the target: the window has looked its tip up
    pump(300);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto spot = screen.getBottomRight() - juce::Point<int>(40, 30);
    window->displayTip(spot, undoEn);
    pump(50);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->getBounds(), lnf.getTooltipBounds(undoEn, spot, screen));
    EXPECT_LT(window->getBounds().getRight(), spot.x) << "left of the spot, in the screen's right half";
    ui::setTooltipsEnabled(window, false, lnf);
}

// A knob's body lightens while the mouse is over it, unless it is disabled.
TEST_F(OnDesktop, KnobShowsHoverOnlyWhenEnabled)
{
    VovuzaLookAndFeel lnf;
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&lnf);
    knob.setRange(0, 36);
    knob.setRepaintsOnMouseActivity(true);
    knob.setBounds(400, 100, 100, 100);
    knob.addToDesktop(0);
    knob.setVisible(true);
    pump(50);

    const auto bodyCentre = [&] {
        const auto image = draw(100, 100, ui::panel, [&](juce::Graphics& g) { knob.paintEntireComponent(g, false); });
        return image.getPixelAt(50, 50);
    };
    EXPECT_EQ(bodyCentre(), ui::panel2);

    moveMouse({ 450, 150 });
    for (int i = 0; i < 100 && ! knob.isMouseOver(); ++i)
        pump(10);
    ASSERT_TRUE(knob.isMouseOver());
    EXPECT_EQ(bodyCentre().getARGB(), 0xFF3A403Du) << "panel2 brightened by 0.12";

    knob.setEnabled(false);
    EXPECT_TRUE(sameColour(bodyCentre(), over(ui::panel, ui::panel2, 0.3f), 2)) << "no hover, alpha 0.3";

    moveMouse({ 700, 600 });
    pump(50);
    knob.removeFromDesktop();
    knob.setLookAndFeel(nullptr);
}

} // namespace
