// Fine adjustment: with Shift, or Ctrl, held, a drag moves every knob of both
// views and the EQ curve's nodes a tenth as far as the same drag without, and
// a wheel step with Shift turns a knob a tenth as far. A rotary knob moves by
// 1/250 of its travel per pixel, so 30 px to the right is 0.12 of the travel
// (5.76 dB on OUTPUT's -24..+24 dB) and a tenth of that 0.012.

#include "EditorTestSupport.h"

#include "EqCurveView.h"
#include "FineAdjust.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaContent.h"

#include <cmath>

using namespace edtest;

namespace {

const juce::ModifierKeys plain = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);

constexpr double perPixel = 1.0 / 250.0;

// The knob's position along its travel, 0 to 1.
double travel(juce::Slider& s) { return s.valueToProportionOfLength(s.getValue()); }

// Puts the knob at a point of its travel, as a user's drag would.
void putAt(juce::Slider& s, double proportion)
{
    s.setValue(s.proportionOfLengthToValue(proportion), juce::sendNotificationSync);
}

// Presses at the knob's centre, drags through the given offsets with the given
// keys held at each step, releases; returns how far along its travel it moved.
double dragBy(juce::Slider& s, std::initializer_list<std::pair<juce::Point<float>, juce::ModifierKeys>> steps)
{
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    const double before = travel(s);
    s.mouseDown(mouseAt(s, centre, 1, steps.begin()->second));
    juce::Point<float> at = centre;
    for (const auto& [offset, mods] : steps)
    {
        at = centre + offset;
        s.mouseDrag(mouseAt(s, at, 1, mods));
    }
    s.mouseUp(mouseAt(s, at, 1, steps.begin()->second));
    return travel(s) - before;
}

// Every knob of a container, found by being a slider with a component ID.
std::vector<juce::Slider*> knobsIn(juce::Component& c)
{
    std::vector<juce::Slider*> found;
    for (auto* child : c.getChildren())
        if (auto* s = dynamic_cast<juce::Slider*>(child); s != nullptr && s->getComponentID().isNotEmpty())
            found.push_back(s);
    return found;
}

class FineAdjust : public ::testing::Test
{
protected:
    void SetUp() override { setLanguage(true); }

    VovuzaAudioProcessor processor;
    VovuzaContent content { processor };
};

void expectATenthOnEveryKnob(const std::vector<juce::Slider*>& knobs)
{
    for (auto* s : knobs)
    {
        SCOPED_TRACE(s->getComponentID());
        putAt(*s, 0.3);
        const double full = dragBy(*s, { { { 30.0f, 0.0f }, plain } });
        EXPECT_NEAR(full, 30 * perPixel, 0.002);
        for (const auto& keys : { shift, ctrl })
        {
            putAt(*s, 0.3);
            const double fine = dragBy(*s, { { { 30.0f, 0.0f }, keys } });
            EXPECT_NEAR(fine, full / 10.0, 0.0005) << (keys.isShiftDown() ? "Shift" : "Ctrl");
        }
        // Upwards counts like rightwards.
        putAt(*s, 0.3);
        EXPECT_NEAR(dragBy(*s, { { { 0.0f, -30.0f }, shift } }), full / 10.0, 0.0005) << "upwards";
    }
}

TEST_F(FineAdjust, EveryCompactKnobMovesATenthWithShiftOrCtrl)
{
    const auto knobs = knobsIn(content);
    ASSERT_EQ(knobs.size(), 8u) << "HPF, LOW, HIGH, ATTACK, SUSTAIN, COMP, DRIVE, OUTPUT";
    expectATenthOnEveryKnob(knobs);
}

TEST_F(FineAdjust, EveryLargeStripKnobMovesATenthWithShiftOrCtrl)
{
    content.toggleView();
    const auto knobs = knobsIn(child(content, "strip"));
    ASSERT_EQ(knobs.size(), 27u);
    expectATenthOnEveryKnob(knobs);
}

// The OUTPUT knob in decibels, and a drag that holds Shift only for a stretch:
// each stretch counts at its own speed, and letting go of Shift makes no jump.
TEST_F(FineAdjust, OutputInDecibelsAndShiftForAStretchOfADrag)
{
    auto& output = child<juce::Slider>(content, "output");
    dragBy(output, { { { 30.0f, 0.0f }, plain } });
    EXPECT_NEAR(plainValue(processor.parameters, "output"), 5.76f, 0.05f);

    setPlain(processor.parameters, "output", 0.0f);
    dragBy(output, { { { 30.0f, 0.0f }, shift } });
    EXPECT_NEAR(plainValue(processor.parameters, "output"), 0.576f, 0.01f);

    setPlain(processor.parameters, "output", 0.0f);
    const double moved = dragBy(output, { { { 20.0f, 0.0f }, plain },
                                          { { 50.0f, 0.0f }, shift },
                                          { { 50.0f, 0.0f }, plain },
                                          { { 60.0f, 0.0f }, plain } });
    EXPECT_NEAR(moved, (20 + 30 * 0.1 + 10) * perPixel, 0.001);
    EXPECT_NEAR(plainValue(processor.parameters, "output"), (20 + 3 + 10) * perPixel * 48.0, 0.05);
}

// Ctrl used to switch the framework's velocity-sensitive dragging on, whose
// speed grows with the pointer's; now a fast Ctrl drag is still a tenth.
TEST_F(FineAdjust, CtrlDragIsNoLongerVelocitySensitive)
{
    auto& output = child<juce::Slider>(content, "output");
    putAt(output, 0.3);
    const double moved = dragBy(output, { { { 40.0f, 0.0f }, ctrl }, { { 120.0f, 0.0f }, ctrl } });
    EXPECT_NEAR(moved, 12.0 * perPixel, 0.0005);
}

TEST_F(FineAdjust, WheelWithShiftTurnsATenth)
{
    content.toggleView();
    const juce::MouseWheelDetails wheel { 0.0f, 0.2f, false, false, false };
    // The framework drops a wheel event stamped with the previous one's time.
    const auto turn = [&](juce::Slider& s, juce::ModifierKeys keys) {
        juce::Thread::sleep(3);
        s.mouseWheelMove(mouseAt(s, { 10, 10 }, 1, keys), wheel);
    };
    for (auto* s : { &child<juce::Slider>(content, "output"),
                     &child<juce::Slider>(child(content, "strip"), "lmf_gain") })
    {
        SCOPED_TRACE(s->getComponentID());
        putAt(*s, 0.3);
        turn(*s, {});
        const double full = travel(*s) - 0.3;
        EXPECT_GT(full, 0.01);
        putAt(*s, 0.3);
        turn(*s, juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
        EXPECT_NEAR(travel(*s) - 0.3, full / 10.0, 1e-4);
    }
}

// An EQ node, dragged sideways and upwards: the frequency moves a tenth as far
// in log frequency and the gain a tenth as far in decibels.
TEST_F(FineAdjust, EqNodeMovesATenthWithShiftOrCtrl)
{
    auto& view = child<EqCurveView>(content, "eq_curve");
    const auto logFreq = [&] { return std::log(plainValue(processor.parameters, "lf_freq")); };
    const auto gain = [&] { return plainValue(processor.parameters, "lf_gain"); };
    const auto dragNode = [&](juce::ModifierKeys keys) {
        setPlain(processor.parameters, "lf_freq", 100.0f);
        setPlain(processor.parameters, "lf_gain", 0.0f);
        const auto from = view.nodePos(0);
        const double f0 = logFreq(), g0 = gain();
        view.mouseDown(mouseAt(view, from, 1, keys));
        EXPECT_EQ(view.draggedNode(), 0);
        view.mouseDrag(mouseAt(view, from + juce::Point<float>(10.0f, -5.0f), 1, keys));
        view.mouseDrag(mouseAt(view, from + juce::Point<float>(40.0f, -20.0f), 1, keys));
        view.mouseUp(mouseAt(view, from + juce::Point<float>(40.0f, -20.0f), 1, keys));
        return std::pair<double, double>(logFreq() - f0, gain() - g0);
    };

    const auto [fullFreq, fullGain] = dragNode(plain);
    // 40 of the view's 224 px span a factor of 1000 in frequency; 20 of its
    // 27 px half-span are 18 dB * 20 / 27.
    EXPECT_NEAR(fullFreq, 40.0 / 224.0 * std::log(1000.0), 0.01);
    EXPECT_NEAR(fullGain, 18.0 * 20.0 / 27.0, 0.05);
    for (const auto& keys : { shift, ctrl })
    {
        const auto [fineFreq, fineGain] = dragNode(keys);
        EXPECT_NEAR(fineFreq, fullFreq / 10.0, 0.002);
        EXPECT_NEAR(fineGain, fullGain / 10.0, 0.01);
    }
}

} // namespace
