#pragma once

#include "AnalyzerTap.h"
#include "SpectrumAnalyzer.h"
#include "SpectrumBackdrop.h"

#include <juce_data_structures/juce_data_structures.h>

class VovuzaAudioProcessor;

// The editor's side of the spectrum analyzer: reads what the selectors chose
// (AnalyzerSelector, stored in the state), starts the processor's tap for the
// signals shown while an EQ curve shows them, and on each refresh tick takes
// the samples the audio thread queued and runs them through one analyzer per
// signal. The analyzers are prepared (every buffer allocated) when they start
// and whenever the sample rate changes; the queue is allocated when it first
// starts. Message thread only.

class SpectrumSource
{
public:
    explicit SpectrumSource(VovuzaAudioProcessor&);
    ~SpectrumSource();

    // One refresh tick. visible: an EQ curve that shows the analyzer is on
    // screen (nothing is queued or analysed otherwise). Returns whether the
    // picture changed: new frames, another choice, or the analyzer stopping.
    bool tick(bool visible);

    // What both EQ views draw behind their curves.
    const SpectrumBackdrop& backdrop() const { return picture; }

    bool running() const { return active; }
    const SpectrumAnalyzer& preAnalyzer() const { return pre; }
    const SpectrumAnalyzer& postAnalyzer() const { return post; }

private:
    void start(double rate, vovuza::AnalyzerMode mode);
    void stop();

    VovuzaAudioProcessor& processor;
    vovuza::AnalyzerTap& tap;
    bool attached = false;
    bool active = false;
    vovuza::AnalyzerMode shownMode = vovuza::AnalyzerMode::off;
    bool shownTilt = true;
    SpectrumAnalyzer pre, post;
    SpectrumBackdrop picture;

    JUCE_DECLARE_NON_COPYABLE(SpectrumSource)
};
