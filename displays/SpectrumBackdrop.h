#pragma once

#include <juce_graphics/juce_graphics.h>

class SpectrumAnalyzer;

// The analyzer's picture behind an EQ curve: the input (PRE) and the output
// (POST) spectra, each when given, on the curve's own frequency axis and a fixed
// level axis 90 dB tall: true levels from 0 dB at the top to -90 dB at the
// bottom of the plot; with the tilt, from +18 dB to -72 dB, the tilt's own
// lift at 16 kHz, so that a full-scale tone there just reaches the top, as it
// does without the tilt, and a bright mix lifted by the tilt, with an HF boost
// on top, still shows its shape instead of pressing against the top. Quiet
// tones of the palette: PRE a dim line behind, POST a faint area with a
// brighter edge, so that the curve and its nodes stay in front. One picture
// serves both EQ views.

class SpectrumBackdrop
{
public:
    struct LevelAxis
    {
        float topDb, floorDb;
    };
    static constexpr LevelAxis trueLevels { 0.0f, -90.0f };
    static constexpr LevelAxis tiltedLevels { 18.0f, -72.0f };
    static LevelAxis axis(bool tilt) { return tilt ? tiltedLevels : trueLevels; }

    // What to draw from now on; a null analyzer is not drawn. With tilt, the
    // levels are lifted by the analyzer's tilt.
    void show(const SpectrumAnalyzer* pre, const SpectrumAnalyzer* post, bool tilt);

    bool isEmpty() const { return preSpectrum == nullptr && postSpectrum == nullptr; }
    bool tilted() const { return tilt; }

    // A level's height in a plot of the given height: the axis's top at 0,
    // its floor at plotHeight; levels above the top are held at it.
    static float levelToY(float db, float plotHeight, LevelAxis);

    // Paints into the plot (0, 0, width, plotHeight), clipped to it.
    void paint(juce::Graphics&, float width, float plotHeight) const;

private:
    // The spectrum's line through every step-th point (and the last), or the
    // area under it when closed.
    juce::Path outline(const SpectrumAnalyzer&, float width, float plotHeight, int step, bool closed) const;

    const SpectrumAnalyzer* preSpectrum = nullptr;
    const SpectrumAnalyzer* postSpectrum = nullptr;
    bool tilt = true;
};
