/*
 * Slows knob drags and wheel turns by fineFactor while wantsFineAdjustment holds: FineDrag keeps
 * its own drag position, and FineSlider hands that position to the base slider in place of the
 * pointer.
 */
#include "FineAdjust.h"

namespace ui {

bool wantsFineAdjustment(const juce::ModifierKeys& mods) { return mods.isShiftDown() || mods.isCommandDown(); }

void FineDrag::start(juce::Point<float> pointer) { lastPointer = position = pointer; }

juce::Point<float> FineDrag::follow(juce::Point<float> pointer, const juce::ModifierKeys& mods)
{
    position += (pointer - lastPointer) * (wantsFineAdjustment(mods) ? fineFactor : 1.0f);
    lastPointer = pointer;
    return position;
}

FineSlider::FineSlider()
{
    // The false stops any modifier key from swapping the slider into velocity mode, which leaves
    // Ctrl free for fine adjustment.
    setVelocityModeParameters(1.0, 1, 0.0, false);
}

void FineSlider::mouseDown(const juce::MouseEvent& e)
{
    drag.start(e.position);
    juce::Slider::mouseDown(e);
}

void FineSlider::mouseDrag(const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag(e.withNewPosition(drag.follow(e.position, e.mods)));
}

void FineSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto turned = wheel;
    if (wantsFineAdjustment(e.mods))
    {
        turned.deltaX *= fineFactor;
        turned.deltaY *= fineFactor;
    }
    juce::Slider::mouseWheelMove(e, turned);
}

} // namespace ui
