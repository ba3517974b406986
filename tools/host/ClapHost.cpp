/*
 * Loads a CLAP plug-in file and drives one plug-in from it as a host would. ClapModule::open
 * dlopens the file, checks and enters clap_entry and copies the factory's descriptors.
 * ClapInstance::create picks one descriptor, fills a clap_host whose host_data points back at the
 * instance, creates and initialises the plug-in and reads its parameters. Calls keep an order:
 * ports are configured only while inactive, process runs only after activate, and deactivate stops
 * processing before deactivating. The host callbacks only record into the instance's counters,
 * timer list and descriptor map, which runMainLoop later serves.
 */
#include "ClapHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace probe {
namespace {

// Plug-ins may leave descriptor or port strings null; these become empty strings, so no
// std::string is built from a null pointer.
std::string text(const char* s) { return s != nullptr ? s : ""; }

// Only differences of this value are used (timer due times, the main loop's end), so the clock's
// epoch does not matter.
double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Hands the plug-in at most this many bytes per stream call, as hosts may.
constexpr uint64_t kStreamChunk = 1000;

// Shows a vector of parameter changes to the plug-in as a clap_input_events. The list's ctx is
// this object, and size and get find the vector through it. It lives for one call on the caller's
// stack and is never copied, because a copy's list.ctx would still point at the original.
struct InputEvents
{
    std::vector<clap_event_param_value> events;
    clap_input_events list { this, &size, &get };

    // The changes come by value so the copy can be sorted. stable_sort keeps equal times in the
    // caller's order: two changes of one parameter at time 0 reach the plug-in in the order given.
    explicit InputEvents(std::vector<ClapParamChange> changes)
    {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const ClapParamChange& a, const ClapParamChange& b) { return a.time < b.time; });
        for (const auto& change : changes)
        {
            clap_event_param_value e {};
            // The header holds size, sample time, core space, type and no flags. The -1 note,
            // port, channel and key make each value apply to the whole parameter, not to one note.
            e.header = { sizeof(e), change.time, kClapCoreEventSpace, kClapEventParamValue, 0 };
            e.param_id = change.id;
            e.note_id = -1;
            e.port_index = e.channel = e.key = -1;
            e.value = change.value;
            events.push_back(e);
        }
    }

    static uint32_t size(const clap_input_events* list)
    {
        return static_cast<uint32_t>(static_cast<InputEvents*>(list->ctx)->events.size());
    }
    static const clap_event_header* get(const clap_input_events* list, uint32_t index)
    {
        auto& events = static_cast<InputEvents*>(list->ctx)->events;
        // An index past the end gives null instead of a read outside the vector.
        return index < events.size() ? &events[index].header : nullptr;
    }
};

// Collects what the plug-in pushes into the instance's sent vector. The constructor clears it, so
// outputEvents() holds only the events of the latest flush or process call.
struct OutputEvents
{
    std::vector<ClapOutputEvent>& into;
    clap_output_events list { this, &push };

    explicit OutputEvents(std::vector<ClapOutputEvent>& to) : into(to) { into.clear(); }

    // A null or non-core event is refused (false). Parameter values and gesture begin or end are
    // recorded, a gesture with value 0, but only when the event is at least as large as its
    // struct, so a short header is never read as a larger one. Other core events are accepted but
    // dropped.
    static bool push(const clap_output_events* list, const clap_event_header* event)
    {
        auto& self = *static_cast<OutputEvents*>(list->ctx);
        if (event == nullptr || event->space_id != kClapCoreEventSpace)
            return false;
        if (event->type == kClapEventParamValue && event->size >= sizeof(clap_event_param_value))
        {
            const auto& e = *reinterpret_cast<const clap_event_param_value*>(event);
            self.into.push_back({ event->type, e.param_id, e.value });
        }
        else if ((event->type == kClapEventParamGestureBegin || event->type == kClapEventParamGestureEnd)
                 && event->size >= sizeof(clap_event_param_gesture))
            self.into.push_back({ event->type, reinterpret_cast<const clap_event_param_gesture*>(event)->param_id, 0 });
        return true;
    }
};

template <typename Extension>
const Extension* pluginExtension(const clap_plugin* plugin, const char* id)
{
    // The caller names the struct type, and it must match the id. Null without a plug-in or when
    // the plug-in does not offer that extension.
    return plugin != nullptr ? static_cast<const Extension*>(plugin->get_extension(plugin, id)) : nullptr;
}

} // namespace

// ---- the file ----------------------------------------------------------------------

std::shared_ptr<ClapModule> ClapModule::open(const std::string& path, std::string& error)
{
    // Once self exists, every early return leaves the release to the destructor: the handle is
    // dlclosed, and deinit is called only while entry is set.
    std::shared_ptr<ClapModule> self(new ClapModule());
    self->filePath = path;
    self->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (self->handle == nullptr)
    {
        error = "cannot open " + path + ": " + text(dlerror());
        return nullptr;
    }
    self->entry = static_cast<const clap_plugin_entry*>(dlsym(self->handle, "clap_entry"));
    if (self->entry == nullptr)
    {
        error = path + " exports no clap_entry";
        return nullptr;
    }
    if (! clapVersionIsCompatible(self->entry->clap_version))
    {
        error = path + " speaks CLAP " + std::to_string(self->entry->clap_version.major) + ".x";
        // Clearing entry keeps the destructor from calling deinit on an entry that was never
        // initialised or whose init failed; the handle is still closed.
        self->entry = nullptr;
        return nullptr;
    }
    if (! self->entry->init(path.c_str()))
    {
        error = path + ": clap_entry.init failed";
        self->entry = nullptr;
        return nullptr;
    }
    // From here on init has succeeded, so failures keep entry set and the destructor deinits.
    self->pluginFactory = static_cast<const clap_plugin_factory*>(self->entry->get_factory(kClapPluginFactoryId));
    if (self->pluginFactory == nullptr)
    {
        error = path + " has no plug-in factory";
        return nullptr;
    }
    // A descriptor the factory returns as null is skipped, so plugins() can be shorter than the
    // factory's count. features is a null-terminated array that may itself be null.
    for (uint32_t i = 0, n = self->pluginFactory->get_plugin_count(self->pluginFactory); i < n; ++i)
        if (const auto* d = self->pluginFactory->get_plugin_descriptor(self->pluginFactory, i))
        {
            ClapDescriptor descriptor { text(d->id), text(d->name), text(d->vendor), text(d->url), text(d->version),
                                        text(d->description), {} };
            for (auto* const* f = d->features; f != nullptr && *f != nullptr; ++f)
                descriptor.features.emplace_back(*f);
            self->descriptors.push_back(descriptor);
        }
    return self;
}

// Runs when the last shared_ptr is released. Each ClapInstance holds one, so the library stays
// loaded while any plug-in from it exists.
ClapModule::~ClapModule()
{
    if (entry != nullptr)
        entry->deinit();
    if (handle != nullptr)
        dlclose(handle);
}

// ---- the plug-in -------------------------------------------------------------------

std::unique_ptr<ClapInstance> ClapInstance::create(std::shared_ptr<ClapModule> module, const std::string& id,
                                                   std::string& error)
{
    if (module == nullptr)
    {
        error = "no module";
        return nullptr;
    }
    const auto& all = module->plugins();
    // An empty id needs exactly one descriptor. With none, or with two or more, found is end and
    // create fails, so a file of two plug-ins must be asked for by id.
    const auto found = id.empty() ? (all.size() == 1 ? all.begin() : all.end())
                                  : std::find_if(all.begin(), all.end(), [&](const ClapDescriptor& d) { return d.id == id; });
    if (found == all.end())
    {
        error = id.empty() ? "no single plug-in in " + module->path() : "no plug-in " + id + " in " + module->path();
        return nullptr;
    }
    std::unique_ptr<ClapInstance> self(new ClapInstance());
    // The instance keeps the module, so the library outlives the plug-in.
    self->module = std::move(module);
    self->pluginDescriptor = *found;
    if (! self->initialise(error))
        return nullptr;
    return self;
}

// The host struct is filled before create_plugin, because the plug-in keeps the pointer and may
// call back at once. host_data is this, and of() casts it back, so the instance must stay at one
// address, as the unique_ptr keeps it. The request callbacks only count. request_callback also
// sets callbackPending, an atomic because CLAP lets it be called from any thread; runMainLoop
// answers it with on_main_thread.
bool ClapInstance::initialise(std::string& error)
{
    host.clap_version = kClapVersion;
    host.host_data = this;
    host.name = "Vovuza test host";
    host.vendor = "Vezuzuzo";
    host.url = "";
    host.version = "1.0";
    host.get_extension = &hostExtension;
    host.request_restart = [](const clap_host* h) { ++of(h).asked.restart; };
    host.request_process = [](const clap_host* h) { ++of(h).asked.process; };
    host.request_callback = [](const clap_host* h) {
        ++of(h).asked.callback;
        of(h).callbackPending = true;
    };

    const auto* factory = module->factory();
    instance = factory->create_plugin(factory, &host, pluginDescriptor.id.c_str());
    if (instance == nullptr)
    {
        error = "the factory did not create " + pluginDescriptor.id;
        return false;
    }
    // On a failed init the plug-in is destroyed here and instance cleared, so the destructor then
    // does nothing.
    if (! instance->init(instance))
    {
        error = pluginDescriptor.id + " did not initialise";
        instance->destroy(instance);
        instance = nullptr;
        return false;
    }
    readParameters();
    return true;
}

ClapInstance::~ClapInstance()
{
    // Only a failed create leaves instance null; otherwise deactivation comes first, so
    // stop_processing and deactivate run before destroy.
    if (instance == nullptr)
        return;
    deactivate();
    instance->destroy(instance);
}

// No null check: every instance that create returns has a plug-in.
const void* ClapInstance::extension(const char* id) const { return instance->get_extension(instance, id); }

// The list is rebuilt from scratch, and a parameter whose get_info fails is skipped. The last byte
// of name and module is forced to '\0', so fixed buffers filled to the end are never read past.
void ClapInstance::readParameters()
{
    parameterList.clear();
    const auto* params = pluginExtension<clap_plugin_params>(instance, kClapExtParams);
    if (params == nullptr)
        return;
    for (uint32_t i = 0, n = params->count(instance); i < n; ++i)
    {
        clap_param_info info {};
        if (! params->get_info(instance, i, &info))
            continue;
        info.name[kClapNameSize - 1] = info.module[kClapPathSize - 1] = '\0';
        parameterList.push_back({ info.id, info.flags, info.name, info.module, info.min_value, info.max_value,
                                  info.default_value });
    }
}

const ClapParameter* ClapInstance::parameter(const std::string& name) const
{
    // The first parameter in list order with this display name; null when none has it.
    const auto it = std::find_if(parameterList.begin(), parameterList.end(),
                                 [&](const ClapParameter& p) { return p.name == name; });
    return it != parameterList.end() ? &*it : nullptr;
}

bool ClapInstance::value(clap_id id, double& plain) const
{
    const auto* params = pluginExtension<clap_plugin_params>(instance, kClapExtParams);
    return params != nullptr && params->get_value(instance, id, &plain);
}

bool ClapInstance::valueToText(clap_id id, double plain, std::string& out) const
{
    const auto* params = pluginExtension<clap_plugin_params>(instance, kClapExtParams);
    char buffer[256] = {};
    // On failure out is left as it was.
    if (params == nullptr || ! params->value_to_text(instance, id, plain, buffer, sizeof(buffer)))
        return false;
    out = buffer;
    return true;
}

bool ClapInstance::textToValue(clap_id id, const std::string& in, double& plain) const
{
    const auto* params = pluginExtension<clap_plugin_params>(instance, kClapExtParams);
    return params != nullptr && params->text_to_value(instance, id, in.c_str(), &plain);
}

// Delivers the changes without audio. Events the plug-in sends back replace sent; without the
// params extension nothing is called and sent keeps its earlier events.
void ClapInstance::flush(const std::vector<ClapParamChange>& changes)
{
    const auto* params = pluginExtension<clap_plugin_params>(instance, kClapExtParams);
    if (params == nullptr)
        return;
    InputEvents in(changes);
    OutputEvents out(sent);
    params->flush(instance, &in.list, &out.list);
}

std::vector<ClapPort> ClapInstance::ports(bool input) const
{
    std::vector<ClapPort> list;
    const auto* audioPorts = pluginExtension<clap_plugin_audio_ports>(instance, kClapExtAudioPorts);
    if (audioPorts == nullptr)
        return list;
    for (uint32_t i = 0, n = audioPorts->count(instance, input); i < n; ++i)
    {
        clap_audio_port_info info {};
        if (audioPorts->get(instance, i, input, &info))
        {
            info.name[kClapNameSize - 1] = '\0';
            list.push_back({ info.id, info.name, text(info.port_type), info.flags, info.channel_count, info.in_place_pair });
        }
    }
    return list;
}

std::vector<ClapPortConfig> ClapInstance::configs() const
{
    std::vector<ClapPortConfig> list;
    const auto* portConfigs = pluginExtension<clap_plugin_audio_ports_config>(instance, kClapExtAudioPortsConfig);
    if (portConfigs == nullptr)
        return list;
    for (uint32_t i = 0, n = portConfigs->count(instance); i < n; ++i)
    {
        clap_audio_ports_config c {};
        if (portConfigs->get(instance, i, &c))
        {
            c.name[kClapNameSize - 1] = '\0';
            list.push_back({ c.id, c.name, c.input_port_count, c.output_port_count, c.main_input_channel_count,
                             c.main_output_channel_count });
        }
    }
    return list;
}

bool ClapInstance::selectConfig(clap_id id)
{
    const auto* portConfigs = pluginExtension<clap_plugin_audio_ports_config>(instance, kClapExtAudioPortsConfig);
    // Refused while active, before the plug-in is asked.
    return ! active && portConfigs != nullptr && portConfigs->select(instance, id);
}

bool ClapInstance::setPortActive(bool input, uint32_t index, bool on)
{
    auto* activation = pluginExtension<clap_plugin_audio_ports_activation>(instance, kClapExtAudioPortsActivation);
    // The final extension id is tried first, then the draft one. The 32 passed to set_active is
    // the sample size, matching the 32-bit float buffers of process.
    if (activation == nullptr)
        activation = pluginExtension<clap_plugin_audio_ports_activation>(instance, kClapExtAudioPortsActivationDraft);
    return ! active && activation != nullptr && activation->set_active(instance, input, index, on, 32);
}

// Activates for blocks of 1 to maxBlock frames. The port lists are snapshotted, and scratch gets
// one zeroed buffer of maxBlock floats per channel over all input and output ports. A stereo-in,
// stereo-out plug-in at 512 gets 4 buffers of 512. The result is start_processing's; if that fails
// the plug-in stays active but not processing, so process refuses and deactivate still
// deactivates.
bool ClapInstance::activate(double sampleRate, uint32_t maxBlock)
{
    if (active)
        return false;
    if (! instance->activate(instance, sampleRate, 1, maxBlock))
        return false;
    active = true;
    maxFrames = maxBlock;
    // The ports cannot change while the plug-in is active, and are asked for on
    // the main thread only.
    activePorts[0] = ports(true);
    activePorts[1] = ports(false);
    size_t channels = 0;
    for (const auto& list : activePorts)
        for (const auto& port : list)
            channels += port.channels;
    scratch.assign(channels, std::vector<float>(maxFrames, 0.0f));
    processing = instance->start_processing(instance);
    return processing;
}

void ClapInstance::deactivate()
{
    if (! active)
        return;
    if (processing)
        instance->stop_processing(instance);
    processing = false;
    instance->deactivate(instance);
    active = false;
}

clap_process_status ClapInstance::process(const std::vector<std::vector<const float*>>& inputs,
                                          const std::vector<std::vector<float*>>& outputs, uint32_t frames,
                                          const std::vector<ClapParamChange>& changes)
{
    // A block longer than maxBlock would overrun the scratch buffers, so it is refused, as is any
    // call while not processing.
    if (! processing || frames > maxFrames)
        return kClapProcessError;
    const auto& inPorts = activePorts[0];
    const auto& outPorts = activePorts[1];
    size_t used = 0;
    std::vector<std::vector<float*>> channelLists;
    std::vector<clap_audio_buffer> inBuffers, outBuffers;
    // Each channel the port declares takes the caller's pointer when given and not null, otherwise
    // the next scratch buffer, zeroed again. Substituted input channels are set in the constant
    // mask: input {p, nullptr} on a stereo port gives mask 2. The scratch count suffices because
    // the ports are those of activation. given is generic so the const and non-const pointer
    // vectors share one lambda.
    const auto makeBuffer = [&](const ClapPort& port, auto given, bool input) {
        channelLists.emplace_back();
        auto& list = channelLists.back();
        uint64_t silent = 0;
        for (uint32_t c = 0; c < port.channels; ++c)
        {
            float* data = c < given.size() && given[c] != nullptr ? const_cast<float*>(given[c]) : nullptr;
            if (data == nullptr)
            {
                auto& spare = scratch[used++];
                std::fill(spare.begin(), spare.end(), 0.0f);
                data = spare.data();
                silent |= input ? (uint64_t(1) << c) : 0;
            }
            list.push_back(data);
        }
        return clap_audio_buffer { nullptr, nullptr, port.channels, 0, silent };
    };
    // The data32 pointers are set in a second pass, after every list is built. Input lists come
    // first and outputs after them, which the inBuffers.size() offset relies on.
    channelLists.reserve(inPorts.size() + outPorts.size());
    for (size_t i = 0; i < inPorts.size(); ++i)
        inBuffers.push_back(makeBuffer(inPorts[i], i < inputs.size() ? inputs[i] : std::vector<const float*>(), true));
    for (size_t i = 0; i < outPorts.size(); ++i)
        outBuffers.push_back(makeBuffer(outPorts[i], i < outputs.size() ? outputs[i] : std::vector<float*>(), false));
    for (size_t i = 0; i < inBuffers.size(); ++i)
        inBuffers[i].data32 = channelLists[i].data();
    for (size_t i = 0; i < outBuffers.size(); ++i)
        outBuffers[i].data32 = channelLists[inBuffers.size() + i].data();

    InputEvents in(changes);
    OutputEvents out(sent);
    clap_process p {};
    // -1 means the host keeps no steady sample counter, and a null transport means there is no
    // transport information.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = nullptr;
    p.audio_inputs = inBuffers.data();
    p.audio_outputs = outBuffers.data();
    p.audio_inputs_count = static_cast<uint32_t>(inBuffers.size());
    p.audio_outputs_count = static_cast<uint32_t>(outBuffers.size());
    p.in_events = &in.list;
    p.out_events = &out.list;
    // watchProcess brackets only the plug-in's own process call.
    if (watchProcess)
        watchProcess(true);
    const auto status = instance->process(instance, &p);
    if (watchProcess)
        watchProcess(false);
    return status;
}

uint32_t ClapInstance::latency() const
{
    const auto* ext = pluginExtension<clap_plugin_latency>(instance, kClapExtLatency);
    // 0 when the plug-in has no latency extension.
    return ext != nullptr ? ext->get(instance) : 0;
}

bool ClapInstance::saveState(std::vector<char>& state) const
{
    const auto* ext = pluginExtension<clap_plugin_state>(instance, kClapExtState);
    if (ext == nullptr)
        return false;
    state.clear();
    // The write callback takes at most kStreamChunk bytes a call and returns the count, so the
    // plug-in must loop: 2500 bytes arrive as 1000, 1000 and 500. When save fails, state may hold
    // part of a state.
    clap_ostream stream { &state, [](const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t {
                             auto& into = *static_cast<std::vector<char>*>(s->ctx);
                             const auto n = std::min(size, kStreamChunk);
                             const auto* bytes = static_cast<const char*>(buffer);
                             into.insert(into.end(), bytes, bytes + n);
                             return static_cast<int64_t>(n);
                         } };
    return ext->save(instance, &stream);
}

bool ClapInstance::loadState(const std::vector<char>& state)
{
    const auto* ext = pluginExtension<clap_plugin_state>(instance, kClapExtState);
    if (ext == nullptr)
        return false;
    struct Reader
    {
        const std::vector<char>& from;
        size_t at = 0;
    } reader { state };
    // Each read gives the least of the size asked, kStreamChunk and what is left, and 0 at the
    // end. A 1500-byte state read with 4096-byte requests gives 1000, 500, then 0.
    clap_istream stream { &reader, [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t {
                             auto& r = *static_cast<Reader*>(s->ctx);
                             const auto n = std::min<uint64_t>({ size, kStreamChunk, r.from.size() - r.at });
                             if (n > 0)
                                 std::memcpy(buffer, r.from.data() + r.at, n);
                             r.at += n;
                             return static_cast<int64_t>(n);
                         } };
    const bool loaded = ext->load(instance, &stream);
    // Parameters are re-read whether or not the load succeeded, since the values may have changed.
    readParameters();
    return loaded;
}

const clap_plugin_gui* ClapInstance::gui() const { return pluginExtension<clap_plugin_gui>(instance, kClapExtGui); }

// Each pass first answers a pending callback; the exchange clears the flag at once, so a request
// made during on_main_thread waits for the next pass. Due timers fire and are rescheduled one
// period from now, so missed periods are not caught up. Callback and timers run even on the final
// pass. After that it polls the registered descriptors until the earliest timer or the end; with
// none it just sleeps. With the end 100 ms off and a timer due in 16.7 ms, poll waits 16 ms.
void ClapInstance::runMainLoop(int milliseconds)
{
    const auto* fdSupport = pluginExtension<clap_plugin_posix_fd_support>(instance, kClapExtPosixFdSupport);
    const auto* timerSupport = pluginExtension<clap_plugin_timer_support>(instance, kClapExtTimerSupport);
    const double end = nowMs() + milliseconds;
    for (;;)
    {
        const double now = nowMs();
        if (callbackPending.exchange(false))
            instance->on_main_thread(instance);
        for (auto& timer : timerList)
            if (timer.due <= now && timerSupport != nullptr)
            {
                timer.due = now + timer.periodMs;
                timerSupport->on_timer(instance, timer.id);
            }
        if (now >= end)
            return;
        double wait = end - now;
        for (const auto& timer : timerList)
            wait = std::min(wait, timer.due - now);
        std::vector<pollfd> polled;
        for (const auto& [fd, flags] : fdFlags)
            polled.push_back({ fd, static_cast<short>(((flags & kClapPosixFdRead) != 0 ? POLLIN : 0)
                                                      | ((flags & kClapPosixFdWrite) != 0 ? POLLOUT : 0)), 0 });
        const int ready = poll(polled.data(), polled.size(), std::max(0, static_cast<int>(wait)));
        // A poll timeout or error starts the next pass. on_fd is called only with fd support, and
        // only for descriptors still registered, with the poll events mapped back to CLAP flags.
        if (ready <= 0 || fdSupport == nullptr)
            continue;
        for (const auto& p : polled)
            if (p.revents != 0)
            {
                uint32_t flags = 0;
                flags |= (p.revents & POLLIN) != 0 ? kClapPosixFdRead : 0;
                flags |= (p.revents & POLLOUT) != 0 ? kClapPosixFdWrite : 0;
                flags |= (p.revents & (POLLERR | POLLHUP)) != 0 ? kClapPosixFdError : 0;
                if (fdFlags.count(p.fd) != 0)
                    fdSupport->on_fd(instance, p.fd, flags);
            }
    }
}

// ---- what the host offers ----------------------------------------------------------

const void* ClapInstance::hostExtension(const clap_host*, const char* id)
{
    // These tables are built once and shared by every instance; each callback finds its instance
    // through of(h). Rescan requests are counted and their flags ORed together, parameter clears
    // are ignored, and flush requests are counted.
    static const clap_host_params params {
        [](const clap_host* h, uint32_t flags) {
            auto& self = of(h);
            ++self.asked.rescans;
            self.asked.rescanFlags |= flags;
        },
        [](const clap_host*, clap_id, uint32_t) {},
        [](const clap_host* h) { ++of(h).asked.flush; },
    };
    static const clap_host_state state { [](const clap_host* h) { ++of(h).asked.markDirty; } };
    static const clap_host_latency latency { [](const clap_host* h) { ++of(h).asked.latencyChanged; } };
    // Every rescan flag is reported as supported, and rescans are ignored.
    static const clap_host_audio_ports audioPorts {
        [](const clap_host*, uint32_t) { return true; },
        [](const clap_host*, uint32_t) {},
    };
    // Resize hints and close are ignored, and show and hide requests refused. request_resize
    // records the size and answers with onResizeRequest, or false without it.
    static const clap_host_gui gui {
        [](const clap_host*) {},
        [](const clap_host* h, uint32_t width, uint32_t height) {
            auto& self = of(h);
            ++self.asked.resizeRequests;
            self.asked.requestedWidth = width;
            self.asked.requestedHeight = height;
            return self.onResizeRequest ? self.onResizeRequest(width, height) : false;
        },
        [](const clap_host*) { return false; },
        [](const clap_host*) { return false; },
        [](const clap_host*, bool) {},
    };
    // Ids come from nextTimer, start at 1 and are not reused. The first firing is one period after
    // registration; rescheduling uses the period clamped to at least 1 ms.
    static const clap_host_timer_support timers {
        [](const clap_host* h, uint32_t period, clap_id* id) {
            auto& self = of(h);
            if (id == nullptr)
                return false;
            *id = self.nextTimer++;
            self.timerList.push_back({ *id, std::max<uint32_t>(period, 1), nowMs() + period });
            ++self.asked.timersRegistered;
            return true;
        },
        [](const clap_host* h, clap_id id) {
            auto& list = of(h).timerList;
            const auto it = std::find_if(list.begin(), list.end(), [id](const Timer& t) { return t.id == id; });
            if (it == list.end())
                return false;
            list.erase(it);
            return true;
        },
    };
    // Registering an fd that is already registered fails, modifying an unknown one fails, and
    // unregistering succeeds only if it was present.
    static const clap_host_posix_fd_support fds {
        [](const clap_host* h, int fd, uint32_t flags) {
            auto& self = of(h);
            if (self.fdFlags.count(fd) != 0)
                return false;
            self.fdFlags[fd] = flags;
            ++self.asked.fdsRegistered;
            return true;
        },
        [](const clap_host* h, int fd, uint32_t flags) {
            auto& self = of(h);
            if (self.fdFlags.count(fd) == 0)
                return false;
            self.fdFlags[fd] = flags;
            return true;
        },
        [](const clap_host* h, int fd) { return of(h).fdFlags.erase(fd) > 0; },
    };
    const std::pair<const char*, const void*> table[] = {
        { kClapExtParams, &params },
        { kClapExtState, &state },
        { kClapExtLatency, &latency },
        { kClapExtAudioPorts, &audioPorts },
        { kClapExtGui, &gui },
        { kClapExtTimerSupport, &timers },
        { kClapExtPosixFdSupport, &fds },
    };
    // Found by comparing names; a null or unknown id gives null.
    if (id != nullptr)
        for (const auto& [name, extension] : table)
            if (std::strcmp(id, name) == 0)
                return extension;
    return nullptr;
}

} // namespace probe
