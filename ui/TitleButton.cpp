/*
 * Paints nothing at rest, a white rounded fill at 4 % alpha on hover, and 8 % while pressed.
 */
#include "TitleButton.h"

TitleButton::TitleButton() : juce::Button({}) {}

void TitleButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    if (! down && ! over)
        return;
    g.setColour(juce::Colours::white.withAlpha(down ? 0.08f : 0.04f));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}
