/*
 * Builds the expanded view's channel strip from the layout tables in StripLayout. Each knob is a
 * Knob and each switch a Switch, and each carries an attachment to the parameter named by its ID.
 * The hit-shape and FOCUS buttons instead write their parameters through setPlain. The LISTEN
 * buttons drive the processor's audition. A timer, running only while the strip is visible, lights
 * the unattached buttons from the current parameter values, the key connection and the audition.
 * Positions come in editor coordinates and are moved up by top into the strip's own; paint draws
 * the panels behind the children.
 */
#include "WideStrip.h"

#include "StripLayout.h"

#include "Fonts.h"
#include "Hints.h"
#include "LangTooltipWindow.h"
#include "Texts.h"
#include "Palette.h"
#include "VovuzaAudioProcessor.h"
#include "vaz/TransientShaper.h"

#include <cmath>

namespace {

// Editor coordinates; the strip sits 44 px below the editor's top.
constexpr int top = 44;

// Two detector limits match when they lie within 2 % of each other.
bool matches(float value, double reference) { return std::abs(value / reference - 1.0) < 0.02; }

// The title box is a fixed 200 px; a longer title ends in an ellipsis.
void paintTitle(juce::Graphics& g, const char* title, juce::Colour colour, int x, int y)
{
    g.setColour(colour);
    g.setFont(juce::Font(ui::bold(10.0f).withKerningFactor(0.12f)));
    g.drawText(title, juce::Rectangle<int>(x, y, 200, 14), juce::Justification::centredLeft, true);
}

void fillPanel(juce::Graphics& g, juce::Colour fill, int x, int y, int w, int h)
{
    g.setColour(fill);
    g.fillRoundedRectangle(juce::Rectangle<int>(x, y, w, h).toFloat(), 5.0f);
}

} // namespace

WideStrip::WideStrip(VovuzaAudioProcessor& p) : processor(p)
{
    for (const auto& k : strip::kKnobs)
    {
        // Each Knob lives on the heap, so references taken inside knob(), such as the one the
        // onValueChange lambda captures, stay valid when the vector grows.
        auto& added = *knobs.emplace_back(std::make_unique<Knob>());
        knob(added, k.id, k.caption, k.colour, k.x, k.y, k.r, k.big, ui::hint(k.id));
    }

    for (auto& k : knobs)
    {
        const auto id = k->slider.getComponentID();
        auto& props = k->slider.getProperties();
        if (id == "comp_ratio")
            props.set("maxText", juce::String::fromUTF8("∞"));
        if (id == "hpf" || id == "lpf")
        {
            props.set("minText", "OFF");
            props.set("maxText", id == "hpf" ? "350" : "3k");
        }
        // DRIVE's caption stands to the left of its small knob, its value under
        // it. HYST's caption stands above its knob and its value under it, clear
        // of the end of RELEASE's scale beside it.
        if (id == "drive")
        {
            k->caption.setJustificationType(juce::Justification::centredRight);
            k->caption.setBounds(146, 5, 38, 12);
            k->value.setJustificationType(juce::Justification::centredRight);
            k->value.setBounds(136, 18, 48, 10);
        }
        if (id == "gate_hyst")
        {
            k->caption.setBounds(k->caption.getBounds().withY(k->slider.getY() - 15));
            k->value.setBounds(k->value.getBounds().withY(k->slider.getBottom() - 2));
        }
        // knob() registered the value area before the caption and value moved, so it is set again
        // from the final bounds, relative to the slider.
        ui::setValueArea(k->slider, k->value.getBounds() - k->slider.getPosition());
    }

    for (const auto& entry : strip::kSwitches)
    {
        // As with knobs, a heap-held Switch keeps its button's address fixed while the vector
        // grows, which the attachment made in toggle() depends on.
        auto& added = *switches.emplace_back(std::make_unique<Switch>());
        toggle(added.button, added.attachment, entry.id, entry.text, entry.colour, entry.x, entry.y, entry.w,
               ui::hint(entry.id));
    }

    // Hit shape: one gesture writes the shape's index.
    static const int xs[] = { 14, 56, 106 };
    static const int ws[] = { 38, 46, 40 };
    static const char* const names[] = { "SHARP", "NATURAL", "ROUND" };
    for (int i = 0; i < 3; ++i)
    {
        auto& button = shapeButtons[(size_t) i];
        button.setButtonText(names[i]);
        button.setComponentID("tr_shape." + juce::String(i));
        button.setClickingTogglesState(true);
        button.setColour(juce::TextButton::buttonOnColourId, ui::dyn);
        button.setTooltip(ui::hint("tr_shape"));
        // Fixed strip coordinates inside the TRANSIENTS panel, which spans y 350 to 438.
        button.setBounds(xs[i] + 12, 384, ws[i], 17);
        // Clicking a lit button toggles it off, but the same index is written again and the next
        // timer tick lights it back.
        button.onClick = [this, i] { setPlain("tr_shape", (float) i); };
        addAndMakeVisible(button);
    }

    // FOCUS: the detector's band limits from the shared presets, one gesture each.
    static const char* const bands[] = { "FULL", "LOW", "MID", "HIGH" };
    for (int i = 0; i < 4; ++i)
    {
        auto& button = focusButtons[(size_t) i];
        button.setButtonText(bands[i]);
        button.setComponentID("focus." + juce::String(i));
        button.setClickingTogglesState(true);
        button.setColour(juce::TextButton::buttonOnColourId, ui::dyn);
        button.setTooltip(ui::hint("focus"));
        // 30 px buttons on a 33 px step, at x 26, 59, 92 and 125.
        button.setBounds(26 + 33 * i, 415, 30, 17);
        // The two limits are written as two separate gestures, high-pass first.
        button.onClick = [this, i] {
            setPlain("tr_det_hp", (float) vaz::kFocus[i].highPassHz);
            setPlain("tr_det_lp", (float) vaz::kFocus[i].lowPassHz);
        };
        addAndMakeVisible(button);
    }

    for (size_t i = 0; i < listenButtons.size(); ++i)
    {
        const auto& row = strip::kListenSwitches[i];
        auto& button = listenButtons[i];
        toggle(button, row.id, "LISTEN", ui::warn, row.x, row.y, row.w, ui::hint(row.id));
        // The button is captured by reference; it is an element of a member std::array, so its
        // address does not change.
        button.onClick = [this, &button, target = row.target] {
            if (button.getToggleState())
                processor.audition().listen(target);
            else
                processor.audition().end(target);
            // Run at once, because only one listen plays, so turning one on can leave the other
            // switch lit until it is refreshed.
            showListen();
        };
    }

    // The first state, shown before the timer's first tick.
    showKeyInput();
    showListen();
}

// Stopped in the destructor's body, before any member is destroyed.
WideStrip::~WideStrip() { stopTimer(); }

void WideStrip::knob(Knob& k, const char* id, const char* label, juce::Colour colour, int x, int y, int r, bool big,
                     const juce::String& tooltip)
{
    // The bounds are a square of side d: a big knob gets 36 px around its arc for the scale, a
    // small one 10. With r = 20 that is 76 or 50.
    const int d = 2 * r + (big ? 36 : 10);
    auto& slider = k.slider;
    slider.setComponentID(id);
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour(juce::Slider::rotarySliderFillColourId, colour);
    slider.setRepaintsOnMouseActivity(true);
    // The readout shows the value at rest and on hover; the bubble only while dragging.
    slider.setPopupDisplayEnabled(true, false, this);
    slider.getProperties().set("scale", big);
    slider.getProperties().set("readout", big);
    slider.setTooltip(tooltip);
    slider.listenTo(processor.audition(), ui::listenTargetOf(id));
    // x and y are the centre in editor coordinates. Centre (100, 200) with r = 20 and big gives
    // bounds (62, 118, 76, 76).
    slider.setBounds(x - d / 2, y - top - d / 2, d, d);
    addAndMakeVisible(slider);

    if (auto* param = processor.parameters.getParameter(id))
    {
        k.attachment = std::make_unique<SliderAttachment>(processor.parameters, id, slider);
        // Double-click, or Alt-click, returns to the parameter's default.
        slider.setDoubleClickReturnValue(true, param->convertFrom0to1(param->getDefaultValue()));
    }

    auto& caption = k.caption;
    caption.setComponentID(juce::String(id) + ".caption");
    caption.setText(label, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(juce::Font(ui::bold(9.0f)));
    caption.setColour(juce::Label::textColourId, ui::textDim);
    caption.setInterceptsMouseClicks(false, false);
    // y is not moved by top here. Subtracting 32 or 41 therefore puts the caption's top 12 or 3 px
    // below the knob's rim in strip coordinates.
    caption.setBounds(x - 40, y + r - (big ? 32 : 41), 80, 12);
    addAndMakeVisible(caption);

    auto& value = k.value;
    value.setComponentID(juce::String(id) + ".value");
    value.setJustificationType(juce::Justification::centred);
    value.setFont(juce::Font(ui::regular(valueFontHeight)));
    value.setColour(juce::Label::textColourId, ui::text);
    value.setBorderSize({});
    value.setInterceptsMouseClicks(false, false);
    value.setBounds(valueBox(x, y, r, big));
    addAndMakeVisible(value);
    ui::setValueArea(slider, value.getBounds() - slider.getPosition());
    // k is heap-held, so the captured reference outlives any growth of knobs.
    slider.onValueChange = [&k] { showValue(k); };
    showValue(k);
}

juce::Rectangle<int> WideStrip::valueBox(int x, int y, int r, bool big)
{
    // A big knob: in its scale's opening, under the arc's ends and above the
    // scale's end texts. A small one: under its caption.
    if (big)
        return { x - 18, y - top + 17, 36, 10 };
    // The readout starts 14 px below the rim in strip coordinates. The small knob's caption starts
    // 3 px below the rim, so the readout sits under it.
    return { x - 30, y - top + r + 14, 60, 9 };
}

void WideStrip::showValue(Knob& k)
{
    k.value.setText(ui::withMinusSigns(k.slider.getTextFromValue(k.slider.getValue())), juce::dontSendNotification);
}

void WideStrip::toggle(juce::TextButton& button, std::unique_ptr<ButtonAttachment>& attachment, const char* id,
                       const char* label, juce::Colour colour, int x, int y, int w, const juce::String& tooltip)
{
    toggle(button, id, label, colour, x, y, w, tooltip);
    // Only the overload with an attachment reaches this; the LISTEN buttons use the other one and
    // stay unattached.
    if (processor.parameters.getParameter(id) != nullptr)
        attachment = std::make_unique<ButtonAttachment>(processor.parameters, id, button);
}

void WideStrip::toggle(juce::TextButton& button, const char* id, const char* label, juce::Colour colour, int x, int y,
                       int w, const juce::String& tooltip)
{
    button.setComponentID(id);
    button.setButtonText(juce::String::fromUTF8(label));
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonOnColourId, colour);
    button.setTooltip(tooltip);
    button.setBounds(x, y - top, w, 17);
    addAndMakeVisible(button);
}

void WideStrip::setPlain(const char* id, float value)
{
    auto* param = processor.parameters.getParameter(id);
    if (param == nullptr)
        return;
    // The begin and end around one write make it a single gesture for the host. The value is in
    // plain units, e.g. 2 for ROUND, and is normalized here.
    param->beginChangeGesture();
    param->setValueNotifyingHost(param->convertTo0to1(value));
    param->endChangeGesture();
}

void WideStrip::visibilityChanged()
{
    // The timer runs only while the strip can be seen.
    if (isVisible())
        startTimer(timerMs);
    else
        stopTimer();
}

void WideStrip::timerCallback()
{
    // A missing parameter gives the fallback: -1 for the shape, which lights no button, and 0 for
    // both limits.
    const auto raw = [this](const char* id, float fallback) {
        const auto* value = processor.parameters.getRawParameterValue(id);
        return value != nullptr ? value->load() : fallback;
    };
    // The cast truncates toward zero, so a stored 1.0 lights NATURAL.
    const int shape = (int) raw("tr_shape", -1.0f);
    const float hp = raw("tr_det_hp", 0.0f);
    const float lp = raw("tr_det_lp", 0.0f);

    int focus = -1;
    // The first preset whose two limits both match wins. A high-pass of 101.5 against a preset's
    // 100 is off by 1.5 %, so it matches.
    for (int i = 0; i < 4 && focus < 0; ++i)
        if (matches(hp, vaz::kFocus[i].highPassHz) && matches(lp, vaz::kFocus[i].lowPassHz))
            focus = i;

    for (int i = 0; i < 3; ++i)
        shapeButtons[(size_t) i].setToggleState(shape == i, juce::dontSendNotification);
    for (int i = 0; i < 4; ++i)
        focusButtons[(size_t) i].setToggleState(focus == i, juce::dontSendNotification);

    // Also run every tick, because the key connection can change without any click here.
    showKeyInput();
    showListen();
}

void WideStrip::showListen()
{
    const auto playing = processor.audition().current();
    for (size_t i = 0; i < listenButtons.size(); ++i)
        listenButtons[i].setToggleState(playing == strip::kListenSwitches[i].target, juce::dontSendNotification);
}

void WideStrip::showKeyInput()
{
    const bool connected = processor.keyConnected();
    for (const char* id : { "gate_key", "comp_key" })
        if (auto* button = dynamic_cast<juce::Button*>(findChildWithID(id)))
        {
            const bool waiting = button->getToggleState() && ! connected;
            button->setAlpha(waiting ? keyWaitingAlpha : 1.0f);
            const auto tooltip = waiting ? ui::keyWithoutInputHint(id) : ui::hint(id);
            // The tooltip is only written when it differs, so a tick with nothing changed sets
            // nothing.
            if (button->getTooltip() != tooltip)
                button->setTooltip(tooltip);
        }
}

void WideStrip::paint(juce::Graphics& g)
{
    // Strip coordinates; tx and ty place each title. The untitled panel2 entry fills the area
    // under the Visor.
    const struct { const char* title; juce::Colour fill, colour; int x, y, w, h, tx, ty; } panels[] = {
        { "CONSOLE", ui::panel, ui::cons, 12, 0, 262, 34, 22, 10 },
        { "GATE", ui::panel, ui::text, 12, 40, 262, 124, 22, 49 },
        { "COMPRESSOR", ui::panel, ui::text, 12, 170, 262, 174, 22, 179 },
        { "TRANSIENTS", ui::panel, ui::text, 12, 350, 262, 88, 22, 359 },
        { nullptr, ui::panel2, {}, 12, 444, 262, 222, 0, 0 },   // under the Visor
        { "FILTERS", ui::panel, ui::eq2, 286, 0, 262, 100, 296, 9 },
        { "EQUALIZER", ui::panel, ui::textDim, 286, 318, 262, 30, 298, 326 },
        { "MASTER", ui::panel, ui::text, 286, 566, 262, 100, 296, 575 },
    };
    for (const auto& p : panels)
    {
        fillPanel(g, p.fill, p.x, p.y, p.w, p.h);
        if (p.title != nullptr)
            paintTitle(g, p.title, p.colour, p.tx, p.ty);
    }

    // The four bands: panel, a stripe of the band's colour along its left edge, title.
    const struct { int y; const char* name; juce::Colour colour; } bands[] = {
        { 150, "HF", ui::eq1 }, { 256, "HMF", ui::eq2 }, { 398, "LMF", ui::eq3 }, { 504, "LF", ui::eq4 },
    };
    for (const auto& b : bands)
    {
        // b.y is in editor coordinates. The panel starts at b.y - 44, the stripe 6 px below that
        // and 88 px tall within the 100 px panel, and the title 9 px below the panel's top.
        fillPanel(g, ui::panel, 286, b.y - top, 262, 100);
        g.setColour(b.colour);
        g.fillRoundedRectangle(juce::Rectangle<int>(286, b.y - 38, 4, 88).toFloat(), 2.0f);
        paintTitle(g, b.name, b.colour, 298, b.y - 35);
    }

    g.setColour(ui::textDim);
    g.setFont(ui::regular(8.0f));
    // Each label sits 12 px above its row of buttons, at 384 and 415.
    g.drawText("HIT SHAPE", juce::Rectangle<int>(26, 372, 80, 10), juce::Justification::centredLeft, false);
    g.drawText("FOCUS", juce::Rectangle<int>(26, 403, 80, 10), juce::Justification::centredLeft, false);
}
