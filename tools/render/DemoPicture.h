#pragma once

#include "Loudness.h"
#include "Parameters.h"
#include "Problem.h"

#include <string>
#include <vector>

// The demo's picture: input and output waveforms one above the other, their sample
// peak, true peak and loudness, the latency and the settings used, as a PNG.

namespace render {

constexpr int kPictureWidth = 1200;
constexpr int kPictureHeight = 760;

struct PictureTrack
{
    std::vector<float> samples;   // interleaved
    int channels = 2;
    Levels levels;
};

struct DemoPicture
{
    PictureTrack input, output;
    int sampleRate = 0;
    int latency = 0;
    juce::String pluginName;
    std::vector<Setting> settings;
};

// Draws the picture and writes it to path, whole or not at all.
Problem writeDemoPicture(const DemoPicture& picture, const std::string& path);

} // namespace render
