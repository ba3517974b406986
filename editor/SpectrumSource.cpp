/*
 * Drives the editor's spectrum display from the processor's analyzer tap, once per refresh tick.
 * Each tick reads the mode and tilt stored in the state, then starts, restarts or stops the tap to
 * match. It drains the queued frames into the PRE and POST analyzers and hands the backdrop
 * whichever of them is shown. The constructor claims the tap's reader side; if another reader
 * already holds it, nothing is ever started. shownMode and shownTilt keep the last tick's choice
 * so that the next tick can tell what changed.
 */
#include "SpectrumSource.h"

#include "AnalyzerSelector.h"
#include "VovuzaAudioProcessor.h"

#include <algorithm>

using vovuza::AnalyzerMode;
using vovuza::AnalyzerTap;

namespace {

bool showsPre(AnalyzerMode m) { return m == AnalyzerMode::pre || m == AnalyzerMode::prePost; }
bool showsPost(AnalyzerMode m) { return m == AnalyzerMode::post || m == AnalyzerMode::prePost; }

} // namespace

SpectrumSource::SpectrumSource(VovuzaAudioProcessor& p) : processor(p), tap(p.analyzerTap())
{
    // attach() fails while another reader holds the tap; attached then stays false, so wanted is
    // false on every tick.
    attached = tap.attach();
}

SpectrumSource::~SpectrumSource()
{
    // Only the reader that attached detaches, so a failed attach never stops another reader's
    // queue.
    if (attached)
        tap.detach();
}

bool SpectrumSource::tick(bool visible)
{
    const auto mode = AnalyzerSelector::storedMode(processor.parameters.state);
    const bool tilt = AnalyzerSelector::storedTilt(processor.parameters.state);
    const double rate = processor.getSampleRate();
    // A zero rate cannot size the analyzers or the queue, so nothing starts until the processor
    // reports one.
    const bool wanted = attached && visible && mode != AnalyzerMode::off && rate > 0.0;

    bool changed = mode != shownMode || tilt != shownTilt;
    if (! wanted)
    {
        if (active)
        {
            stop();
            changed = true;
        }
    }
    else if (! active || ! juce::exactlyEqual(rate, pre.sampleRate()))
    {
        // Also re-prepares both analyzers when the rate moves away from the one they were prepared
        // at. The tap's queue keeps the size it was first allocated with.
        start(rate, mode);
        changed = true;
    }
    else if (mode != shownMode)
    {
        // The queue carries the signals shown now; one shown anew starts from
        // silence, not from what it showed last time.
        tap.start(rate, showsPre(mode), showsPost(mode));
        // For example, going from pre to prePost resets only POST; PRE keeps its history.
        if (showsPre(mode) && ! showsPre(shownMode))
            pre.reset();
        if (showsPost(mode) && ! showsPost(shownMode))
            post.reset();
    }

    if (active)
    {
        int frames = 0;
        // Asking for the whole capacity drains everything queued. Each run is routed by its stream
        // to its analyzer, and frames sums what the analyzers report taking.
        tap.read(tap.capacity(),
                 [&](const float* const* channels, int numChannels, AnalyzerTap::Stream stream, int numFrames) {
                     auto& analyzer = stream == AnalyzerTap::pre ? pre : post;
                     frames += analyzer.push(channels, numChannels, numFrames);
                 });
        changed = changed || frames > 0;
    }

    // Null for a signal that is not shown, or while stopped, so the backdrop draws nothing for it.
    picture.show(active && showsPre(mode) ? &pre : nullptr, active && showsPost(mode) ? &post : nullptr, tilt);
    shownMode = mode;
    shownTilt = tilt;
    return changed;
}

void SpectrumSource::start(double rate, AnalyzerMode mode)
{
    pre.prepare(rate);
    post.prepare(rate);
    tap.start(rate, showsPre(mode), showsPost(mode));
    active = true;
}

void SpectrumSource::stop()
{
    tap.stop();
    active = false;
}
