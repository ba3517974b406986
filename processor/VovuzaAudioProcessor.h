#pragma once

#include "AnalyzerTap.h"
#include "Audition.h"
#include "Compare.h"
#include "InputLearn.h"
#include "ParameterLayout.h"
#include "vaz/Strip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

class VovuzaAudioProcessor : public juce::AudioProcessor
{
public:
    VovuzaAudioProcessor();
    ~VovuzaAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // One block with settings the caller took: a format client whose host holds
    // values of its own (the LV2's control ports) merges them with settings().
    void processBlockWith(juce::AudioBuffer<float>&, vaz::StripSettings snapshot);

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int) override;
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processorLayoutsChanged() override;

    // Whether the host has switched the "Key" input on (any thread): the
    // gate's and the compressor's KEY listen to it only then.
    bool keyConnected() const { return keyChannels.load(std::memory_order_relaxed) > 0; }

    // The hook every loaded state and preset passes through before it is used.
    static juce::ValueTree migrateState(juce::ValueTree state);

    // A/B compare (message thread): 0 is A, 1 is B.
    void selectCompare(int slot);
    void copyCompareToOtherSlot();
    int currentCompareSlot() const { return compare.current; }
    const std::array<juce::ValueTree, 2>& compareSlots() const { return compare.stored; }

    // Presets (message thread); see PresetLibrary.h.
    static juce::File userPresetFolder();
    bool loadPreset(const juce::File& file);
    void initPreset();
    bool savePreset(const juce::File& chosen);

    // A snapshot of the current parameter values; atomic loads only, any thread.
    vaz::StripSettings settings() const;

    const vaz::Strip& getStrip() const { return strip; }

    // The meter values the audio thread publishes; the editor takes them with
    // atomic exchanges only.
    vaz::MeterFeed& meterFeed() { return strip.feed; }

    // The samples the editor's spectrum analyzer reads: the host's input and the
    // final output, written only while an editor's analyzer has started the tap.
    vovuza::AnalyzerTap& analyzerTap() { return tap; }

    // The editor's tools, which are not settings: what the output auditions,
    // and the INPUT learn take.
    vovuza::Audition& audition() { return listenRequest; }
    vovuza::InputLearn& inputLearn() { return learn; }
    // The editor's timer (message thread): polls the learn and, when a take has
    // learned an INPUT, sets it as one undo step and one gesture the host can
    // record. Returns what the take reported (silent and tooShort leave INPUT
    // as it was).
    vovuza::InputLearn::Outcome pollInputLearn(double nowMs);
    void applyLearnedInput(double inputDb);

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;

private:
    // One per parameter row, in row order.
    std::array<std::atomic<float>*, vaz::param::kCount> rawValues {};
    vaz::Strip strip;
    std::vector<double> workL, workR;
    std::vector<double> keyWorkL, keyWorkR;
    // The layout's channel counts, kept when the layout changes: asking the
    // buses on every block costs more than a small block's processing.
    std::atomic<int> mainInputChannels { 2 }, keyChannels { 0 };
    vovuza::CompareSlots compare;
    vovuza::AnalyzerTap tap;
    vovuza::Audition listenRequest;
    vovuza::InputLearn learn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VovuzaAudioProcessor)
};
