#pragma once

#include "AudioFile.h"
#include "Loudness.h"
#include "Parameters.h"
#include "Problem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Rendering a file through the hosted plug-in: the bundle is loaded through the VST3
// interface as a DAW loads it, its parameters set by ID, and the file processed with
// the plug-in's latency compensated, so the output is time-aligned with the input and
// has the same length.

namespace render {

// What the plug-in is asked to do.
struct StripSetup
{
    juce::File bundle;
    juce::File preset;                     // none when it is the default File
    juce::String factoryPreset;            // a factory preset's name, instead of a file
    std::vector<Assignment> assignments;   // applied after the preset: they win
};

// The plug-in loaded, set up and prepared for one sample rate and channel count.
class HostedStrip
{
public:
    static constexpr int blockSize = 1024;

    Problem load(const StripSetup& setup, double sampleRate);
    Problem prepare(int channels);

    juce::AudioPluginInstance& plugin() { return *instance; }
    const Parameters& parameters() const { return named; }
    const juce::PluginDescription& description() const { return info; }
    int latency() const { return instance->getLatencySamples(); }

    ~HostedStrip();

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription info;
    Parameters named;
    double rate = 0.0;
};

struct RenderReport
{
    std::string inputPath, outputPath;
    AudioFormat input, output;
    Levels inputLevels, outputLevels;
    int latency = 0;
    int64_t clippedSamples = 0;
    juce::String pluginName, pluginVersion, bundlePath;
    std::vector<Setting> settings;
    std::string picturePath;   // the demo's picture, when there is one
};

// Called with the fraction of the input processed so far and the input's duration.
using Progress = std::function<void(double fraction, double seconds)>;

// Renders input into output (written whole or not at all). The output keeps the
// input's rate, channels and encoding; its file type follows its extension, and
// encoding, when not 0, replaces the input's.
Problem renderFile(const std::string& input, const std::string& output, int encoding, const StripSetup& setup,
                   const Progress& progress, RenderReport& report);

} // namespace render
