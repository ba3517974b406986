/*
 * Loads one plug-in both as a VST3 and as an LV2, runs a seeded stereo test signal through either
 * one block by block, and reads parameter values and sample differences so the two formats can be
 * compared. A Signal is a vector of channels. Each render splits it into blocks of at most
 * blockSize samples, passes the plug-in the pointer layout it expects, and gathers the processed
 * samples into a Signal of the same length. lv2PlainValues saves the LV2 state, takes its first
 * string property, and hands the text to plainValuesOfStateString, which base64-decodes it and
 * reads the PARAM nodes of the XML inside.
 */
#include "Lv2Support.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace lv2test {

Signal testSignal(int samples, double sampleRate, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // Samples per level step: a tenth of the rate, e.g. 4800 at 48 kHz.
    const int step = static_cast<int>(sampleRate / 10);
    Signal signal(2, std::vector<float>(static_cast<size_t>(samples)));
    for (int i = 0; i < samples; ++i)
    {
        // Even steps are loud and odd steps quiet: at 48 kHz, samples 0–4799 get 0.2 and samples
        // 4800–9599 get 0.01.
        const float level = (i / step) % 2 == 0 ? 0.2f : 0.01f;
        // Both channels draw from one generator in turn, so left and right get different noise at
        // the same level, and the seed fixes the whole signal.
        for (auto& channel : signal)
            channel[static_cast<size_t>(i)] = level * noise(rng);
    }
    return signal;
}

Signal render(probe::Lv2Plugin& plugin, const Signal& input, int blockSize)
{
    // The length comes from the first channel, so input must hold at least one channel and every
    // channel must be at least that long.
    const auto length = input.front().size();
    Signal output(static_cast<size_t>(plugin.audioOutputs()), std::vector<float>(length));
    // Sized blockSize because no block reads more samples than that.
    const std::vector<float> silence(static_cast<size_t>(blockSize));   // inputs beyond the signal's
    for (size_t start = 0; start < length; start += static_cast<size_t>(blockSize))
    {
        // The last block may be shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and
        // 232.
        const auto n = std::min(static_cast<size_t>(blockSize), length - start);
        std::vector<const float*> in;
        std::vector<float*> out;
        // Inputs point straight into the signal at start, with no copy; the output has as many
        // channels as the plug-in has outputs, which may differ from the input count.
        for (size_t c = 0; c < static_cast<size_t>(plugin.audioInputs()); ++c)
            in.push_back(c < input.size() ? input[c].data() + start : silence.data());
        for (auto& c : output)
            out.push_back(c.data() + start);
        plugin.process(in.data(), out.data(), static_cast<std::uint32_t>(n));
    }
    return output;
}

Signal render(juce::AudioPluginInstance& plugin, const Signal& input, int blockSize)
{
    const auto length = input.front().size();
    const int channels = static_cast<int>(input.size());
    Signal output(input.size(), std::vector<float>(length));
    // Allocated once at blockSize; setSize below, with avoidReallocating set, only shrinks it for
    // a short last block.
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < length; start += static_cast<size_t>(blockSize))
    {
        const auto n = static_cast<int>(std::min(static_cast<size_t>(blockSize), length - start));
        buffer.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, input[static_cast<size_t>(c)].data() + start, n);
        // processBlock overwrites the buffer in place, so the output is copied out before the next
        // block is loaded.
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy(buffer.getReadPointer(c), buffer.getReadPointer(c) + n, output[static_cast<size_t>(c)].begin() + static_cast<long>(start));
    }
    return output;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3(double sampleRate, int blockSize)
{
    juce::PluginDescription description;
    juce::String error;
    auto plugin = probe::loadPlugin(kVst3Bundle, sampleRate, blockSize, description, error);
    // Either a load failure or a refused stereo layout gives nullptr, and the error text is
    // dropped.
    if (plugin == nullptr || ! probe::prepareLayout(*plugin, 2, sampleRate, blockSize))
        return nullptr;
    return plugin;
}

std::unique_ptr<probe::Lv2Plugin> loadLv2(double sampleRate, int blockSize)
{
    std::string error;
    return probe::Lv2Plugin::load(kLv2Bundle, kUri, sampleRate, static_cast<std::uint32_t>(blockSize), error);
}

bool setVst3Plain(juce::AudioPluginInstance& plugin, const juce::String& id, double plain)
{
    std::vector<probe::NamedParameter> parameters;
    juce::String error;
    if (! probe::namedParameters(plugin, parameters, error))
        return false;
    for (const auto& p : parameters)
        if (p.id == id)
        {
            // A discrete parameter with 2 to 999 steps is set by index: with 4 steps, plain 2
            // becomes 2/3. Anything else goes through the parameter's own text parsing of the
            // number.
            const int steps = p.parameter->getNumSteps();
            const bool stepped = p.parameter->isDiscrete() && steps >= 2 && steps < 1000;
            p.parameter->setValueNotifyingHost(stepped ? static_cast<float>(plain / (steps - 1))
                                                       : p.parameter->getValueForText(juce::String(plain)));
            // Only the first parameter with a matching ID is set.
            return true;
        }
    return false;
}

bool lv2PlainValues(probe::Lv2Plugin& plugin, std::map<juce::String, double>& values, std::string& error)
{
    probe::Lv2State state;
    if (! plugin.saveState(state, error))
        return false;
    // The first state entry whose atom type is String.
    const auto text = std::find_if(state.begin(), state.end(),
                                   [](const auto& entry) { return entry.second.type == LV2_ATOM__String; });
    if (text == state.end())
    {
        error = "the LV2 state has no string property";
        return false;
    }
    const auto& bytes = text->second.bytes;
    // strnlen stops at the first NUL or at the end of the bytes, so a trailing terminator is
    // dropped and a missing one causes no overread.
    return plainValuesOfStateString(std::string(bytes.data(), strnlen(bytes.data(), bytes.size())), values, error);
}

bool plainValuesOfStateString(const std::string& text, std::map<juce::String, double>& values, std::string& error)
{
    juce::MemoryBlock blob;
    // Whitespace is trimmed before decoding.
    if (! blob.fromBase64Encoding(juce::String(text).trim()))
    {
        error = "the LV2 state's string is not base64";
        return false;
    }
    // Null unless the bytes carry the framework's binary XML format.
    const auto tree = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (tree == nullptr)
    {
        error = "the LV2 state's blob is not the plug-in's XML";
        return false;
    }
    // Cleared only once decoding has succeeded, so a failure leaves the caller's map as it was.
    values.clear();
    // A repeated id keeps its last value, and a missing value attribute reads as 0.
    for (const auto* node : tree->getChildWithTagNameIterator("PARAM"))
        values[node->getStringAttribute("id")] = node->getDoubleAttribute("value");
    return true;
}

float largestDifference(const Signal& a, const Signal& b)
{
    // Only the channels and samples both signals have are compared, so an empty signal gives 0.
    float largest = 0;
    for (size_t c = 0; c < std::min(a.size(), b.size()); ++c)
        for (size_t i = 0; i < std::min(a[c].size(), b[c].size()); ++i)
            largest = std::max(largest, std::abs(a[c][i] - b[c][i]));
    return largest;
}

} // namespace lv2test
