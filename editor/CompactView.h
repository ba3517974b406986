#pragma once

#include "AnalyzerSelector.h"
#include "ControlSite.h"
#include "EqCurveView.h"
#include "StripMeters.h"

#include <atomic>
#include <memory>
#include <optional>

class SpectrumBackdrop;
class VovuzaAudioProcessor;

// The compact view's sound controls: HPF, LOW and HIGH with their BELL
// switches and the EQ curve (with its analyzer selector), ATTACK and SUSTAIN,
// the one-knob COMP, CONSOLE with DRIVE, OUTPUT with Ø and the IN · GR · OUT
// meters, and the panels painted behind them.
//
// The controls are the content's own children, placed among the commands and
// the expand control in the content's coordinates (260 x 764): the view owns
// them, shows or hides them with the view, lays them out and paints its panels
// into the content; the refresh timer brings the EQ and COMP panels in line.

class CompactView
{
public:
    using Knob = ControlSite::Knob;

    // Adds the controls to site's host, attached to site's parameters.
    // backdrop: the spectrum drawn behind the EQ curve.
    CompactView(VovuzaAudioProcessor&, const ControlSite& site, const SpectrumBackdrop& backdrop);

    // Shows the controls in the compact view, hides them in the expanded one.
    void show(bool visible);

    // The controls' places (and the panels') at the compact size.
    void layOut();

    // The section panels, their titles and the COMP readout.
    void paint(juce::Graphics&) const;

    // The meters' peak hold becomes hold, shared with the large strip's Visor.
    void shareHold(meters::PeakHold& hold) { meters.shareHold(hold); }

    // The IN · GR · OUT meters take one reading of the feed.
    void feed(const MeterReading&);

    // Refresh tick: the EQ curve.
    void refreshEqPanel();

    // Refresh tick: the analyzer selector follows the stored choice; the EQ
    // curve repaints when the picture behind it changed.
    void refreshAnalyzer(bool pictureChanged);

    // Refresh tick: the gain reduction in the COMP title (from a new reading,
    // in both views), the readout and the COMP knob.
    void refreshCompPanel(const std::optional<MeterReading>& reading);

    // What the COMP panel shows: the readout under the knob and the gain
    // reduction in its title.
    const juce::String& compReadoutText() const { return compReadout; }
    juce::Rectangle<int> compReadoutBox() const { return compReadoutArea; }
    static juce::Font compReadoutFont();
    float shownGainReductionDb() const { return shownGainReduction; }

private:
    void setupCompMacro();
    void writeMacro(float v);
    void paintPanel(juce::Graphics&, juce::Rectangle<int> area, const juce::String& title,
                    const juce::String& rightText) const;

    VovuzaAudioProcessor& processor;
    ControlSite site;

    Knob hpf, low, high, attack, sustain, output, drive, comp;
    bool macroDragging = false;

    juce::TextButton console { "CONSOLE" };
    juce::TextButton lowShape, highShape;
    juce::TextButton polarity;
    std::unique_ptr<ControlSite::ButtonAttachment> lowShapeAttachment, highShapeAttachment, consoleAttachment,
        polarityAttachment;

    StripMeters meters;
    EqCurveView eqCurve;
    AnalyzerSelector analyzerSelector;

    juce::Rectangle<int> eqPanel, transientsPanel, compPanel, compReadoutArea, consolePanel, metersPanel;
    float shownGainReduction = 0.0f;
    juce::String compReadout;

    // Raw values the refresh timer reads on every tick.
    std::atomic<float>* compOnValue = nullptr;
    std::atomic<float>* compRatioValue = nullptr;
    std::atomic<float>* compThreshValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE(CompactView)
};
