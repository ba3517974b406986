#include "VovuzaContent.h"

#include "CompMacro.h"
#include "DecimalText.h"
#include "Fonts.h"
#include "HiddenActivity.h"
#include "Hints.h"
#include "Palette.h"
#include "PresetLibrary.h"
#include "PresetMenu.h"
#include "Resources.h"
#include "SettingsStore.h"
#include "StateIo.h"
#include "Texts.h"
#include "ViewGeometry.h"
#include "VovuzaAudioProcessor.h"

namespace {

juce::String utf8(const char* s) { return juce::String::fromUTF8(s); }

// The four parameters the COMP macro moves, in the order it writes them.
constexpr const char* macroParams[] { "comp_thresh", "comp_ratio", "comp_makeup", "comp_on" };

} // namespace

VovuzaContent::VovuzaContent(VovuzaAudioProcessor& p)
    : processor(p), spectrum(p), analyzerSelector(p.parameters), strip(p), visor(p)
{
    setLookAndFeel(&lookAndFeel);
    setWantsKeyboardFocus(true);

    compOnValue = processor.parameters.getRawParameterValue("comp_on");
    compRatioValue = processor.parameters.getRawParameterValue("comp_ratio");
    compThreshValue = processor.parameters.getRawParameterValue("comp_thresh");

    setupKnob(hpf, "hpf", "HPF", ui::eq2, ui::compactHint("hpf"));
    setupKnob(low, "lf_gain", "LOW", ui::eq4, ui::compactHint("lf_gain"));
    setupKnob(high, "hf_gain", "HIGH", ui::eq1, ui::compactHint("hf_gain"));
    setupToggle(lowShape, lowShapeAttachment, "lf_bell", ui::eq4, ui::compactHint("lf_bell"));
    setupToggle(highShape, highShapeAttachment, "hf_bell", ui::eq1, ui::compactHint("hf_bell"));

    eqCurve.setComponentID("eq_curve");
    eqCurve.nodes[0] = { processor.parameters.getParameter("lf_freq"), processor.parameters.getParameter("lf_gain"),
                         ui::eq4, "LOW" };
    eqCurve.nodes[1] = { processor.parameters.getParameter("hf_freq"), processor.parameters.getParameter("hf_gain"),
                         ui::eq1, "HIGH" };
    eqCurve.setTooltip(ui::hint("eq_curve"));
    addAndMakeVisible(eqCurve);
    eqCurve.backdrop = &spectrum.backdrop();
    analyzerSelector.setComponentID("analyzer");
    addAndMakeVisible(analyzerSelector);

    setupKnob(attack, "tr_attack", "ATTACK", ui::dyn, ui::compactHint("tr_attack"));
    setupKnob(sustain, "tr_sustain", "SUSTAIN", ui::dyn, ui::compactHint("tr_sustain"));

    setupCompMacro();

    setupToggle(console, consoleAttachment, "console", ui::cons, ui::compactHint("console"));
    setupKnob(drive, "drive", "DRIVE", ui::cons, ui::compactHint("drive"));
    drive.slider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 62, 15);
    drive.caption.setJustificationType(juce::Justification::centredRight);

    setupKnob(output, "output", "OUTPUT", ui::text, ui::compactHint("output"));
    meters.setComponentID("meters");
    meters.setTooltip(ui::hint("meters"));
    addAndMakeVisible(meters);
    polarity.setButtonText(utf8("\xc3\x98"));
    setupToggle(polarity, polarityAttachment, "polarity", ui::text, ui::compactHint("polarity"));

    setupCommands();

    emblem = juce::Drawable::createFromImageData(resources::emblemSvg, resources::emblemSvgSize);

    expandArrow.setComponentID("expand_arrow");
    expandButton.setComponentID("expand_button");
    for (auto* b : { &expandArrow, &expandButton })
    {
        b->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        b->onClick = [this] { toggleView(); };
        addAndMakeVisible(*b);
    }
    strip.setComponentID("strip");
    visor.setComponentID("visor");
    addChildComponent(strip);
    addChildComponent(visor);
    visor.showSpectrum(spectrum.backdrop());
    ledColumn.setComponentID("led_column");
    ledColumn.setTooltip(ui::hint("led_column"));
    addChildComponent(ledColumn);

    addMouseListener(this, true);

    const bool tips = vovuza::readSetting(vovuza::currentTips, vovuza::settingKeys::tips, 1) == 1;
    hints.setToggleState(tips, juce::dontSendNotification);
    setTooltipsEnabled(tips);

    expanded = static_cast<bool>(processor.parameters.state.getProperty(vovuza::props::expanded, false));
    updateExpandButton();
    const auto size = view::logicalSize(expanded);
    setSize(size.width, size.height);

    startTimer(timerMs);
}

VovuzaContent::~VovuzaContent()
{
    removeMouseListener(this);
    stopTimer();
    setLookAndFeel(nullptr);
}

juce::RangedAudioParameter* VovuzaContent::parameter(const char* paramId) const
{
    return processor.parameters.getParameter(paramId);
}

void VovuzaContent::setupKnob(Knob& knob, const char* paramId, const char* caption, juce::Colour colour,
                              const juce::String& tooltip)
{
    knob.caption.setText(caption, juce::dontSendNotification);
    knob.caption.setJustificationType(juce::Justification::centred);
    knob.caption.setFont(juce::Font(ui::bold(10.5f)));
    knob.caption.setColour(juce::Label::textColourId, ui::textDim);
    knob.caption.setComponentID(juce::String(paramId) + ".caption");
    addAndMakeVisible(knob.caption);

    auto& s = knob.slider;
    s.setComponentID(paramId);
    s.setRepaintsOnMouseActivity(true);
    s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 64, 15);
    s.setColour(juce::Slider::rotarySliderFillColourId, colour);
    s.setTooltip(tooltip);
    addAndMakeVisible(s);

    if (auto* p = parameter(paramId))
    {
        knob.attachment = std::make_unique<SliderAttachment>(processor.parameters, paramId, s);
        s.setDoubleClickReturnValue(true, p->convertFrom0to1(p->getDefaultValue()));
    }
}

void VovuzaContent::setupToggle(juce::TextButton& button, std::unique_ptr<ButtonAttachment>& attachment,
                                const char* paramId, juce::Colour colour, const juce::String& tooltip)
{
    button.setComponentID(paramId);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonOnColourId, colour);
    button.setTooltip(tooltip);
    addAndMakeVisible(button);
    if (parameter(paramId) != nullptr)
        attachment = std::make_unique<ButtonAttachment>(processor.parameters, paramId, button);
}

void VovuzaContent::setupCompMacro()
{
    comp.caption.setText("COMP", juce::dontSendNotification);
    comp.caption.setJustificationType(juce::Justification::centred);
    comp.caption.setFont(juce::Font(ui::bold(10.5f)));
    comp.caption.setColour(juce::Label::textColourId, ui::textDim);
    comp.caption.setComponentID("comp.caption");
    addAndMakeVisible(comp.caption);

    auto& s = comp.slider;
    s.setComponentID("comp");
    s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    s.setRange(0.0, 1.0, 0.0);
    s.textFromValueFunction = [](double v) { return macro::valueText(v); };
    s.setTextBoxStyle(juce::Slider::TextBoxBelow, true, 64, 15);
    s.setColour(juce::Slider::rotarySliderFillColourId, ui::dyn);
    s.setRepaintsOnMouseActivity(true);
    s.setDoubleClickReturnValue(true, 0.0);
    s.setTooltip(ui::hint("comp"));
    addAndMakeVisible(s);
    s.updateText();

    s.onDragStart = [this] {
        macroDragging = true;
        for (const auto* id : macroParams)
            if (auto* p = parameter(id))
                p->beginChangeGesture();
    };
    s.onDragEnd = [this] {
        for (const auto* id : macroParams)
            if (auto* p = parameter(id))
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

void VovuzaContent::writeMacro(float v)
{
    const auto t = macro::targets(v);
    const float values[] { t.thresholdDb, t.ratio, t.makeup, t.on };
    for (size_t i = 0; i < std::size(macroParams); ++i)
        if (auto* p = parameter(macroParams[i]))
            p->setValueNotifyingHost(p->convertTo0to1(values[i]));
}

void VovuzaContent::setupCommands()
{
    setupToggle(bypass, bypassAttachment, "bypass", ui::warn, ui::hint("bypass"));
    setupToggle(levelMatch, levelMatchAttachment, "level_match", ui::text, ui::hint("level_match"));
    setupToggle(delta, deltaAttachment, "delta", ui::warn, ui::hint("delta"));

    presets.setComponentID("presets");
    presets.setColour(juce::TextButton::textColourOffId, ui::text);
    presets.setTooltip(ui::hint("presets"));
    presets.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible(presets);

    undo.setComponentID("undo");
    undo.setTooltip(ui::hint("undo"));
    undo.onClick = [this] { processor.undoManager.undo(); };
    redo.setComponentID("redo");
    redo.setTooltip(ui::hint("redo"));
    redo.onClick = [this] { processor.undoManager.redo(); };

    const auto abTip = ui::hint("a_b");
    slotA.setComponentID("a");
    slotB.setComponentID("b");
    for (auto* b : { &slotA, &slotB })
    {
        b->setClickingTogglesState(false);
        b->setColour(juce::TextButton::textColourOffId, ui::textDim);
        b->setTooltip(abTip);
    }
    slotA.onClick = [this] { processor.selectCompare(0); };
    slotB.onClick = [this] { processor.selectCompare(1); };
    copy.setComponentID("copy");
    copy.setTooltip(ui::hint("copy"));
    copy.onClick = [this] { processor.copyCompareToOtherSlot(); };

    language.setComponentID("language");
    language.setTooltip(ui::hint("language"));
    language.onClick = [this] {
        vovuza::writeSetting(vovuza::currentLang, vovuza::settingKeys::lang, ! ui::langEn());
        repaint();
    };
    hints.setComponentID("hints");
    hints.setClickingTogglesState(true);
    hints.setTooltip(ui::hint("hints"));
    hints.onClick = [this] {
        const bool on = hints.getToggleState();
        vovuza::writeSetting(vovuza::currentTips, vovuza::settingKeys::tips, on);
        setTooltipsEnabled(on);
    };

    for (auto* b : { &undo, &redo, &slotA, &slotB, &copy, &language, &hints })
        addAndMakeVisible(*b);

    setupToggle(safety, safetyAttachment, "guard", ui::text, ui::hint("guard"));

    title.setComponentID("title");
    title.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    title.onClick = [this] { showAbout(); };
    addAndMakeVisible(title);
}

void VovuzaContent::setTooltipsEnabled(bool enabled) { ui::setTooltipsEnabled(tooltipWindow, enabled, lookAndFeel); }

void VovuzaContent::mouseDown(const juce::MouseEvent&) { processor.undoManager.beginNewTransaction(); }

bool VovuzaContent::keyPressed(const juce::KeyPress& key)
{
    if (! key.getModifiers().isCommandDown())
        return false;
    const auto code = juce::CharacterFunctions::toUpperCase((juce::juce_wchar) key.getKeyCode());
    if (code == 'Z')
    {
        if (key.getModifiers().isShiftDown())
            processor.undoManager.redo();
        else
            processor.undoManager.undo();
        return true;
    }
    if (code == 'Y')
    {
        processor.undoManager.redo();
        return true;
    }
    return false;
}

void VovuzaContent::toggleView()
{
    const bool next = ! expanded;
    processor.parameters.state.setProperty(vovuza::props::expanded, next, nullptr);
    if (next != expanded)
        adoptView(next);
}

void VovuzaContent::adoptView(bool isExpanded)
{
    expanded = isExpanded;
    updateExpandButton();
    const auto size = view::logicalSize(expanded);
    setSize(size.width, size.height);
    if (onViewChanged)
        onViewChanged();
}

void VovuzaContent::updateExpandButton()
{
    const bool english = ui::langEn();
    juce::String tip;
    if (expanded)
    {
        tip = hidden::expandTip(true, {});
        for (auto* b : { &expandArrow, &expandButton })
        {
            b->pointsRight = false;
            b->showDot = false;
        }
        expandButton.caption = english ? "MINIMIZE" : "MINIMIZAR";
    }
    else
    {
        const auto keys = hidden::activeKeys(processor.settings());
        tip = hidden::expandTip(false, keys);
        for (auto* b : { &expandArrow, &expandButton })
        {
            b->pointsRight = true;
            b->showDot = ! keys.empty();
        }
        expandButton.caption = english ? "EXPAND" : "EXPANDIR";
    }

    if (expandArrow.getTooltip() != tip)
    {
        expandTip = tip;
        expandArrow.setTooltip(tip);
        expandButton.setTooltip(tip);
    }
    expandArrow.repaint();
    expandButton.repaint();
}

void VovuzaContent::timerCallback()
{
    const auto reading = takeFeed();
    if (reading)
        refreshMeters(*reading);
    refreshEqPanel();
    refreshCompPanel(reading);
    refreshCommands();
    refreshView();
}

std::optional<MeterReading> VovuzaContent::takeFeed()
{
    vaz::FeedValues feed;
    if (! processor.meterFeed().take(lastFeedSerial, feed))
        return std::nullopt;
    MeterReading reading;
    for (size_t c = 0; c < 2; ++c)
    {
        reading.inPeak[c] = feed.inPeak[c];
        reading.outPeak[c] = feed.outPeak[c];
    }
    reading.gateGainDb = feed.gateGainDb;
    reading.compGainDb = feed.compGainDb;
    return reading;
}

void VovuzaContent::refreshMeters(const MeterReading& reading)
{
    if (expanded)
    {
        visor.feed(reading, processor.settings());
        ledColumn.feed(reading);
    }
    else
        meters.feed(reading);
}

void VovuzaContent::refreshEqPanel()
{
    eqCurve.update(processor.settings().eq, processor.getSampleRate());
    lowShape.setButtonText(lowShape.getToggleState() ? "BELL" : "SHELF");
    highShape.setButtonText(highShape.getToggleState() ? "BELL" : "SHELF");
}

void VovuzaContent::refreshCompPanel(const std::optional<MeterReading>& reading)
{
    if (reading && std::abs(reading->compGainDb - shownGainReduction) > 0.05f)
    {
        shownGainReduction = reading->compGainDb;
        repaint(compPanel);
    }

    const bool spectrumChanged = spectrum.tick(! expanded || visor.tab() == Visor::eqTab);
    analyzerSelector.refresh();
    if (spectrumChanged && ! expanded)
        eqCurve.repaint();
    visor.spectrumChanged(spectrumChanged && expanded);

    const bool compOn = compOnValue != nullptr && compOnValue->load() >= 0.5f;
    const float ratio = compRatioValue != nullptr ? compRatioValue->load() : 1.0f;
    const float threshold = compThreshValue != nullptr ? compThreshValue->load() : 0.0f;
    const auto readout = macro::readout(compOn, ratio, threshold);
    if (readout != compReadout)
    {
        compReadout = readout;
        repaint(compPanel);
    }

    if (! macroDragging)
    {
        const double target = macro::position(compOn, threshold);
        if (std::abs(comp.slider.getValue() - target) > 0.0001)
            comp.slider.setValue(target, juce::dontSendNotification);
    }
}

void VovuzaContent::refreshCommands()
{
    const bool safe = safety.getToggleState();
    safety.setButtonText(safe ? "SAFETY" : "SAFETY OFF");
    safety.setColour(juce::TextButton::textColourOffId, safe ? ui::textDim : ui::warn);

    const bool onA = processor.currentCompareSlot() == 0;
    slotA.setColour(juce::TextButton::textColourOffId, onA ? ui::text : ui::textDim);
    slotB.setColour(juce::TextButton::textColourOffId, onA ? ui::textDim : ui::text);
    copy.setButtonText(onA ? "A > B" : "B > A");

    undo.setEnabled(processor.undoManager.canUndo());
    redo.setEnabled(processor.undoManager.canRedo());

    language.setButtonText(ui::langEn() ? "EN" : "ES");

    const auto caption = presetCaption();
    if (presets.getButtonText() != caption)
        presets.setButtonText(caption);
}

void VovuzaContent::refreshView()
{
    const auto& state = processor.parameters.state;
    const bool stateExpanded = static_cast<bool>(state.getProperty(vovuza::props::expanded, false));
    if (stateExpanded != expanded)
        adoptView(stateExpanded);
    updateExpandButton();
}

juce::String VovuzaContent::presetName() const
{
    return processor.parameters.state.getProperty(vovuza::props::presetName, juce::String()).toString();
}

juce::String VovuzaContent::presetCaption() const
{
    auto name = presetName();
    if (name.isEmpty())
        name = "Init";
    return name + utf8("  \xe2\x96\xbe");
}

void VovuzaContent::resized()
{
    const bool compactView = ! expanded;
    for (auto* k : { &hpf, &low, &high, &attack, &sustain, &output, &drive, &comp })
    {
        k->caption.setVisible(compactView);
        k->slider.setVisible(compactView);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { &lowShape, &highShape, &meters, &eqCurve,
                                                                        &polarity, &console, &analyzerSelector })
        c->setVisible(compactView);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &strip, &visor, &ledColumn })
        c->setVisible(expanded);

    const auto place = [](juce::Component& c, int x, int y, int w, int h) { c.setBounds(x, y, w, h); };
    const auto placeKnob = [&](Knob& k, int x, int captionY, int w, int sliderY, int sliderH) {
        place(k.caption, x, captionY, w, 14);
        place(k.slider, x, sliderY, w, sliderH);
    };

    if (compactView)
    {
        titleArea = { 10, 10, 104, 28 };
        place(title, 10, 10, 104, 28);
        place(expandArrow, 114, 13, 40, 22);
        place(polarity, 159, 13, 28, 22);
        place(bypass, 192, 13, 58, 22);
        consolePanel = { 10, 46, 240, 36 };
        place(console, 18, 53, 78, 22);
        place(drive.caption, 104, 49, 46, 30);
        place(drive.slider, 154, 49, 88, 30);
        eqPanel = { 10, 90, 240, 228 };
        place(eqCurve, 18, 112, 224, 74);
        place(analyzerSelector, 170, 93, 72, 16);
        placeKnob(hpf, 16, 192, 76, 208, 84);
        placeKnob(low, 92, 192, 76, 208, 84);
        placeKnob(high, 168, 192, 76, 208, 84);
        place(lowShape, 100, 292, 60, 20);
        place(highShape, 176, 292, 60, 20);
        transientsPanel = { 10, 326, 132, 126 };
        placeKnob(attack, 16, 354, 60, 370, 70);
        placeKnob(sustain, 76, 354, 60, 370, 70);
        compPanel = { 148, 326, 102, 126 };
        placeKnob(comp, 154, 346, 90, 362, 72);
        compReadoutArea = { 154, 434, 90, 12 };
        metersPanel = { 10, 460, 240, 122 };
        place(meters, 18, 484, 146, 92);
        placeKnob(output, 170, 486, 72, 502, 72);
        place(levelMatch, 10, 590, 144, 26);
        place(delta, 160, 590, 90, 26);
        place(presets, 10, 622, 240, 24);
        place(expandButton, 10, 652, 240, 26);
        place(undo, 10, 686, 48, 22);
        place(redo, 62, 686, 48, 22);
        place(slotA, 136, 686, 28, 22);
        place(slotB, 168, 686, 28, 22);
        place(copy, 200, 686, 50, 22);
        place(safety, 10, 714, 92, 22);
        place(language, 182, 714, 36, 22);
        place(hints, 222, 714, 28, 22);
    }
    else
    {
        titleArea = { 10, 10, 120, 28 };
        place(title, 10, 10, 120, 28);
        place(presets, 138, 13, 112, 22);
        place(levelMatch, 256, 13, 92, 22);
        place(delta, 352, 13, 54, 22);
        place(bypass, 412, 13, 62, 22);
        place(language, 480, 13, 34, 22);
        place(expandArrow, 520, 13, 30, 22);
        place(strip, 0, 44, 560, 668);
        place(visor, 12, 488, 262, 222);
        place(ledColumn, 148, 318, 116, 40);
        place(undo, 10, 720, 48, 22);
        place(redo, 62, 720, 48, 22);
        place(slotA, 122, 720, 28, 22);
        place(slotB, 154, 720, 28, 22);
        place(copy, 186, 720, 50, 22);
        place(expandButton, 244, 720, 116, 22);
        place(safety, 366, 720, 92, 22);
        place(hints, 522, 720, 28, 22);
    }
    repaint();
}

void VovuzaContent::paintPanel(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& panelTitle,
                               const juce::String& rightText) const
{
    g.setColour(ui::panel);
    g.fillRoundedRectangle(area.toFloat(), 4.0f);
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

void VovuzaContent::paint(juce::Graphics& g)
{
    g.fillAll(ui::bg);

    if (emblem != nullptr)
        emblem->drawWithin(g, juce::Rectangle<int>(titleArea.getX(), titleArea.getY(), 26, titleArea.getHeight()).toFloat(),
                           juce::RectanglePlacement::centred, 1.0f);

    g.setColour(ui::text);
    g.setFont(juce::Font(ui::bold(15.0f).withKerningFactor(0.18f)));
    // Narrowed rather than cut where the system's bold face runs wider than the cell.
    g.drawFittedText("VOVUZA",
                     juce::Rectangle<int>(titleArea.getX() + 32, titleArea.getY(),
                                          std::max(0, titleArea.getWidth() - 32), titleArea.getHeight()),
                     juce::Justification::centredLeft, 1, 0.7f);

    if (expanded)
        return;

    const bool english = ui::langEn();
    paintPanel(g, eqPanel, utf8("HPF \xc2\xb7 EQ"), {});
    paintPanel(g, transientsPanel, english ? "TRANSIENTS" : "TRANSITORIOS", {});
    paintPanel(g, compPanel, english ? "COMP" : "COMPRESOR",
               shownGainReduction < -0.05f ? vovuza::decimalText(shownGainReduction, 1) : juce::String());

    g.setFont(juce::Font(ui::regular(9.5f)));
    g.setColour(ui::textDim);
    g.drawText(compReadout, compReadoutArea, juce::Justification::centred, false);

    g.setColour(ui::panel);
    g.fillRoundedRectangle(consolePanel.toFloat(), 4.0f);

    paintPanel(g, metersPanel, utf8("IN \xc2\xb7 GR \xc2\xb7 OUT"), {});
}

juce::String VovuzaContent::aboutMessage(bool english, const juce::File& presetFolder)
{
    auto message = (english ? juce::String("Version ") : utf8("Versi\xc3\xb3n ")) + JucePlugin_VersionString;
    message << "\n\n"
            << (english ? juce::String("Channel strip: filters, console EQ, gate, transients and compressor.")
                        : utf8("Tira de canal: filtros, EQ de consola, puerta, transitorios y compresor."))
            << "\n\n"
            << (english ? "User presets in:" : "Presets de usuario en:") << "\n"
            << presetFolder.getFullPathName();
    return message;
}

void VovuzaContent::showAbout()
{
    const bool english = ui::langEn();
    const auto message = aboutMessage(english, VovuzaAudioProcessor::userPresetFolder());
    aboutWindow.reset();
    aboutWindow = std::make_unique<juce::AlertWindow>("Vovuza", message, juce::MessageBoxIconType::NoIcon, this);
    aboutWindow->setLookAndFeel(&lookAndFeel);
    aboutWindow->addButton(english ? "Close" : "Cerrar", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    aboutWindow->enterModalState(true, juce::ModalCallbackFunction::create([safe = SafePointer<VovuzaContent>(this)](int) {
                                     if (safe != nullptr)
                                         safe->aboutWindow.reset();
                                 }),
                                 false);
}

void VovuzaContent::showPresetMenu()
{
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    const auto files = vovuza::listPresets(folder);
    auto menu = presetmenu::build(vovuza::factoryPresets(), files, ui::langEn());
    menu.setLookAndFeel(&lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&presets),
                       [safe = SafePointer<VovuzaContent>(this), files, folder](int result) {
                           if (safe != nullptr)
                               safe->handlePresetChoice(result, files, folder);
                       });
}

void VovuzaContent::handlePresetChoice(int result, const juce::Array<juce::File>& files, const juce::File& folder)
{
    if (result == presetmenu::initItem)
    {
        processor.initPreset();
    }
    else if (result >= presetmenu::firstFactoryItem && result < presetmenu::firstPresetItem)
    {
        const auto factory = vovuza::factoryPresets();
        const auto index = static_cast<size_t>(result - presetmenu::firstFactoryItem);
        if (index < factory.size())
            vovuza::loadFactoryPreset(processor.parameters, factory[index]);
    }
    else if (result >= presetmenu::firstPresetItem && result - presetmenu::firstPresetItem < files.size())
    {
        processor.loadPreset(files[result - presetmenu::firstPresetItem]);
    }
    else if (result == presetmenu::saveItem)
    {
        folder.createDirectory();
        const auto name = presetName();
        const bool english = ui::langEn();
        presetChooser = std::make_unique<juce::FileChooser>(english ? "Save preset" : "Guardar preset",
                                                            vovuza::proposedPresetFile(name, folder), "*.opreset");
        presetChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting,
                                   [safe = SafePointer<VovuzaContent>(this)](const juce::FileChooser& chooser) {
                                       const auto file = chooser.getResult();
                                       if (safe != nullptr && file != juce::File())
                                           safe->processor.savePreset(file);
                                   });
    }
    else if (result == presetmenu::openFolderItem)
    {
        folder.createDirectory();
        if (folder.isDirectory())
            folder.startAsProcess();
    }
}
