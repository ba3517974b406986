/*
 * Binds one CLAP plug-in instance to the framework's audio processor. The constructor fills the
 * clap_plugin function table with lambdas that find the instance again through plugin_data, and
 * init creates the processor, the parameter bridge and the initial port layout. activate sizes the
 * key buffers and prepares the processor. process copies the main input into the output buffers
 * and runs the processor in slices that end at each parameter event's sample time, all under the
 * processor's callback lock. State is saved with the VST3-style trailer appended and loaded with
 * it stripped. The static extension tables route each host call to the parameters, ports, latency,
 * layout or editor.
 */
#include "ClapPlugin.h"

#include <algorithm>
#include <cstring>

namespace vovuza::clap {
namespace {

// The framework's VST3 client ends its component state with a section of its own
// (empty for a plug-in with a bypass parameter): 8 zero bytes, the section's
// size as 8 little-endian bytes, and this word.
constexpr char kTrailerWord[] = "JUCEPrivateData";
// sizeof counts the literal's terminating NUL, so the written and compared word leaves it out.
constexpr size_t kTrailerWordSize = sizeof(kTrailerWord) - 1;

// Yields null when the host or its get_extension is missing, so callers only need to test the
// result; the cast assumes the host returns the struct that belongs to id.
template <typename Extension>
const Extension* hostExtension(const clap_host* host, const char* id)
{
    return host != nullptr && host->get_extension != nullptr ? static_cast<const Extension*>(host->get_extension(host, id))
                                                             : nullptr;
}

} // namespace

// The 16 zero bytes are the 8 leading zeros plus a section size of zero, meaning an empty section.
// A 100-byte blob therefore becomes 131 bytes: 100 + 16 + 15.
void ClapPlugin::appendStateTrailer(juce::MemoryBlock& state)
{
    const char zeros[16] = {};
    state.append(zeros, sizeof(zeros));
    state.append(kTrailerWord, kTrailerWordSize);
}

// Returns the length of the processor's blob: if the data ends with the word, the word, the 16
// bytes before it and the section they announce are cut off. Example: 131 bytes with a section
// size of 0 gives a tail of 15 + 16 + 0 = 31, so 100 is returned. Data without the word is
// returned whole, so a bare blob loads as it is.
size_t ClapPlugin::withoutStateTrailer(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    if (size < kTrailerWordSize + 16 || std::memcmp(bytes + size - kTrailerWordSize, kTrailerWord, kTrailerWordSize) != 0)
        return size;
    uint64_t sectionSize = 0;
    std::memcpy(&sectionSize, bytes + size - kTrailerWordSize - 8, 8);
    // The size is stored little-endian, so it is swapped only on a big-endian machine.
    sectionSize = juce::ByteOrder::swapIfBigEndian(sectionSize);
    const auto tail = kTrailerWordSize + 16 + sectionSize;
    // A section size that reaches past the start of the data leaves the data whole.
    return tail <= size ? size - tail : size;
}

// Only fills the function table; the host is not queried and no processor exists until init.
// destroy deletes this object, so the host's destroy call ends the instance.
ClapPlugin::ClapPlugin(const clap_host* h) : host(h)
{
    clapPlugin.desc = &kDescriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = [](const clap_plugin* p) { return of(p).init(); };
    clapPlugin.destroy = [](const clap_plugin* p) { delete &of(p); };
    // The minimum frame count is ignored; only the largest block sizes the buffers.
    clapPlugin.activate = [](const clap_plugin* p, double rate, uint32_t, uint32_t largest) {
        return of(p).activate(rate, largest);
    };
    clapPlugin.deactivate = [](const clap_plugin* p) { of(p).deactivate(); };
    clapPlugin.start_processing = [](const clap_plugin*) { return true; };
    // As the VST3 client does when its host stops processing.
    clapPlugin.stop_processing = [](const clap_plugin* p) { of(p).processor->reset(); };
    clapPlugin.reset = [](const clap_plugin* p) { of(p).processor->reset(); };
    clapPlugin.process = [](const clap_plugin* p, const clap_process* process) {
        return process != nullptr ? of(p).process(*process) : kClapProcessError;
    };
    clapPlugin.get_extension = [](const clap_plugin* p, const char* id) { return of(p).extension(id); };
    clapPlugin.on_main_thread = [](const clap_plugin*) {};
}

// The editor is dropped before resources are released, so it is gone while the processor still
// exists.
ClapPlugin::~ClapPlugin()
{
    editor.reset();
    deactivate();
}

// Host extensions may each be null; every later use checks them. Fails when no processor is
// created or when it refuses the default layout (stereo, key on).
bool ClapPlugin::init()
{
    hostParams = hostExtension<clap_host_params>(host, kClapExtParams);
    hostLatency = hostExtension<clap_host_latency>(host, kClapExtLatency);
    hostGui = hostExtension<clap_host_gui>(host, kClapExtGui);
    hostLoop.host = host;
    hostLoop.fds = hostExtension<clap_host_posix_fd_support>(host, kClapExtPosixFdSupport);
    hostLoop.timers = hostExtension<clap_host_timer_support>(host, kClapExtTimerSupport);

    processor.reset(createPluginFilter());
    if (processor == nullptr)
        return false;
    // The flush callback reads hostParams on each call, so it follows whatever init found.
    parameters = std::make_unique<ClapParameters>(*processor, [this] {
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush(host);
    });
    return applyLayout(layout);
}

// Layout changes are refused while active. layout is stored only after the processor accepts the
// buses, so it always matches the processor's layout.
bool ClapPlugin::applyLayout(const PortLayout& wanted)
{
    if (active || ! processor->setBusesLayout(wanted.buses()))
        return false;
    layout = wanted;
    return true;
}

// A largest block of 0 is treated as 1. The key channel count is fixed here from the layout, and
// every key copy holds one full block. Latency is compared before and after prepareToPlay so the
// host is told only when it changed.
bool ClapPlugin::activate(double sampleRate, uint32_t largestBlock)
{
    const int maxBlock = static_cast<int>(std::max<uint32_t>(1, largestBlock));
    const int latencyBefore = processor->getLatencySamples();
    maxFrames = static_cast<uint32_t>(maxBlock);
    keyChannels = layout.keyActive ? layout.channels : 0;
    keyCopies.assign(static_cast<size_t>(keyChannels), std::vector<float>(static_cast<size_t>(maxBlock), 0.0f));
    // Reserves room in the MIDI buffer before processing, which only ever clears it.
    midi.ensureSize(1);
    processor->setRateAndBufferSizeDetails(sampleRate, maxBlock);
    processor->prepareToPlay(sampleRate, maxBlock);
    active = true;
    if (processor->getLatencySamples() != latencyBefore && hostLatency != nullptr && hostLatency->changed != nullptr)
        hostLatency->changed(host);
    return true;
}

// Does nothing when inactive, which lets the destructor call it unconditionally.
void ClapPlugin::deactivate()
{
    if (! active)
        return;
    processor->releaseResources();
    active = false;
}

// Fails on missing ports, null buffers, fewer channels than the layout, or more frames than
// activate allowed, since the key copies hold only that many.
clap_process_status ClapPlugin::process(const clap_process& p)
{
    const uint32_t frames = p.frames_count;
    const int channels = layout.channels;
    if (p.audio_inputs_count < 1 || p.audio_outputs_count < 1)
        return kClapProcessError;
    const auto& in = p.audio_inputs[kMainPort];
    const auto& out = p.audio_outputs[kMainPort];
    if (in.data32 == nullptr || out.data32 == nullptr || in.channel_count < static_cast<uint32_t>(channels)
        || out.channel_count < static_cast<uint32_t>(channels) || frames > maxFrames)
        return kClapProcessError;

    // The processor works on the output buffers only: the input is copied over unless the host
    // passed the same buffer for in-place processing. channelPointers holds the main channels
    // first, then the key channels.
    for (int c = 0; c < channels; ++c)
    {
        if (out.data32[c] != in.data32[c])
            std::copy_n(in.data32[c], frames, out.data32[c]);
        channelPointers[static_cast<size_t>(c)] = out.data32[c];
    }
    // The key is copied: the processor's buffer is writable throughout, and the
    // host's input is not to be written.
    const clap_audio_buffer* key = p.audio_inputs_count > kKeyPort ? &p.audio_inputs[kKeyPort] : nullptr;
    // Key channels the host does not supply are zero-filled, so the processor always sees
    // keyChannels valid channels.
    for (int c = 0; c < keyChannels; ++c)
    {
        auto& copy = keyCopies[static_cast<size_t>(c)];
        const bool given = key != nullptr && key->data32 != nullptr && key->channel_count > static_cast<uint32_t>(c);
        if (given)
            std::copy_n(key->data32[c], frames, copy.begin());
        else
            std::fill_n(copy.begin(), frames, 0.0f);
        channelPointers[static_cast<size_t>(channels + c)] = copy.data();
    }

    const auto* events = p.in_events;
    const uint32_t eventCount = events != nullptr && events->size != nullptr ? events->size(events) : 0;
    uint32_t next = 0;
    // Applies events in list order up to the given time and advances next past them, skipping null
    // entries. It stops at the first later event, so it relies on the list being sorted by time.
    const auto applyUntil = [&](uint32_t time) {
        for (; next < eventCount; ++next)
        {
            const auto* event = events->get(events, next);
            if (event == nullptr)
                continue;
            if (event->time > time)
                break;
            parameters->apply(*event);
        }
    };

    {
        const juce::ScopedLock lock(processor->getCallbackLock());
        uint32_t start = 0;
        // Example: 256 frames with events at 0 and 100. The first pass applies the event at 0 and
        // processes 0–100; the second applies the event at 100 and processes 100–256. Every event
        // at or before start is consumed first, so end is always greater than start.
        while (start < frames)
        {
            applyUntil(start);
            uint32_t end = frames;
            if (next < eventCount)
                if (const auto* event = events->get(events, next))
                    end = std::min(frames, event->time);
            processRange(channels, start, end);
            start = end;
        }
        // Events at or beyond the block's end are applied after the audio, so they hold for the
        // next block.
        applyUntil(UINT32_MAX);
    }
    // Called after the lock is released; it reports the plug-in's own changes, not the host's.
    parameters->sendChanges(p.out_events);
    return kClapProcessContinue;
}

void ClapPlugin::processRange(int channels, uint32_t start, uint32_t end)
{
    // The buffer wraps the pointers at offset start without copying, covering only the slice.
    juce::AudioBuffer<float> buffer(channelPointers.data(), channels + keyChannels, static_cast<int>(start),
                                    static_cast<int>(end - start));
    midi.clear();
    // A suspended processor produces silence on the main channels; the key copies are left as they
    // are.
    if (processor->isSuspended())
    {
        for (int c = 0; c < channels; ++c)
            buffer.clear(c, 0, buffer.getNumSamples());
        return;
    }
    processor->processBlock(buffer, midi);
}

bool ClapPlugin::saveState(const clap_ostream& stream)
{
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    appendStateTrailer(state);
    const auto* bytes = static_cast<const char*>(state.getData());
    size_t written = 0;
    // The stream may accept only part of the data, so writing repeats until everything is written;
    // a zero or negative count fails.
    while (written < state.getSize())
    {
        const auto n = stream.write(&stream, bytes + written, state.getSize() - written);
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool ClapPlugin::loadState(const clap_istream& stream)
{
    juce::MemoryOutputStream all;
    char chunk[4096];
    for (;;)
    {
        // Reads until the stream reports 0; a negative count fails the load.
        const auto n = stream.read(&stream, chunk, sizeof(chunk));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        all.write(chunk, static_cast<size_t>(n));
    }
    const auto size = withoutStateTrailer(all.getData(), all.getDataSize());
    // setStateInformation takes an int size, so larger data is refused, as is data that is empty
    // once the trailer is stripped.
    if (size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    {
        // While Quiet lives, changes made by the load on this thread are not queued; the host
        // rescans all values afterwards instead.
        const ClapParameters::Quiet quiet(*parameters);
        processor->setStateInformation(all.getData(), static_cast<int>(size));
    }
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan(host, kClapParamRescanValues);
    return true;
}

bool ClapPlugin::createEditor(const char* api, bool floating)
{
    // Only an embedded X11 window is offered. The old editor is destroyed before the new one is
    // made, so two never exist at once.
    if (floating || api == nullptr || std::strcmp(api, kClapWindowApiX11) != 0)
        return false;
    editor.reset();
    editor = ClapEditor::create(*processor, hostLoop, hostGui);
    return editor != nullptr;
}

// ---- extensions ----------------------------------------------------------------------

const void* ClapPlugin::extension(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    // The draft and final audio-ports-activation IDs map to the same struct.
    const std::pair<const char*, const void*> table[] = {
        { kClapExtParams, &kParams },
        { kClapExtState, &kState },
        { kClapExtLatency, &kLatency },
        { kClapExtAudioPorts, &kAudioPorts },
        { kClapExtAudioPortsConfig, &kAudioPortsConfig },
        { kClapExtAudioPortsActivation, &kAudioPortsActivation },
        { kClapExtAudioPortsActivationDraft, &kAudioPortsActivation },
        { kClapExtGui, &kGui },
        { kClapExtTimerSupport, &kTimerSupport },
        { kClapExtPosixFdSupport, &kPosixFdSupport },
    };
    for (const auto& [name, extension] : table)
        if (std::strcmp(id, name) == 0)
            return extension;
    return nullptr;
}

// Positional initialisers follow the params struct's order. The flush entry applies the host's
// events first, then hands back the plug-in's own changes.
const clap_plugin_params ClapPlugin::kParams {
    [](const clap_plugin* p) { return of(p).parameters->count(); },
    [](const clap_plugin* p, uint32_t index, clap_param_info* info) {
        return info != nullptr && of(p).parameters->info(index, *info);
    },
    [](const clap_plugin* p, clap_id id, double* value) { return value != nullptr && of(p).parameters->value(id, *value); },
    [](const clap_plugin* p, clap_id id, double value, char* text, uint32_t capacity) {
        return of(p).parameters->toText(id, value, text, capacity);
    },
    [](const clap_plugin* p, clap_id id, const char* text, double* value) {
        return value != nullptr && of(p).parameters->fromText(id, text, *value);
    },
    [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) {
        auto& self = of(p);
        if (in != nullptr && in->size != nullptr)
            for (uint32_t i = 0, n = in->size(in); i < n; ++i)
                if (const auto* event = in->get(in, i))
                    self.parameters->apply(*event);
        self.parameters->sendChanges(out);
    },
};

const clap_plugin_state ClapPlugin::kState {
    [](const clap_plugin* p, const clap_ostream* stream) { return stream != nullptr && of(p).saveState(*stream); },
    [](const clap_plugin* p, const clap_istream* stream) { return stream != nullptr && of(p).loadState(*stream); },
};

// A negative processor latency is reported as 0.
const clap_plugin_latency ClapPlugin::kLatency {
    [](const clap_plugin* p) { return static_cast<uint32_t>(std::max(0, of(p).processor->getLatencySamples())); },
};

const clap_plugin_audio_ports ClapPlugin::kAudioPorts {
    [](const clap_plugin*, bool isInput) { return isInput ? kInputPorts : kOutputPorts; },
    [](const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info) {
        auto& self = of(p);
        if (info == nullptr)
            return false;
        // A port index the processor has no bus for is refused before it is described.
        const auto* bus = self.processor->getBus(isInput, static_cast<int>(index));
        return bus != nullptr && describePort(self.layout, index, isInput, bus->getName(), *info);
    },
};

const clap_plugin_audio_ports_config ClapPlugin::kAudioPortsConfig {
    [](const clap_plugin*) { return static_cast<uint32_t>(kPortConfigs.size()); },
    [](const clap_plugin*, uint32_t index, clap_audio_ports_config* config) {
        if (config == nullptr || index >= kPortConfigs.size())
            return false;
        describeConfig(kPortConfigs[index], *config);
        return true;
    },
    [](const clap_plugin* p, clap_id id) {
        // Only the channel count changes; key activation is kept, and applyLayout refuses while
        // active.
        auto& self = of(p);
        const auto* config = findPortConfig(id);
        if (config == nullptr)
            return false;
        auto wanted = self.layout;
        wanted.channels = config->channels;
        return self.applyLayout(wanted);
    },
};

// Activation changes are never accepted while processing. 64-bit samples are refused because
// process reads only data32.
const clap_plugin_audio_ports_activation ClapPlugin::kAudioPortsActivation {
    [](const clap_plugin*) { return false; },
    [](const clap_plugin* p, bool isInput, uint32_t index, bool on, uint32_t sampleSize) {
        auto& self = of(p);
        if (sampleSize == 64)
            return false;
        if (! isInput || index != kKeyPort)
            return on && index < (isInput ? kInputPorts : kOutputPorts);   // the main ports stay on
        auto wanted = self.layout;
        wanted.keyActive = on;
        return self.applyLayout(wanted);
    },
};

const clap_plugin_gui ClapPlugin::kGui {
    [](const clap_plugin* p, const char* api, bool floating) {
        // The editor is offered only when the host's loop can drive it.
        return ! floating && api != nullptr && std::strcmp(api, kClapWindowApiX11) == 0 && of(p).hostLoop.usable();
    },
    [](const clap_plugin*, const char** api, bool* floating) {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = kClapWindowApiX11;
        *floating = false;
        return true;
    },
    [](const clap_plugin* p, const char* api, bool floating) { return of(p).createEditor(api, floating); },
    [](const clap_plugin* p) { of(p).editor.reset(); },
    [](const clap_plugin* p, double scale) { return of(p).editor != nullptr && of(p).editor->setScale(scale); },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height) {
        if (of(p).editor == nullptr || width == nullptr || height == nullptr)
            return false;
        of(p).editor->size(*width, *height);
        return true;
    },
    [](const clap_plugin* p) { return of(p).editor != nullptr && of(p).editor->canResize(); },
    [](const clap_plugin* p, clap_gui_resize_hints* hints) {
        return of(p).editor != nullptr && hints != nullptr && of(p).editor->resizeHints(*hints);
    },
    [](const clap_plugin* p, uint32_t* width, uint32_t* height) {
        if (of(p).editor == nullptr || width == nullptr || height == nullptr)
            return false;
        of(p).editor->adjustSize(*width, *height);
        return true;
    },
    [](const clap_plugin* p, uint32_t width, uint32_t height) {
        return of(p).editor != nullptr && of(p).editor->setSize(width, height);
    },
    [](const clap_plugin* p, const clap_window* window) {
        return of(p).editor != nullptr && window != nullptr && window->api != nullptr
               && std::strcmp(window->api, kClapWindowApiX11) == 0 && of(p).editor->setParent(window->x11);
    },
    [](const clap_plugin*, const clap_window*) { return false; },
    [](const clap_plugin*, const char*) {},
    [](const clap_plugin* p) { return of(p).editor != nullptr && of(p).editor->show(); },
    [](const clap_plugin* p) { return of(p).editor != nullptr && of(p).editor->hide(); },
};

const clap_plugin_timer_support ClapPlugin::kTimerSupport {
    [](const clap_plugin* p, clap_id timer) {
        // Timer and fd callbacks reach the editor when one exists; otherwise they are dropped.
        if (of(p).editor != nullptr)
            of(p).editor->onTimer(timer);
    },
};

const clap_plugin_posix_fd_support ClapPlugin::kPosixFdSupport {
    [](const clap_plugin* p, int fd, uint32_t) {
        if (of(p).editor != nullptr)
            of(p).editor->onFd(fd);
    },
};

} // namespace vovuza::clap
