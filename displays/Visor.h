#pragma once

#include "AnalyzerSelector.h"
#include "CompView.h"
#include "EqCurveView.h"
#include "GateView.h"
#include "Metering.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class VovuzaAudioProcessor;

// The expanded view's tabbed display: the gate history, the compressor curve
// or the whole EQ curve with its four band nodes, one at a time, chosen by the
// GATE, COMP and EQ tabs; thin IN and OUT peak meters with hold readouts on
// its left and right edges, each with its scale on the side facing the views
// (a click on a meter resets both readouts). The holds are the shared peak
// hold once the owner gives one (shareHold), so the compact view's meters show
// the same. The chosen tab is the state property "scopeTab", so it travels
// with the project.

class Visor : public juce::Component
{
public:
    enum Tab { gateTab = 0, compTab = 1, eqTab = 2 };

    explicit Visor(VovuzaAudioProcessor&);

    // The stored tab: "scopeTab" clamped into 0..2, EQ when absent.
    int tab() const;

    // Stores t as "scopeTab" (not an undo step), lights its button only and
    // shows its view only.
    void setTab(int t);

    // One refresh tick with new feed data and a fresh snapshot, in the expanded
    // state: the meters follow the peaks, the gate and compressor views and the
    // EQ curve take the new data, the tab follows a "scopeTab" changed through
    // the state (a restored project, an A/B switch), and the meter area is
    // repainted.
    void feed(const MeterReading& reading, const vaz::StripSettings& settings);

    // The spectrum analyzer's picture behind the EQ tab's curve, and its
    // selector in the curve's top left corner, or in another corner of the
    // plot while a band's circle lies there: showSpectrum once, after
    // construction; spectrumChanged on every refresh tick, with whether the
    // picture changed (the selector steps aside then too).
    void showSpectrum(const SpectrumBackdrop& backdrop);
    void spectrumChanged(bool pictureChanged);

    // Shows and resets hold from now on, the one the compact view's meters share.
    void shareHold(meters::PeakHold& hold);

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;

    const std::array<float, 2>& inputLevels() const { return inLevels; }
    const std::array<float, 2>& outputLevels() const { return outLevels; }
    float inputHold() const { return hold->input; }
    float outputHold() const { return hold->output; }

    // The area a tick repaints, and a click inside which resets the readouts:
    // both meters with their names and readouts.
    juce::Rectangle<int> meterArea() const;

private:
    // A meter's rectangle widened over its name and readout.
    static juce::Rectangle<int> meterZone(juce::Rectangle<int> meter);
    void placeAnalyzerSelector();
    void paintMeter(juce::Graphics&, juce::Rectangle<int> r, const std::array<float, 2>& levels, float held,
                    const char* name, bool scaleOnTheRight) const;

    EqCurveView eqView;
    VovuzaAudioProcessor& processor;
    std::array<juce::TextButton, 3> tabs;
    GateView gateView;
    CompView compView;
    AnalyzerSelector analyzerSelector;
    std::array<float, 2> inLevels {};
    std::array<float, 2> outLevels {};
    meters::HoldLink hold;
    juce::Rectangle<int> inRect, outRect;

    JUCE_DECLARE_NON_COPYABLE(Visor)
};
