/*
 * Runs the plug-in's audio path and holds its parameter state. The constructor caches each
 * parameter's atomic value, prepareToPlay sizes double-precision work buffers and the strip, and
 * processBlock takes a relaxed snapshot of those values and runs the strip chunk by chunk, tapping
 * the analyzer before and after and feeding the input learn. Layout changes are stored in two
 * atomics that the audio thread reads instead of asking the buses. Presets, A/B compare, state and
 * migration are handed to free functions over parameters, and a learned INPUT is applied as an
 * undo step of its own.
 */
#include "VovuzaAudioProcessor.h"

#include "PresetLibrary.h"
#include "StateIo.h"
#include "VovuzaAudioProcessorEditor.h"

#include <algorithm>

using namespace vovuza;

// Main input and output are stereo and enabled by default; the Key bus is declared stereo but
// starts disabled (false), so a host has to switch it on.
VovuzaAudioProcessor::VovuzaAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Key", juce::AudioChannelSet::stereo(), false)),
      parameters(*this, &undoManager, kStateType, createLayout())
{
    // rawValues is filled in parameter order, and settings() reads it by that index, so the
    // layout's order must match the rows that vaz::param::snapshot expects.
    const auto& params = getParameters();
    jassert(params.size() == kNumParams);
    // The loop stops at the shorter of the two counts, so a count mismatch in a release build,
    // where the jassert does nothing, cannot index past either array.
    for (int i = 0; i < kNumParams && i < params.size(); ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]))
            rawValues[static_cast<size_t>(i)] = parameters.getRawParameterValue(p->getParameterID());

    // Passing nullptr as the undo manager keeps these two defaults out of the undo history.
    parameters.state.setProperty(props::expanded, false, nullptr);
    parameters.state.setProperty(props::uiScale, 1.0, nullptr);
}

VovuzaAudioProcessor::~VovuzaAudioProcessor() = default;

const juce::String VovuzaAudioProcessor::getName() const { return "Vovuza"; }

void VovuzaAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // Clamping to at least 1 keeps the work buffers non-empty even if a host announces a block
    // size of 0 or less.
    const int maxBlock = std::max(1, samplesPerBlock);
    for (auto* work : { &workL, &workR, &keyWorkL, &keyWorkR })
        work->assign(static_cast<size_t>(maxBlock), 0.0);

    // Refreshes the cached channel counts before any block runs, so the first block sees the
    // current layout.
    processorLayoutsChanged();
    // The strip waits, cleared, for the first block: it starts at the settings
    // in force for that block, parameter changes the host delivers with it
    // included, and nothing glides in from the values in force now.
    strip.prepare(sampleRate, maxBlock);

    // Latency is reported to the host only when it differs, which avoids a needless latency-change
    // notification on every prepare.
    const int latency = strip.latency();
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

void VovuzaAudioProcessor::releaseResources() {}

void VovuzaAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWith(buffer, settings());
}

void VovuzaAudioProcessor::processBlockWith(juce::AudioBuffer<float>& buffer, vaz::StripSettings snapshot)
{
    juce::ScopedNoDenormals noDenormals;

    // The main input's channels come first in the buffer, the key's after them.
    const int mainInputs = mainInputChannels.load(std::memory_order_relaxed);
    // Both counts are clamped to what the buffer holds, so a host passing fewer channels than the
    // layout cannot be read or written past its end.
    const int numInputs = std::min(mainInputs, buffer.getNumChannels());
    const int numOutputs = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    const int maxBlock = static_cast<int>(workL.size());
    // workL is empty until prepareToPlay has run, so maxBlock is 0 and the block passes through
    // untouched apart from clearing the extra outputs; with no input channels, every output is
    // cleared.
    if (numInputs == 0 || maxBlock == 0)
    {
        for (int ch = numInputs; ch < numOutputs; ++ch)
            buffer.clear(ch, 0, buffer.getNumSamples());
        return;
    }

    const int keyCount = keyChannels.load(std::memory_order_relaxed);
    // The key is used only if its channels are really present after the main ones in this buffer,
    // not merely announced by the layout.
    const bool keyed = keyCount > 0 && mainInputs + keyCount <= buffer.getNumChannels();
    const float* keyLeft = keyed ? buffer.getReadPointer(mainInputs) : nullptr;
    // For a mono key, keyCount is 1 and both pointers reach the same channel: with mainInputs 2,
    // channel 2 serves as left and right; a stereo key reads channels 2 and 3.
    const float* keyRight = keyed ? buffer.getReadPointer(mainInputs + std::min(keyCount, 2) - 1) : nullptr;

    // The snapshot is a copy, so dropping the key settings when nothing is connected affects this
    // block only; strip.set must come before the chunks are processed.
    vaz::keepKeyOnlyIfConnected(snapshot, keyed);
    strip.set(snapshot);
    strip.listen(audition().current());

    float* left = buffer.getWritePointer(0);
    float* right = numInputs > 1 ? buffer.getWritePointer(1) : nullptr;
    const int total = buffer.getNumSamples();
    const auto toDouble = [](const float* from, int n, std::vector<double>& to) { std::copy(from, from + n, to.begin()); };
    // A host block longer than the prepared size is cut to fit the work buffers; for example, 1000
    // samples with maxBlock 512 run as 512 and then 488.
    for (int start = 0; start < total; start += maxBlock)
    {
        const int n = std::min(maxBlock, total - start);
        // chunk points into the host buffer itself, so the post write further down reads the
        // processed floats that the transforms have just written back.
        const float* const chunk[2] = { left + start, right != nullptr ? right + start : nullptr };
        const auto tapSlot = tap.reserve(n, right != nullptr ? 2 : 1);
        tap.write(tapSlot, vovuza::AnalyzerTap::pre, chunk);

        toDouble(left + start, n, workL);
        // For mono, workR gets a copy of the left input, so the strip always processes two equal
        // channels.
        toDouble((right != nullptr ? right : left) + start, n, workR);
        double* keyL = nullptr;
        double* keyR = nullptr;
        if (keyed)
        {
            toDouble(keyLeft + start, n, keyWorkL);
            keyL = keyWorkL.data();
            // A mono key aliases keyR to keyL instead of copying it a second time.
            keyR = keyL;
            if (keyRight != keyLeft)
            {
                toDouble(keyRight + start, n, keyWorkR);
                keyR = keyWorkR.data();
            }
        }

        // The learn hears the input before the strip changes it; for mono, the left buffer is
        // passed for both sides.
        learn.feed(workL.data(), right != nullptr ? workR.data() : workL.data(), n);
        strip.process(workL.data(), workR.data(), n, keyL, keyR);

        // Converts back to float in place; for mono, the strip's right result in workR is
        // discarded.
        std::transform(workL.begin(), workL.begin() + n, left + start, [](double x) { return static_cast<float>(x); });
        if (right != nullptr)
            std::transform(workR.begin(), workR.begin() + n, right + start, [](double x) { return static_cast<float>(x); });

        // The post tap has to follow the write-back, and commit closes the slot reserved for this
        // chunk.
        tap.write(tapSlot, vovuza::AnalyzerTap::post, chunk);
        tap.commit(tapSlot);
    }

    // Outputs beyond the main input's channels (no layout the plug-in accepts
    // has any) are cleared, after the key was read from the channels they share.
    for (int ch = numInputs; ch < numOutputs; ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());
}

vovuza::InputLearn::Outcome VovuzaAudioProcessor::pollInputLearn(double nowMs)
{
    // The learn is polled on every call, but INPUT changes only when the take reports learned.
    const auto outcome = learn.poll(nowMs);
    if (outcome.result == vovuza::InputLearn::Result::learned)
        applyLearnedInput(outcome.inputDb);
    return outcome;
}

void VovuzaAudioProcessor::applyLearnedInput(double inputDb)
{
    // If there is no parameter called input, the learned value is dropped without touching undo or
    // the host.
    auto* input = parameters.getParameter("input");
    if (input == nullptr)
        return;
    // Whatever was pending belongs to the step before; the learned value is a
    // step of its own, recorded at once.
    commitPendingValues(parameters);
    // The commits on both sides and the new transaction keep the learned value a separate undo
    // step from the edits made before and after it.
    undoManager.beginNewTransaction();
    input->beginChangeGesture();
    // inputDb is in the parameter's own units; convertTo0to1 maps it to the normalised value that
    // the host is notified with.
    input->setValueNotifyingHost(input->convertTo0to1(static_cast<float>(inputDb)));
    input->endChangeGesture();
    commitPendingValues(parameters);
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
// With only one program, the index is always 0 and selecting or renaming does nothing.
int VovuzaAudioProcessor::getCurrentProgram() { return 0; }
void VovuzaAudioProcessor::setCurrentProgram(int) {}
const juce::String VovuzaAudioProcessor::getProgramName(int) { return "Default"; }
void VovuzaAudioProcessor::changeProgramName(int, const juce::String&) {}

void VovuzaAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Serialising is delegated; getStateInformation and setStateInformation form the pair a host
    // uses to save and restore the session.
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

// slot is 0 for A and 1 for B; the stored slots live in compare.
void VovuzaAudioProcessor::selectCompare(int slot) { vovuza::selectCompare(compare, parameters, slot); }
void VovuzaAudioProcessor::copyCompareToOtherSlot() { copyToOtherSlot(compare, parameters); }

juce::File VovuzaAudioProcessor::userPresetFolder() { return presetFolder(); }
bool VovuzaAudioProcessor::loadPreset(const juce::File& file) { return vovuza::loadPreset(parameters, file); }
void VovuzaAudioProcessor::initPreset() { vovuza::initPreset(parameters); }
bool VovuzaAudioProcessor::savePreset(const juce::File& chosen) { return vovuza::savePreset(parameters, chosen); }

// The main buses: mono in / mono out or stereo in / stereo out. The key: off,
// mono or stereo, with either.
bool VovuzaAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto monoOrStereo = [](const juce::AudioChannelSet& set) {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Rejects differing main input and output (mono in with stereo out, for example), any second
    // output bus, and more than two input buses.
    if (in != out || ! monoOrStereo(out) || layouts.outputBuses.size() > 1 || layouts.inputBuses.size() > 2)
        return false;
    // Input bus 1 is the key; disabled or mono or stereo are accepted.
    const auto key = layouts.getChannelSet(true, 1);
    return key.isDisabled() || monoOrStereo(key);
}

void VovuzaAudioProcessor::processorLayoutsChanged()
{
    mainInputChannels.store(getMainBusNumInputChannels(), std::memory_order_relaxed);
    // With only one input bus the key count is 0, which keyConnected() and processBlockWith take
    // to mean no key.
    keyChannels.store(getBusCount(true) > 1 ? getChannelCountOfBus(true, 1) : 0, std::memory_order_relaxed);
}

vaz::StripSettings VovuzaAudioProcessor::settings() const
{
    // Each value is a relaxed atomic load, so the snapshot can be taken on any thread, though its
    // values may come from different moments.
    return vaz::param::snapshot([this](size_t i) { return rawValues[i]->load(std::memory_order_relaxed); });
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework calls this to create each instance; ownership passes to the caller.
    return new VovuzaAudioProcessor();
}
