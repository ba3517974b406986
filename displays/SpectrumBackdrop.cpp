#include "SpectrumBackdrop.h"

#include "EqCurveView.h"
#include "Palette.h"
#include "SpectrumAnalyzer.h"

#include <algorithm>
#include <array>

void SpectrumBackdrop::show(const SpectrumAnalyzer* pre, const SpectrumAnalyzer* post, bool withTilt)
{
    preSpectrum = pre;
    postSpectrum = post;
    tilt = withTilt;
}

float SpectrumBackdrop::levelToY(float db, float plotHeight, LevelAxis a)
{
    return plotHeight * (a.topDb - std::min(db, a.topDb)) / (a.topDb - a.floorDb);
}

void SpectrumBackdrop::paint(juce::Graphics& g, float width, float plotHeight) const
{
    if (isEmpty() || width <= 0.0f || plotHeight <= 0.0f)
        return;
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(juce::Rectangle<float>(0.0f, 0.0f, width, plotHeight).getSmallestIntegerContainer());

    // A point every two pixels or so of the screen is all a sixth of an octave needs.
    const float pixels = width * g.getInternalContext().getPhysicalPixelScaleFactor();
    const int step = std::max(1, juce::roundToInt(2.0f * (SpectrumAnalyzer::numPoints - 1) / pixels));

    // PRE as a dim line behind; POST as a quiet area with a brighter edge.
    if (preSpectrum != nullptr)
    {
        g.setColour(ui::textDim.withAlpha(0.4f));
        g.strokePath(outline(*preSpectrum, width, plotHeight, step, false), juce::PathStrokeType(1.0f));
    }
    if (postSpectrum != nullptr)
    {
        g.setColour(ui::textDim.withAlpha(0.14f));
        g.fillPath(outline(*postSpectrum, width, plotHeight, step, true));
        g.setColour(ui::textDim.withAlpha(0.6f));
        g.strokePath(outline(*postSpectrum, width, plotHeight, step, false), juce::PathStrokeType(1.0f));
    }
}

juce::Path SpectrumBackdrop::outline(const SpectrumAnalyzer& spectrum, float width, float plotHeight, int step,
                                     bool closed) const
{
    // The points' places across the EQ curve's axis, as fractions of its width.
    static const auto across = [] {
        std::array<float, SpectrumAnalyzer::numPoints> a {};
        for (int i = 0; i < SpectrumAnalyzer::numPoints; ++i)
            a[(size_t) i] = EqCurveView::frequencyToX(SpectrumAnalyzer::pointFrequency(i), 1.0f);
        return a;
    }();

    // Levels under the floor sit just below the plot, where the clip hides
    // their line: silence draws nothing.
    const float below = plotHeight + 2.0f;
    const auto& levels = spectrum.levels();
    const auto levelAxis = axis(tilt);
    juce::Path path;
    if (closed)
        path.startNewSubPath(0.0f, below);
    for (int i = 0;; i = std::min(i + step, SpectrumAnalyzer::numPoints - 1))
    {
        const float db = levels[(size_t) i] + (tilt ? SpectrumAnalyzer::tiltDb(i) : 0.0f);
        const juce::Point<float> p(across[(size_t) i] * width, db > levelAxis.floorDb ? levelToY(db, plotHeight, levelAxis) : below);
        if (i == 0 && ! closed)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        if (i == SpectrumAnalyzer::numPoints - 1)
            break;
    }
    if (closed)
    {
        path.lineTo(width, below);
        path.closeSubPath();
    }
    return path;
}
