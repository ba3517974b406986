/*
 * Paints an expand button as a rounded box with a filled triangle pointing right or left, either
 * alone or beside a caption. pointsRight, caption and showDot are the state paintButton reads. A
 * non-empty caption switches the box to a translucent tint and draws the text in a small bold
 * font. showDot adds a round marker near the left edge.
 */
#include "ExpandButton.h"

#include "Fonts.h"
#include "Palette.h"

namespace {

void fillTriangle(juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> tip)
{
    juce::Path p;
    p.addTriangle(a, b, tip);
    g.fillPath(p);
}

} // namespace

ExpandButton::ExpandButton() : juce::Button({}) {}

void ExpandButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const float cy = H / 2.0f;

    auto base = caption.isNotEmpty() ? ui::cons.withAlpha(0.22f) : ui::track;
    // Being pressed brightens the box more than hovering does, so a press still shows while the
    // pointer is over the button.
    if (down)
        base = base.brighter(0.15f);
    else if (over)
        base = base.brighter(0.07f);
    g.setColour(base);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);

    if (caption.isNotEmpty())
    {
        const float s = 0.26f * H;
        const float w = 0.9f * s;
        const juce::Font font(ui::bold(std::min(H / 2.0f, 11.0f)).withKerningFactor(0.08f));
        const float tw = juce::GlyphArrangement::getStringWidth(font, caption);
        // The caption, a 6-pixel gap and the triangle are centred as one group. For example, with
        // W 100, H 20 and tw 40: s is 5.2, w is 4.68 and x0 is 50 - 50.68 / 2 = 24.66.
        const float x0 = W / 2.0f - (tw + 6.0f + w) / 2.0f;

        g.setColour(ui::text);
        g.setFont(font);
        if (pointsRight)
        {
            g.drawText(caption, juce::Rectangle<float>(x0, 0.0f, tw, H), juce::Justification::centredLeft, false);
            const float x = x0 + tw + 6.0f;
            fillTriangle(g, { x, cy - s }, { x, cy + s }, { x + w, cy });
        }
        else
        {
            fillTriangle(g, { x0 + w, cy - s }, { x0 + w, cy + s }, { x0, cy });
            g.drawText(caption, juce::Rectangle<float>(x0 + w + 6.0f, 0.0f, tw, H), juce::Justification::centredLeft,
                       false);
        }

        if (showDot)
        {
            g.setColour(ui::cons);
            g.fillEllipse(6.5f, cy - 3.5f, 7.0f, 7.0f);
        }
        return;
    }

    // With no caption, the triangle moves 4 pixels right when the dot is shown, leaving room for
    // the dot at the left. The tip reaches 0.6w past cx and the base sits 0.5w behind it.
    const float cx = W / 2.0f + (showDot ? 4.0f : 0.0f);
    const float s = 0.32f * H;
    const float w = 0.9f * s;
    g.setColour(ui::text);
    if (pointsRight)
        fillTriangle(g, { cx - 0.5f * w, cy - s }, { cx - 0.5f * w, cy + s }, { cx + 0.6f * w, cy });
    else
        fillTriangle(g, { cx + 0.5f * w, cy - s }, { cx + 0.5f * w, cy + s }, { cx - 0.6f * w, cy });

    if (showDot)
    {
        g.setColour(ui::cons);
        g.fillEllipse(5.5f, cy - 3.5f, 7.0f, 7.0f);
    }
}
