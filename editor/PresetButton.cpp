/*
 * Fits the preset button's caption inside the pill less its side padding. The look-and-feel's
 * button font is first reduced in height, to no less than 0.8 of itself, and then narrowed
 * horizontally if the text still overflows. paintButton draws with captionFont() in captionArea(),
 * so measurement and drawing use the same area.
 */
#include "PresetButton.h"

#include <algorithm>

namespace {

constexpr int sidePadding = 5;
constexpr float smallestHeight = 0.8f;

float captionWidth(const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth(font, text);
}

} // namespace

juce::Rectangle<int> PresetButton::captionArea() const { return getLocalBounds().reduced(sidePadding, 0); }

juce::Font PresetButton::captionFont() const
{
    auto font = getLookAndFeel().getTextButtonFont(const_cast<PresetButton&>(*this), getHeight());
    const auto text = getButtonText();
    // A pixel to spare, so that rounding at any scale never cuts the arrow.
    const auto available = (float) captionArea().getWidth() - 1.0f;
    const float width = captionWidth(font, text);
    // Text that fits keeps the font; a zero width (empty caption) returns early, which also avoids
    // dividing by zero below.
    if (width <= available || width <= 0.0f)
        return font;

    // With 80 px free and a 100 px caption the height scales by 0.8; a 200 px caption gives 0.4,
    // but the floor holds it at 0.8.
    font = font.withHeight(font.getHeight() * std::max(smallestHeight, available / width));
    const float smaller = captionWidth(font, text);
    if (smaller > available)
        font = font.withHorizontalScale(font.getHorizontalScale() * available / smaller);
    return font;
}

void PresetButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground(g, *this, findColour(getToggleState() ? buttonOnColourId : buttonColourId), highlighted,
                            down);
    g.setFont(captionFont());
    // A disabled button draws its caption at half alpha.
    g.setColour(findColour(textColourOffId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.drawText(getButtonText(), captionArea(), juce::Justification::centred, false);
}
