/*
 * The constructor creates the compact controls. Each one is bound to its parameter through the
 * site, except COMP, which is a free 0..1 knob. writeMacro turns a COMP position into writes of
 * the four compressor parameters inside one change gesture. refreshCompPanel reads the raw
 * parameter values each tick, repaints the COMP panel only when its texts change, and moves the
 * knob without notification unless it is being dragged. layOut sets the panel rectangles that
 * paint and the repaints use, so it must run before either.
 */
#include "CompactView.h"

#include "CompMacro.h"
#include "DecimalText.h"
#include "Fonts.h"
#include "Hints.h"
#include "ListenKnob.h"
#include "Palette.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"

#include <cmath>
#include <iterator>

namespace {

juce::String utf8(const char* s) { return juce::String::fromUTF8(s); }

// Wider than any compact knob: a knob's readout takes the knob's whole width.
constexpr int knobWidth = 96;

// The four parameters the COMP macro moves, in the order it writes them.
constexpr const char* macroParams[] { "comp_thresh", "comp_ratio", "comp_makeup", "comp_on" };

} // namespace

CompactView::CompactView(VovuzaAudioProcessor& p, const ControlSite& controlSite, const SpectrumBackdrop& backdrop)
    : processor(p), site(controlSite), analyzerSelector(p.parameters)
{
    // Any of these may be null; refreshCompPanel checks each one on every read.
    compOnValue = processor.parameters.getRawParameterValue("comp_on");
    compRatioValue = processor.parameters.getRawParameterValue("comp_ratio");
    compThreshValue = processor.parameters.getRawParameterValue("comp_thresh");

    site.setupKnob(hpf, "hpf", "HPF", ui::eq2, ui::compactHint("hpf"));
    site.setupKnob(low, "lf_gain", "LOW", ui::eq4, ui::compactHint("lf_gain"));
    site.setupKnob(high, "hf_gain", "HIGH", ui::eq1, ui::compactHint("hf_gain"));
    // One wording for one state, as on the large strip: BELL, lit while on.
    for (auto* shape : { &lowShape, &highShape })
        shape->setButtonText("BELL");
    site.setupToggle(lowShape, lowShapeAttachment, "lf_bell", ui::eq4, ui::compactHint("lf_bell"));
    site.setupToggle(highShape, highShapeAttachment, "hf_bell", ui::eq1, ui::compactHint("hf_bell"));
    // Held with the right button, HPF, LOW and HIGH listen to their band.
    for (auto* k : { &hpf, &low, &high })
        k->slider.listenTo(processor.audition(), ui::listenTargetOf(k->slider.getComponentID().toStdString()));

    eqCurve.setComponentID("eq_curve");
    // Each node pairs a frequency and a gain parameter with its band's colour, its label and the
    // listen target of its frequency.
    eqCurve.nodes[0] = { site.parameter("lf_freq"), site.parameter("lf_gain"), ui::eq4, "LOW",
                         ui::listenTargetOf("lf_freq") };
    eqCurve.nodes[1] = { site.parameter("hf_freq"), site.parameter("hf_gain"), ui::eq1, "HIGH",
                         ui::listenTargetOf("hf_freq") };
    eqCurve.audition = &processor.audition();
    eqCurve.setTooltip(ui::hint("eq_curve"));
    site.host.addAndMakeVisible(eqCurve);
    // Only a pointer is kept, so backdrop must outlive the view.
    eqCurve.backdrop = &backdrop;
    analyzerSelector.setComponentID("analyzer");
    site.host.addAndMakeVisible(analyzerSelector);

    site.setupKnob(attack, "tr_attack", "ATTACK", ui::dyn, ui::compactHint("tr_attack"));
    site.setupKnob(sustain, "tr_sustain", "SUSTAIN", ui::dyn, ui::compactHint("tr_sustain"));

    setupCompMacro();

    site.setupToggle(console, consoleAttachment, "console", ui::cons, ui::compactHint("console"));
    site.setupKnob(drive, "drive", "DRIVE", ui::cons, ui::compactHint("drive"));
    // DRIVE sits in a single row: its value to the left of the knob, its caption right-justified
    // next to it.
    drive.slider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 62, 15);
    drive.caption.setJustificationType(juce::Justification::centredRight);

    site.setupKnob(output, "output", "OUTPUT", ui::text, ui::compactHint("output"));
    // Readouts as wide as their knobs, so the longest values show whole.
    for (auto* k : { &hpf, &low, &high, &attack, &sustain, &output })
        k->slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, knobWidth, 15);
    meters.setComponentID("meters");
    meters.setTooltip(ui::hint("meters"));
    site.host.addAndMakeVisible(meters);
    polarity.setButtonText(utf8("\xc3\x98"));
    site.setupToggle(polarity, polarityAttachment, "polarity", ui::text, ui::compactHint("polarity"));
}

void CompactView::setupCompMacro()
{
    // COMP has no attachment: its range is continuous from 0 to 1, its text box is read-only, and
    // double-clicking returns it to 0, which switches the compressor off.
    site.setupCaption(comp.caption, "COMP", "comp.caption");

    auto& s = comp.slider;
    s.setComponentID("comp");
    s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    s.setRange(0.0, 1.0, 0.0);
    s.textFromValueFunction = [](double v) { return macro::valueText(v); };
    s.setTextBoxStyle(juce::Slider::TextBoxBelow, true, knobWidth, 15);
    s.setColour(juce::Slider::rotarySliderFillColourId, ui::dyn);
    s.setRepaintsOnMouseActivity(true);
    s.setDoubleClickReturnValue(true, 0.0);
    s.setTooltip(ui::hint("comp"));
    site.host.addAndMakeVisible(s);
    s.updateText();

    // A drag opens one gesture on all four parameters, so the host records the macro as a single
    // move. macroDragging also stops refreshCompPanel from repositioning the knob.
    s.onDragStart = [this] {
        macroDragging = true;
        for (const auto* id : macroParams)
            if (auto* p = site.parameter(id))
                p->beginChangeGesture();
    };
    s.onDragEnd = [this] {
        for (const auto* id : macroParams)
            if (auto* p = site.parameter(id))
                p->endChangeGesture();
        macroDragging = false;
    };
    // The refresh timer moves the knob without notification, so only the
    // user's own moves arrive here.
    s.onValueChange = [this] {
        if (macroDragging || comp.slider.isMouseButtonDown())
            writeMacro((float) comp.slider.getValue());
    };
}

void CompactView::writeMacro(float v)
{
    // Example: v = 0.4 writes -8 dB, 2.5:1, makeup 1 and on 1, each converted to its parameter's
    // normalised range; a missing parameter is skipped.
    const auto t = macro::targets(v);
    const float values[] { t.thresholdDb, t.ratio, t.makeup, t.on };
    for (size_t i = 0; i < std::size(macroParams); ++i)
        if (auto* p = site.parameter(macroParams[i]))
            p->setValueNotifyingHost(p->convertTo0to1(values[i]));
}

void CompactView::show(bool visible)
{
    // Each knob's caption is a separate component, so it is shown or hidden along with the slider.
    // The commands are left alone.
    for (auto* k : { &hpf, &low, &high, &attack, &sustain, &output, &drive, &comp })
    {
        k->caption.setVisible(visible);
        k->slider.setVisible(visible);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { &lowShape, &highShape, &meters, &eqCurve,
                                                                        &polarity, &console, &analyzerSelector })
        c->setVisible(visible);
}

void CompactView::layOut()
{
    const auto place = [](juce::Component& c, int x, int y, int w, int h) { c.setBounds(x, y, w, h); };
    const auto placeKnob = [&](Knob& k, int x, int captionY, int w, int sliderY, int sliderH) {
        place(k.caption, x, captionY, w, 14);
        place(k.slider, x, sliderY, w, sliderH);
    };

    place(polarity, 159, 13, 28, 22);
    // The panel rectangles stored here are the ones paint fills and refreshCompPanel repaints.
    consolePanel = { 10, 46, 240, 36 };
    place(console, 18, 53, 78, 22);
    place(drive.caption, 104, 49, 46, 30);
    place(drive.slider, 154, 49, 88, 30);
    eqPanel = { 10, 90, 240, 228 };
    place(eqCurve, 18, 112, 224, 74);
    // Sits on the EQ panel's title line (panel top 90 plus 6 gives 96), at its right end.
    place(analyzerSelector, 170, 93, 72, 16);
    placeKnob(hpf, 16, 192, 76, 208, 84);
    placeKnob(low, 92, 192, 76, 208, 84);
    placeKnob(high, 168, 192, 76, 208, 84);
    place(lowShape, 100, 292, 60, 20);
    place(highShape, 176, 292, 60, 20);
    transientsPanel = { 10, 326, 132, 126 };
    // Captions and values on the same lines as the COMP knob's.
    placeKnob(attack, 16, 346, 60, 362, 72);
    placeKnob(sustain, 76, 346, 60, 362, 72);
    compPanel = { 148, 326, 102, 126 };
    placeKnob(comp, 154, 346, 90, 362, 72);
    // Starts at y 434, directly below the COMP slider (362 + 72).
    compReadoutArea = { 154, 434, 90, 12 };
    metersPanel = { 10, 460, 240, 122 };
    place(meters, 18, 484, 146, 92);
    placeKnob(output, 170, 486, 72, 502, 72);
}

void CompactView::feed(const MeterReading& reading) { meters.feed(reading); }

void CompactView::refreshEqPanel()
{
    eqCurve.update(processor.settings().eq, processor.getSampleRate());
}

void CompactView::refreshAnalyzer(bool pictureChanged)
{
    analyzerSelector.refresh();
    if (pictureChanged)
        eqCurve.repaint();
}

void CompactView::refreshCompPanel(const std::optional<MeterReading>& reading)
{
    // Repaints only when the gain reduction moves by more than 0.05 dB. With no new reading, the
    // last value stays shown.
    if (reading && std::abs(reading->compGainDb - shownGainReduction) > 0.05f)
    {
        shownGainReduction = reading->compGainDb;
        site.host.repaint(compPanel);
    }

    // comp_on counts as on from 0.5 up. Missing parameters read as off, 1:1 and 0 dB.
    const bool compOn = compOnValue != nullptr && compOnValue->load() >= 0.5f;
    const float ratio = compRatioValue != nullptr ? compRatioValue->load() : 1.0f;
    const float threshold = compThreshValue != nullptr ? compThreshValue->load() : 0.0f;
    const auto readout = macro::readout(compOn, ratio, threshold);
    if (readout != compReadout)
    {
        compReadout = readout;
        site.host.repaint(compPanel);
    }

    // Skipped while dragging, so the knob is not pulled from under the user. The 0.0001 tolerance
    // avoids a reset on every tick. A threshold below -20 dB, set elsewhere, shows the knob at 1.
    if (! macroDragging)
    {
        const double target = macro::position(compOn, threshold);
        if (std::abs(comp.slider.getValue() - target) > 0.0001)
            comp.slider.setValue(target, juce::dontSendNotification);
    }
}

void CompactView::paintPanel(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& panelTitle,
                             const juce::String& rightText) const
{
    g.setColour(ui::panel);
    g.fillRoundedRectangle(area.toFloat(), 4.0f);
    // The title line is inset 8 px at the sides and 6 px from the top, and is at most 12 px tall.
    // Its sizes are held at 0 or more for small areas.
    const juce::Rectangle<int> line(area.getX() + 8, area.getY() + 6, std::max(0, area.getWidth() - 16),
                                    std::min(std::max(0, area.getHeight() - 12), 12));
    g.setFont(juce::Font(ui::bold(9.0f)));
    g.setColour(ui::textDim);
    g.drawText(panelTitle, line, juce::Justification::centredLeft, false);
    if (rightText.isNotEmpty())
    {
        g.setColour(ui::dyn);
        g.drawText(rightText, line, juce::Justification::centredRight, false);
    }
}

juce::Font CompactView::compReadoutFont() { return juce::Font(ui::regular(9.5f)); }

void CompactView::paint(juce::Graphics& g) const
{
    const bool english = ui::langEn();
    paintPanel(g, eqPanel, utf8("HPF \xc2\xb7 EQ"), {});
    paintPanel(g, transientsPanel, english ? "TRANSIENTS" : "TRANSITORIOS", {});
    paintPanel(g, compPanel, english ? "COMP" : "COMPRESOR",
               shownGainReduction < -0.05f ? vovuza::decimalText(shownGainReduction, 1) : juce::String());

    g.setFont(compReadoutFont());
    g.setColour(ui::textDim);
    g.drawText(compReadout, compReadoutArea, juce::Justification::centred, false);

    // The console panel has no title, only its rounded fill behind CONSOLE and DRIVE.
    g.setColour(ui::panel);
    g.fillRoundedRectangle(consolePanel.toFloat(), 4.0f);

    paintPanel(g, metersPanel, utf8("IN \xc2\xb7 GR \xc2\xb7 OUT"), {});
}
