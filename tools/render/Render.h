#pragma once

#include "AudioFile.h"
#include "Automation.h"
#include "KeyTrack.h"
#include "Loudness.h"
#include "LoudnessTarget.h"
#include "Parameters.h"
#include "Problem.h"
#include "SampleGrid.h"

#include <functional>
#include <memory>
#include <optional>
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

    // Checks the bundle's shared object before loading it (BundleCheck.h).
    Problem load(const StripSetup& setup, double sampleRate);
    // keyChannels: 1 or 2 with the Key input on beside the track, 0 without.
    Problem prepare(int channels, int keyChannels = 0);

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
    std::string setupPath;
};

// n interleaved frames into the first channels of the buffer, which holds at
// least n frames; and count frames of the buffer from frame from back into
// interleaved frames, times gain.
void deinterleave(const float* interleaved, int channels, int n, juce::AudioBuffer<float>& buffer);
void interleave(const juce::AudioBuffer<float>& buffer, int channels, int from, int count, float gain,
                float* interleaved);

// One input and what becomes of it.
struct RenderRequest
{
    std::string input;                    // a path, or "-" for standard input
    std::string output;                   // a path, "-" for standard output, or empty: analysis only
    int encoding = 0;                     // 0: the input's
    StripSetup setup;
    AutomationScript automation;
    std::string key;                      // the key's path (--key), or empty: no key
    Dither dither = Dither::tpdf;
    std::optional<LoudnessGoal> loudness;
    bool strict = false;                  // any warning fails the render, and nothing is written
};

struct RenderReport
{
    std::string inputPath, outputPath;    // outputPath empty: analysis only
    AudioFormat input, output;
    Levels inputLevels, outputLevels;
    int64_t nonFiniteInput = 0;           // NaN and infinite input samples, measured as silence
    int latency = 0;
    int64_t clippedSamples = 0;
    bool dithered = false;
    size_t automationChanges = 0;
    std::optional<KeySummary> key;
    std::optional<LoudnessOutcome> loudness;
    std::vector<std::string> warnings;
    juce::String pluginName, pluginVersion, bundlePath;
    std::vector<Setting> settings;
    std::string picturePath;              // the demo's picture, when there is one
};

// Called with the fraction of the work done so far and the input's duration.
using Progress = std::function<void(double fraction, double seconds)>;

// Renders the request's input (the output is written whole or not at all). The
// output keeps the input's rate, channels and encoding; its file type follows its
// extension (WAV for standard output), and a request encoding replaces the input's.
Problem renderFile(const RenderRequest& request, const Progress& progress, const WarningSink& warn,
                   RenderReport& report);

// The simple form: input into output with the given encoding.
Problem renderFile(const std::string& input, const std::string& output, int encoding, const StripSetup& setup,
                   const Progress& progress, RenderReport& report);

} // namespace render
