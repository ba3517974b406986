// Hover hints over the scaled editor on a real (virtual) X display: the
// pointer rests on a control near each edge of the screen, and the hint window
// the server shows is measured. A hint is drawn at the editor's scale; it opens
// away from the nearer screen edges, at the look-and-feel's offsets from the
// pointer times the scale, and stays whole on the screen.

#include "EditorTestSupport.h"

#include "Fonts.h"

#include "LangTooltipWindow.h"
#include "NeedsDisplay.h"
#include "StateIo.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "VovuzaLookAndFeel.h"
#include "XDisplay.h"

#include <cmath>

using namespace edtest;

namespace {

juce::Component* findById(juce::Component& parent, const juce::String& id)
{
    for (auto* c : parent.getChildren())
    {
        if (c->getComponentID() == id)
            return c;
        if (auto* found = findById(*c, id))
            return found;
    }
    return nullptr;
}

// The hint window on the desktop, when one is showing.
LangTooltipWindow* shownHint()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<LangTooltipWindow*>(desktop.getComponent(i)); w != nullptr && w->isVisible())
            return w;
    return nullptr;
}

// What the screen shows in area, saved for a person to look at, with the
// pointer's spot marked by a small cross.
void saveScreen(juce::Rectangle<int> area, juce::Point<int> mouse, const juce::String& name)
{
    const auto pixels = xtest::grab(area.getX(), area.getY(), area.getWidth(), area.getHeight());
    if (pixels.size() != (size_t) (area.getWidth() * area.getHeight()))
        return;
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt(x, y, juce::Colour(pixels[(size_t) (y * area.getWidth() + x)]));
    juce::Graphics g(image);
    g.setColour(juce::Colours::red);
    const auto at = (mouse - area.getPosition()).toFloat();
    g.drawLine(at.x - 6, at.y, at.x + 6, at.y, 1.5f);
    g.drawLine(at.x, at.y - 6, at.x, at.y + 6, 1.5f);
    savePng(image, name);
}

// Away from every control until no hint shows, then the pointer comes to rest
// at mouse.
void restAt(juce::Point<int> mouse, juce::Rectangle<int> screen)
{
    moveMouse(screen.getBottomLeft() + juce::Point<int>(2, -2));
    for (int i = 0; i < 100 && shownHint() != nullptr; ++i)
        pump(10);
    pump(600);
    moveMouse(mouse - juce::Point<int>(3, 3));
    pump(40);
    moveMouse(mouse);
}

// Where the editor sits on the screen and which control near that corner the
// pointer rests on.
struct Spot
{
    const char* name;
    bool editorRight, editorBottom;   // the editor's corner on the screen's corner
    const char* control;
};

const Spot kSpots[] = {
    { "top-left", false, false, "presets" },
    { "top-right", true, false, "expand_arrow" },
    { "bottom-left", false, true, "undo" },
    { "bottom-right", true, true, "hints" },
    // The editor at the screen's top-left, the pointer on a knob in the screen's
    // right and lower half (at 2x).
    { "knob", false, false, "lmf_q" },
};

class HintPlacement : public ::testing::TestWithParam<float>
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(haveDisplay());
        setLanguage(true);
        processor.parameters.state.setProperty(vovuza::props::expanded, true, nullptr);
        processor.parameters.state.setProperty(vovuza::props::uiScale, (double) GetParam(), nullptr);
        editor = std::make_unique<VovuzaAudioProcessorEditor>(processor);
        editor->addToDesktop(0);
        editor->setVisible(true);
        for (int i = 0; i < 40 && ! juce::Process::isForegroundProcess(); ++i)
        {
            pump(50);
            editor->toFront(true);
        }
        ASSERT_TRUE(juce::Process::isForegroundProcess());
        ASSERT_TRUE(editor->getContent().hasTooltipWindow()) << "hints are on";
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        pump(20);
    }

    VovuzaAudioProcessor processor;
    std::unique_ptr<VovuzaAudioProcessorEditor> editor;
};

TEST_P(HintPlacement, OpensAwayFromTheNearerScreenEdgesAtTheEditorsScale)
{
    const float s = GetParam();
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    ASSERT_EQ(editor->getWidth(), juce::roundToInt(560 * s));
    VovuzaLookAndFeel lnf;

    for (const auto& spot : kSpots)
    {
        SCOPED_TRACE(spot.name);
        if (juce::String(spot.name) == "knob" && s < 1.5f)
            continue;   // the knob lies in the screen's upper left quarter below 1.5x
        editor->setTopLeftPosition(spot.editorRight ? screen.getRight() - editor->getWidth() : screen.getX(),
                                   spot.editorBottom ? screen.getBottom() - editor->getHeight() : screen.getY());
        auto* control = findById(*editor, spot.control);
        ASSERT_NE(control, nullptr);
        const auto text = ui::tipHalf(dynamic_cast<juce::TooltipClient&>(*control).getTooltip(), true);
        const auto mouse = control->localPointToGlobal(control->getLocalBounds().getCentre());
        ASSERT_TRUE(screen.contains(mouse)) << mouse.toString();

        restAt(mouse, screen);
        LangTooltipWindow* hint = nullptr;
        for (int i = 0; i < 300 && hint == nullptr; ++i)
        {
            pump(10);
            hint = shownHint();
        }
        ASSERT_NE(hint, nullptr) << "no hint";
        pump(60);
        const auto shown = xtest::windowArea((unsigned long) (juce::pointer_sized_int) hint->getWindowHandle());
        const juce::Rectangle<int> bubble(shown.x, shown.y, shown.width, shown.height);
        ASSERT_FALSE(bubble.isEmpty());
        RecordProperty(std::string(spot.name) + "_" + juce::String(s, 2).toStdString(),
                       bubble.toString().toStdString());

        saveScreen(bubble.getUnion({ mouse.x, mouse.y, 1, 1 }).expanded(24).getIntersection(screen), mouse,
                   "hint-" + juce::String(spot.name) + "-x" + juce::String(juce::roundToInt(s * 100)));

        // Whole on the screen, at the editor's scale: nothing of the text is cut.
        EXPECT_TRUE(screen.contains(bubble)) << bubble.toString() << " on " << screen.toString();
        const auto unscaled = lnf.getTooltipBounds(text, {}, { 0, 0, 100000, 100000 });
        EXPECT_NEAR(bubble.getWidth(), unscaled.getWidth() * s, 1.0);
        EXPECT_NEAR(bubble.getHeight(), unscaled.getHeight() * s, 1.0);

        // Left of the pointer in the screen's right half, right of it in the left
        // half; above it in the lower half, below it in the upper half. The hint
        // lies on its own pixel grid, s desktop pixels apart, and its edges are
        // rounded once more to the desktop's.
        const double grid = 1.0 + 0.5 * s;
        const bool right = mouse.x > screen.getX() + screen.getWidth() / 2;
        const bool lower = mouse.y > screen.getY() + screen.getHeight() / 2;
        if (right)
            EXPECT_NEAR(bubble.getRight(), mouse.x - 12 * s, grid);
        else
            EXPECT_NEAR(bubble.getX(), mouse.x + 24 * s, grid);
        if (lower)
            EXPECT_NEAR(bubble.getBottom(), mouse.y - 6 * s, grid);
        else
            EXPECT_NEAR(bubble.getY(), mouse.y + 6 * s, grid);

        if (juce::exactlyEqual(s, 1.0f))
        {
            EXPECT_EQ(bubble, lnf.getTooltipBounds(text, mouse, screen)) << "1x: the look-and-feel's rule exactly";
        }
    }
    moveMouse(screen.getBottomLeft() + juce::Point<int>(2, -2));
}

// Hovering a knob of the large strip: its value shows at rest and stays in
// sight for the whole hover, no bubble comes and goes over it, and the hint
// that opens after 600 ms keeps clear of it, where the look-and-feel's rule
// alone would have opened it right over the value.
TEST_P(HintPlacement, AHoveredKnobsValueIsNeverCovered)
{
    const float s = GetParam();
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    editor->setTopLeftPosition(screen.getPosition());
    auto* knob = dynamic_cast<juce::Slider*>(findById(*editor, "gate_thresh"));
    auto* value = dynamic_cast<juce::Label*>(findById(*editor, "gate_thresh.value"));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(value, nullptr);
    const auto text = ui::tipHalf(knob->getTooltip(), true);
    const auto shownValue = ui::withMinusSigns(processor.parameters.getParameter("gate_thresh")->getCurrentValueAsText());

    // Resting up and left of the knob's centre; the value lies under the centre.
    const auto mouse = knob->localPointToGlobal(knob->getLocalBounds().getCentre() + juce::Point<int>(-10, -8));
    const auto valueArea = value->getScreenBounds();
    VovuzaLookAndFeel lnf;
    const auto plain = (ui::hintBounds(lnf, text, mouse, screen, s).toFloat() * s).getSmallestIntegerContainer();
    ASSERT_TRUE(plain.intersects(valueArea)) << "the case is one the plain rule gets wrong";

    restAt(mouse, screen);

    int hinted = 0, covered = 0, unseen = 0, bubbles = 0;
    for (int i = 0; i < 250; ++i)   // two and a half seconds
    {
        pump(10);
        unseen += value->isShowing() && value->getText() == shownValue ? 0 : 1;
        bubbles += knob->getCurrentPopupDisplay() != nullptr ? 1 : 0;
        if (auto* hint = shownHint())
        {
            const auto shown = xtest::windowArea((unsigned long) (juce::pointer_sized_int) hint->getWindowHandle());
            if (shown.width <= 0)
                continue;
            ++hinted;
            covered += juce::Rectangle<int>(shown.x, shown.y, shown.width, shown.height).intersects(valueArea) ? 1 : 0;
            if (hinted == 20)
                saveScreen(juce::Rectangle<int>(shown.x, shown.y, shown.width, shown.height)
                               .getUnion(valueArea).expanded(24).getIntersection(screen),
                           mouse, "hint-knob-value-x" + juce::String(juce::roundToInt(s * 100)));
        }
    }
    EXPECT_GT(hinted, 50) << "the hint opened and stayed";
    EXPECT_EQ(covered, 0) << "ticks with the hint over the value";
    EXPECT_EQ(unseen, 0) << "ticks without the value";
    EXPECT_EQ(bubbles, 0) << "ticks with a value bubble";
    moveMouse(screen.getBottomLeft() + juce::Point<int>(2, -2));
}

INSTANTIATE_TEST_SUITE_P(Scales, HintPlacement, ::testing::Values(0.75f, 1.0f, 1.5f, 2.0f),
                         [](const auto& scale) { return "x" + std::to_string(juce::roundToInt(scale.param * 100)); });

} // namespace
