/*
 * Draws the framework's widgets in the editor's style. The constructor fills the colour table that
 * the base class and these overrides read through findColour, and each draw override paints from
 * the ui palette. A rotary knob is drawn as a track arc, a value arc, a round body, an optional
 * listen ring and a pointer, with its scale drawn first when the "scale" property is set. A
 * tooltip is laid out by tipLayout twice: once in getTooltipBounds to size the bubble and again in
 * drawTooltip to draw it, so both agree.
 */
#include "VovuzaLookAndFeel.h"

#include "DecimalText.h"
#include "Fonts.h"
#include "ListenKnob.h"
#include "Palette.h"

#include <cmath>

namespace {

// A text button that toggles on click and is on draws in its "on" colours.
bool isLit(const juce::Button& button)
{
    // Both conditions are needed: a button that does not toggle on click keeps its off colours
    // even when its toggle state is set.
    return button.getToggleState() && button.getClickingTogglesState();
}

float enabledAlpha(const juce::Component& c, float disabledAlpha)
{
    // Full opacity when enabled; callers pass their own dimming, 0.5 for buttons and 0.4 for
    // labels.
    return c.isEnabled() ? 1.0f : disabledAlpha;
}

// Hints: 13 px text wrapping at 260 px; line breaks in the text are kept.
juce::TextLayout tipLayout(const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    // The text colour is part of the layout, so drawTooltip sets no colour for the text.
    s.append(text, juce::Font(ui::regular(13.0f)), ui::text);
    juce::TextLayout layout;
    layout.createLayout(s, 260.0f);
    return layout;
}

// Angles are clockwise from twelve o'clock.
juce::Point<float> pointAt(juce::Point<float> centre, float radius, float angle)
{
    // Screen y grows downward, so angles turn clockwise: at angle pi/2 the point lies radius to
    // the right of centre.
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}

void strokeArc(juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // The last argument, true, starts a new sub-path, so the arc is not joined to any earlier
    // point.
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawScale(juce::Graphics& g, const juce::Slider& slider, juce::Point<float> centre, float r,
               float startAngle, float endAngle)
{
    // A knob that writes its value in the scale's opening leaves out the dots
    // at the ends, which would crowd the value; its end texts mark the ends.
    const auto& props = slider.getProperties();
    const bool readout = static_cast<bool>(props["readout"]);
    g.setColour(ui::textDim);
    // Seven dots at sixths of the sweep (i = 0..6); with a readout, only the five inner ones (i =
    // 1..5) are drawn. A missing "readout" property converts to false.
    for (int i = readout ? 1 : 0; i <= (readout ? 5 : 6); ++i)
    {
        const auto dot = pointAt(centre, r + 6.0f, startAngle + (float) i / 6.0f * (endAngle - startAngle));
        g.fillEllipse(dot.x - 1.2f, dot.y - 1.2f, 2.4f, 2.4f);
    }

    const auto endText = [&](const char* key, double value) {
        // An explicit "minText" or "maxText" property takes the place of the formatted range end;
        // both kinds pass through ui::withMinusSigns.
        return props.contains(key) ? ui::withMinusSigns(props[key].toString()) : VovuzaLookAndFeel::scaleText(value);
    };
    // Uses the same r as the dots, so the texts (at r + 9) sit just beyond the dots (at r + 6).
    const auto ends = VovuzaLookAndFeel::scaleEnds(centre, r, startAngle, endAngle);
    g.setColour(ui::scaleText);
    g.setFont(ui::regular(VovuzaLookAndFeel::scaleFontHeight));
    g.drawText(endText("minText", slider.getMinimum()), ends.low, juce::Justification::centredRight, false);
    g.drawText(endText("maxText", slider.getMaximum()), ends.high, juce::Justification::centredLeft, false);
}

} // namespace

VovuzaLookAndFeel::VovuzaLookAndFeel()
{
    const auto clear = juce::Colours::transparentBlack;
    setColour(juce::Slider::textBoxTextColourId, ui::text);
    // Slider text boxes get no outline or fill; only their text shows.
    setColour(juce::Slider::textBoxOutlineColourId, clear);
    setColour(juce::Slider::textBoxBackgroundColourId, clear);
    setColour(juce::Slider::rotarySliderFillColourId, ui::text);
    setColour(juce::Label::textColourId, ui::text);
    // A lit button is drawn in the main text colour with window-coloured text, which inverts the
    // off state's dim text on the track colour.
    setColour(juce::TextButton::buttonOnColourId, ui::text);
    setColour(juce::TextButton::textColourOnId, ui::bg);
    setColour(juce::TextButton::textColourOffId, ui::textDim);
    setColour(juce::TextEditor::backgroundColourId, ui::panel2);
    setColour(juce::TextEditor::textColourId, ui::text);
    setColour(juce::TextEditor::outlineColourId, ui::track);
    setColour(juce::TextEditor::focusedOutlineColourId, ui::text.withAlpha(0.5f));
    setColour(juce::AlertWindow::backgroundColourId, ui::panel);
    setColour(juce::AlertWindow::textColourId, ui::text);
    setColour(juce::AlertWindow::outlineColourId, ui::track);
    setColour(juce::PopupMenu::backgroundColourId, ui::panel);
    setColour(juce::PopupMenu::textColourId, ui::text);
    setColour(juce::PopupMenu::headerTextColourId, ui::textDim);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, ui::panel2.brighter(0.15f));
    setColour(juce::PopupMenu::highlightedTextColourId, ui::text);
}

VovuzaLookAndFeel::~VovuzaLookAndFeel() = default;

void VovuzaLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool over, bool down)
{
    // The backgroundColour argument is ignored: lit buttons take buttonOnColourId, and every other
    // button takes ui::track.
    auto colour = isLit(button) ? button.findColour(juce::TextButton::buttonOnColourId) : ui::track;
    // Pressed takes precedence over hover when both hold.
    if (down)
        colour = colour.brighter(0.15f);
    else if (over)
        colour = colour.brighter(0.07f);

    g.setColour(colour.withMultipliedAlpha(enabledAlpha(button, 0.5f)));
    g.fillRoundedRectangle(button.getLocalBounds().toFloat(), 3.0f);
}

juce::Font VovuzaLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Bold text at 52 % of the button height, capped at 11: a 20 px button gets 10.4, and any
    // button taller than about 21.2 px gets 11.
    return juce::Font(ui::bold(std::min(0.52f * (float) buttonHeight, 11.0f)).withKerningFactor(0.06f));
}

void VovuzaLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    const auto colourId = isLit(button) ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(button.findColour(colourId).withMultipliedAlpha(enabledAlpha(button, 0.5f)));
    // true lets text that is too long end in an ellipsis.
    g.drawText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void VovuzaLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // While the label is being edited, only the outline is painted; its text editor draws the
    // text.
    if (label.isBeingEdited())
    {
        g.setColour(label.findColour(juce::Label::outlineWhenEditingColourId));
        // Insets the 1 px outline 2 px at the sides and 0.5 px at the top and bottom; std::max
        // keeps the size non-negative on tiny labels.
        g.drawRoundedRectangle(2.0f, 0.5f, std::max(0.0f, (float) label.getWidth() - 4.0f),
                               std::max(0.0f, (float) label.getHeight() - 1.0f), 3.0f, 1.0f);
        return;
    }

    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(enabledAlpha(label, 0.4f)));
    g.setFont(getLabelFont(label));
    // At most one line, with a minimum horizontal scale of 1, so the text is never squashed to
    // fit.
    g.drawFittedText(label.getText(), label.getBorderSize().subtractedFrom(label.getLocalBounds()),
                     label.getJustificationType(), 1, 1.0f);
}

void VovuzaLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    // Draws inside a 3 px margin. R is half the shorter side, so the knob stays round in a
    // non-square area.
    const auto area = juce::Rectangle<int>(x, y, width, height).reduced(3).toFloat();
    const float R = 0.5f * std::min(area.getWidth(), area.getHeight());
    const auto centre = area.getCentre();
    // v is the pointer angle: a proportion of 0.5 puts it midway between the start and end angles.
    const float v = startAngle + proportion * (endAngle - startAngle);

    const bool hasScale = static_cast<bool>(slider.getProperties()["scale"]);
    // With a scale, 15 px of the radius is left for the dots and end texts, the same amount
    // scaleEnds expects.
    const float r = hasScale ? R - 15.0f : R - 2.0f;
    if (hasScale)
        drawScale(g, slider, centre, r, startAngle, endAngle);

    const bool enabled = slider.isEnabled();
    const float alpha = enabled ? 1.0f : 0.3f;
    const bool hover = enabled && slider.isMouseOverOrDragging();
    // The arc is 16 % of the radius thick, but at least 3 px: r = 30 gives 4.8, and r = 15 gives
    // 3.
    const float t = std::max(0.16f * r, 3.0f);

    // On a very small knob r can be non-positive; the track is then skipped.
    if (r > 0.0f)
    {
        g.setColour(ui::track);
        strokeArc(g, centre, r, startAngle, endAngle, t);
    }

    // A bipolar knob's arc grows from the angle of 0 in either direction.
    float origin = startAngle;
    // Only a range that spans 0 gets a bipolar origin, so 0..10 or -24..-1 grow from the start
    // angle. For a linear -12..12, 0 sits at proportion 0.5, midway in the sweep.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        origin = startAngle + (float) slider.valueToProportionOfLength(0.0) * (endAngle - startAngle);
    // A value within 0.01 rad of the origin draws no fill arc, so a bipolar knob at 0 shows the
    // bare track.
    if (std::abs(v - origin) > 0.01f)
    {
        g.setColour(slider.findColour(juce::Slider::rotarySliderFillColourId).withMultipliedAlpha(alpha));
        // min and max put the angles in order, so the arc always runs from the smaller angle to
        // the larger.
        strokeArc(g, centre, r, std::min(v, origin), std::max(v, origin), t);
    }

    // The body sits inside the arc, less half its thickness and a 3 px gap. If nothing is left,
    // the body, the ring and the pointer are all skipped.
    const float b = r - 0.5f * t - 3.0f;
    if (b <= 0.0f)
        return;
    g.setColour((hover ? ui::panel2.brighter(0.12f) : ui::panel2).withMultipliedAlpha(alpha));
    g.fillEllipse(centre.x - b, centre.y - b, 2.0f * b, 2.0f * b);

    // A knob held to listen to its band: ringed in the LISTEN light's colour,
    // in the gap between its body and its arc, as the EQ circles are.
    const auto* knob = dynamic_cast<const ui::ListenKnob*>(&slider);
    if (knob != nullptr && knob->heldListen() != vaz::ListenTarget::none)
    {
        // 1.5 px outside the body puts the 2 px ring inside the 3 px gap before the arc's inner
        // edge.
        const float ring = b + 1.5f;
        g.setColour(ui::warn);
        g.drawEllipse(centre.x - ring, centre.y - ring, 2.0f * ring, 2.0f * ring, 2.0f);
    }

    g.setColour(ui::text.withMultipliedAlpha(alpha));
    // The pointer runs from 25 % to 85 % of the body radius along angle v, and is at least 2.5 px
    // thick.
    g.drawLine(juce::Line<float>(pointAt(centre, 0.25f * b, v), pointAt(centre, 0.85f * b, v)),
               std::max(0.14f * b, 2.5f));
}

juce::Label* VovuzaLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The base class creates the label; its colours and font are then replaced, so an outline
    // shows only while editing.
    auto* box = LookAndFeel_V4::createSliderTextBox(slider);
    box->setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    box->setColour(juce::Label::outlineWhenEditingColourId, ui::text.withAlpha(0.5f));
    box->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    box->setColour(juce::Label::textColourId, ui::text);
    box->setFont(juce::Font(ui::regular(10.5f)));
    return box;
}

juce::Rectangle<int> VovuzaLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = tipLayout(tipText);
    // Rounded up to whole pixels, so the text fits inside the bubble.
    const int w = (int) std::ceil(layout.getWidth());
    const int h = (int) std::ceil(layout.getHeight());

    // The bubble opens away from the pointer's half of the area: to its left in the right half,
    // above it in the lower half.
    const bool rightHalf = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2;
    const bool lowerHalf = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2;
    // Adds 10 px of padding at the left and right and 7 px at the top and bottom, the inset
    // drawTooltip uses: a 200 x 30 layout gives a 220 x 44 box. constrainedWithin then moves the
    // box back inside parentArea.
    return juce::Rectangle<int>(rightHalf ? screenPos.x - (w + 32) : screenPos.x + 24,
                                lowerHalf ? screenPos.y - (h + 20) : screenPos.y + 6,
                                w + 20, h + 14)
        .constrainedWithin(parentArea);
}

void VovuzaLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour(ui::panel2.brighter(0.08f));
    g.fillRoundedRectangle(juce::Rectangle<int>(width, height).toFloat(), 4.0f);
    // The layout is rebuilt from the same text, so it wraps exactly as it did when
    // getTooltipBounds sized the bubble.
    tipLayout(text).draw(g, juce::Rectangle<float>(10.0f, 7.0f, (float) std::max(0, width - 20),
                                                   (float) std::max(0, height - 14)));
}

VovuzaLookAndFeel::ScaleEnds VovuzaLookAndFeel::scaleEnds(juce::Point<float> centre, float arcRadius,
                                                          float startAngle, float endAngle)
{
    // Each text hangs from its end of the sweep, 9 px outside the arc, toward
    // the outside, its box's top a little under the end so that the text
    // clears a value written in the opening.
    const auto low = pointAt(centre, arcRadius + 9.0f, startAngle);
    const auto high = pointAt(centre, arcRadius + 9.0f, endAngle);
    // Each box is 26 px wide and two pixels taller than the font.
    const float h = scaleFontHeight + 2.0f;
    // low ends at the start point (x - 26 to x) and high begins at the end point, so each text
    // reaches outward from its end of the sweep.
    return { { low.x - 26.0f, low.y + 0.25f, 26.0f, h }, { high.x, high.y + 0.25f, 26.0f, h } };
}

juce::String VovuzaLookAndFeel::scaleText(double value)
{
    const double magnitude = std::abs(value);
    juce::String text;
    // 1000 and above is written in thousands: with one decimal below 10000 (1500 -> 1.5k), rounded
    // above that (20000 -> 20k).
    if (magnitude >= 1000.0)
        text = (magnitude < 10000.0 ? vovuza::decimalText(value / 1000.0, 1)
                                    : juce::String(juce::roundToInt(value / 1000.0)))
             + "k";
    else if (magnitude < 10.0 && std::abs(value - std::round(value)) > 0.01)
        text = vovuza::decimalText(value, 1);
    else
        text = juce::String(juce::roundToInt(value));
    // Every branch passes through withMinusSigns, so negative ends read with the same minus sign
    // as explicit end texts.
    return ui::withMinusSigns(text);
}
