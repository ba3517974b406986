#include "VovuzaAudioProcessor.h"

#include "PresetLibrary.h"
#include "StateIo.h"
#include "VovuzaAudioProcessorEditor.h"

#include <algorithm>

using namespace vovuza;

VovuzaAudioProcessor::VovuzaAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, &undoManager, kStateType, createLayout())
{
    const auto& params = getParameters();
    jassert(params.size() == kNumParams);
    for (int i = 0; i < kNumParams && i < params.size(); ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]))
            rawValues[static_cast<size_t>(i)] = parameters.getRawParameterValue(p->getParameterID());

    parameters.state.setProperty(props::expanded, false, nullptr);
    parameters.state.setProperty(props::uiScale, 1.0, nullptr);
}

VovuzaAudioProcessor::~VovuzaAudioProcessor() = default;

const juce::String VovuzaAudioProcessor::getName() const { return "Vovuza"; }

void VovuzaAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    const int maxBlock = std::max(1, samplesPerBlock);
    workL.assign(static_cast<size_t>(maxBlock), 0.0);
    workR.assign(static_cast<size_t>(maxBlock), 0.0);

    // The strip waits, cleared, for the first block: it starts at the settings
    // in force for that block, parameter changes the host delivers with it
    // included, and nothing glides in from the values in force now.
    strip.prepare(sampleRate, maxBlock);

    const int latency = strip.latency();
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

void VovuzaAudioProcessor::releaseResources() {}

void VovuzaAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    for (int ch = numInputs; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
    if (numInputs == 0 || buffer.getNumChannels() == 0)
        return;

    strip.set(settings());

    float* left = buffer.getWritePointer(0);
    float* right = numInputs > 1 && buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
    const int total = buffer.getNumSamples();
    const int maxBlock = static_cast<int>(workL.size());
    if (maxBlock == 0)
        return;

    for (int start = 0; start < total; start += maxBlock)
    {
        const int n = std::min(maxBlock, total - start);
        const float* const chunk[2] = { left + start, right != nullptr ? right + start : nullptr };
        const auto tapSlot = tap.reserve(n, right != nullptr ? 2 : 1);
        tap.write(tapSlot, vovuza::AnalyzerTap::pre, chunk);

        std::copy(left + start, left + start + n, workL.begin());
        std::copy(right != nullptr ? right + start : left + start,
                  (right != nullptr ? right : left) + start + n, workR.begin());

        strip.process(workL.data(), workR.data(), n);

        std::transform(workL.begin(), workL.begin() + n, left + start, [](double x) { return static_cast<float>(x); });
        if (right != nullptr)
            std::transform(workR.begin(), workR.begin() + n, right + start, [](double x) { return static_cast<float>(x); });

        tap.write(tapSlot, vovuza::AnalyzerTap::post, chunk);
        tap.commit(tapSlot);
    }
}

double VovuzaAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VovuzaAudioProcessor::acceptsMidi() const { return false; }
bool VovuzaAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* VovuzaAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter("bypass");
}

juce::AudioProcessorEditor* VovuzaAudioProcessor::createEditor()
{
    return new VovuzaAudioProcessorEditor(*this);
}

bool VovuzaAudioProcessor::hasEditor() const { return true; }

// Hosts list the single program; VST3 validation requires it to have a name.
int VovuzaAudioProcessor::getNumPrograms() { return 1; }
int VovuzaAudioProcessor::getCurrentProgram() { return 0; }
void VovuzaAudioProcessor::setCurrentProgram(int) {}
const juce::String VovuzaAudioProcessor::getProgramName(int) { return "Default"; }
void VovuzaAudioProcessor::changeProgramName(int, const juce::String&) {}

void VovuzaAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    saveStateBlob(parameters, destData);
}

void VovuzaAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    loadStateBlob(parameters, data, sizeInBytes);
}

juce::ValueTree VovuzaAudioProcessor::migrateState(juce::ValueTree state)
{
    return vovuza::migrateState(state);
}

void VovuzaAudioProcessor::selectCompare(int slot) { vovuza::selectCompare(compare, parameters, slot); }
void VovuzaAudioProcessor::copyCompareToOtherSlot() { copyToOtherSlot(compare, parameters); }

juce::File VovuzaAudioProcessor::userPresetFolder() { return presetFolder(); }
bool VovuzaAudioProcessor::loadPreset(const juce::File& file) { return vovuza::loadPreset(parameters, file); }
void VovuzaAudioProcessor::initPreset() { vovuza::initPreset(parameters); }
bool VovuzaAudioProcessor::savePreset(const juce::File& chosen) { return vovuza::savePreset(parameters, chosen); }

// CMakeLists.txt declares the same two configurations to the VST3 wrapper.
bool VovuzaAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

vaz::StripSettings VovuzaAudioProcessor::settings() const
{
    return vaz::param::snapshot([this](size_t i) { return rawValues[i]->load(std::memory_order_relaxed); });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VovuzaAudioProcessor();
}
