#pragma once

// The processor's parameters as a CLAP host sees them: one per parameter of the
// processor, in its order, each under the numeric ID the VST3 gives it (derived
// from the string ID, so it never changes), with plain values in the parameter's
// own unit (dB, Hz, a choice's index), its range, default and texts. The texts
// are the parameter's own, written from and read into plain values by its row
// of the parameter table, as the framework's parameter does on either side of
// its normalised value: a plain value a host holds reads as the text the VST3
// shows for it, and a text reads as the value that writes the same text.
//
// Host changes reach the processor as the framework's VST3 client delivers them:
// the parameter is set and its listeners told, so the processor reads the new
// plain value at once. Changes the plug-in makes itself (its editor, a preset)
// travel back to the host as parameter events through a queue the host empties
// in process() or flush().

#include "ClapAbi.h"
#include "vaz/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace vovuza::clap {

class ClapParameters final : private juce::AudioProcessorListener
{
public:
    // requestFlush asks the host to call process() or flush() soon (any thread
    // but the audio thread).
    ClapParameters(juce::AudioProcessor& processor, std::function<void()> requestFlush);
    ~ClapParameters() override;

    uint32_t count() const { return static_cast<uint32_t>(entries.size()); }
    bool info(uint32_t index, clap_param_info& info) const;
    bool value(clap_id id, double& plain) const;
    bool toText(clap_id id, double plain, char* text, uint32_t capacity) const;
    bool fromText(clap_id id, const char* text, double& plain) const;

    // A host event: a parameter value is applied, anything else is ignored.
    // [audio thread while processing, main thread otherwise]
    void apply(const clap_event_header& event);

    // Hands the host the changes the plug-in made since the last call, in the
    // order they happened. [the thread that calls apply]
    void sendChanges(const clap_output_events* out);

    // The changes this thread makes while this object lives are not reported
    // (a state being loaded: the host rescans the values instead).
    class Quiet
    {
    public:
        explicit Quiet(ClapParameters& parameters);
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        ClapParameters& owner;
        std::thread::id previous;
    };

    // The numeric ID of a parameter's string ID, as the VST3 has it.
    static clap_id idOf(const juce::String& parameterId);

private:
    struct Entry
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
        uint32_t flags;
        const vaz::param::Facts* facts;   // its row; null for a parameter of no row
    };
    const Entry* find(clap_id id) const;
    static float normalised(const Entry& entry, double plain);
    static double plain(const Entry& entry, float normalised);

    struct Change
    {
        uint16_t type;
        clap_id id;
        double value;
    };
    void queue(int index, uint16_t type, float normalised);
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float normalised) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::function<void()> requestFlush;
    // The thread whose changes are the host's own or a loaded state's. Not a
    // thread_local: in a library opened at run time its first use on a thread
    // allocates, and the audio thread is one.
    std::atomic<std::thread::id> quietThread {};
    std::vector<Entry> entries;          // in the processor's order
    std::vector<const Entry*> byId;      // sorted by ID
    std::vector<int> entryOfIndex;       // the processor's parameter index to entries

    // Written by the thread the plug-in's own changes happen on, read by the one
    // that calls sendChanges; a full queue drops the newest change.
    static constexpr int kQueueSize = 1024;
    juce::AbstractFifo fifo { kQueueSize };
    std::array<Change, kQueueSize> changes {};
};

} // namespace vovuza::clap
