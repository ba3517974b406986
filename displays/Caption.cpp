/*
 * Draws a caption over a background plate that is sized from the text's measured width plus 4 px
 * and placed in the area with the text's own justification.
 */
#include "Caption.h"

#include "Fonts.h"
#include "Palette.h"

namespace captions {

void draw(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification,
          juce::Colour colour)
{
    const juce::Font font(ui::regular(fontHeight));
    const auto shown = ui::withMinusSigns(text);
    const float width = juce::GlyphArrangement::getStringWidth(font, shown) + 4.0f;
    // The plate is 11 px high (fontHeight + 2) and is clipped to the area grown 1 px vertically,
    // so a wide caption never spills sideways.
    const auto plate = justification.appliedToRectangle(juce::Rectangle<float>(width, fontHeight + 2.0f), area)
                           .getIntersection(area.expanded(0.0f, 1.0f));
    g.setColour(ui::panel2);
    g.fillRoundedRectangle(plate, 2.0f);
    g.setColour(colour);
    g.setFont(font);
    // Trimming 2 px per side matches the plate's 4 px padding.
    g.drawText(shown, area.reduced(2.0f, 0.0f), justification, false);
}

} // namespace captions
