#pragma once

// Runs a CLAP plug-in the way a CLAP host does: the file is opened with dlopen,
// its clap_entry entered, a plug-in created from its factory and driven through
// the plug-in interface and its extensions (parameters, audio ports and their
// configurations, state, latency, the editor). The host offers the extensions a
// Linux host offers: parameters, state, latency, gui, audio ports,
// timer-support and posix-fd-support, whose timers and descriptors a small main
// loop (runMainLoop) serves on the thread that created the plug-in. No
// knowledge of the plug-in's own code; plain C++ and the CLAP declarations of
// processor/clap/ClapAbi.h.

#include "ClapAbi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace probe {

struct ClapDescriptor
{
    std::string id, name, vendor, url, version, description;
    std::vector<std::string> features;
};

// The file opened and entered; deinit and dlclose when the last user lets go.
class ClapModule
{
public:
    static std::shared_ptr<ClapModule> open(const std::string& path, std::string& error);
    ~ClapModule();

    const std::string& path() const { return filePath; }
    clap_version_t version() const { return entry->clap_version; }
    const std::vector<ClapDescriptor>& plugins() const { return descriptors; }
    const clap_plugin_factory* factory() const { return pluginFactory; }

private:
    ClapModule() = default;
    std::string filePath;
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* pluginFactory = nullptr;
    std::vector<ClapDescriptor> descriptors;
};

struct ClapParameter
{
    clap_id id = kClapInvalidId;
    uint32_t flags = 0;
    std::string name, module;
    double minimum = 0, maximum = 1, defaultValue = 0;
};

struct ClapPort
{
    clap_id id = kClapInvalidId;
    std::string name, type;
    uint32_t flags = 0, channels = 0;
    clap_id inPlacePair = kClapInvalidId;
};

struct ClapPortConfig
{
    clap_id id = kClapInvalidId;
    std::string name;
    uint32_t inputPorts = 0, outputPorts = 0, mainInputChannels = 0, mainOutputChannels = 0;
};

// A parameter value delivered with a block, at a sample offset into it.
struct ClapParamChange
{
    uint32_t time = 0;
    clap_id id = kClapInvalidId;
    double value = 0;
};

// An event the plug-in sent: a parameter value or the start or end of a gesture.
struct ClapOutputEvent
{
    uint16_t type = 0;
    clap_id id = kClapInvalidId;
    double value = 0;
};

class ClapInstance
{
public:
    // Creates and initialises the plug-in with this ID (empty: the file's only
    // one). Null on failure, with the reason in error.
    static std::unique_ptr<ClapInstance> create(std::shared_ptr<ClapModule> module, const std::string& id,
                                                std::string& error);
    ~ClapInstance();

    const clap_plugin* plugin() const { return instance; }
    const ClapDescriptor& descriptor() const { return pluginDescriptor; }
    const void* extension(const char* id) const;

    // Parameters (the list is read when the plug-in is created).
    const std::vector<ClapParameter>& parameters() const { return parameterList; }
    const ClapParameter* parameter(const std::string& name) const;
    bool value(clap_id id, double& plain) const;
    bool valueToText(clap_id id, double plain, std::string& text) const;
    bool textToValue(clap_id id, const std::string& text, double& plain) const;
    // Parameter changes without audio (flush); the plug-in must not be processing.
    void flush(const std::vector<ClapParamChange>& changes);

    // Audio ports as the plug-in describes them now. [main thread]
    std::vector<ClapPort> ports(bool input) const;
    std::vector<ClapPortConfig> configs() const;
    bool selectConfig(clap_id id);
    bool setPortActive(bool input, uint32_t index, bool active);

    // Activates and starts processing, for blocks of at most maxBlock frames.
    bool activate(double sampleRate, uint32_t maxBlock);
    void deactivate();
    bool isActive() const { return active; }

    // Runs one block. inputs[port][channel] and outputs[port][channel]: each
    // port as wide as ports() says; a missing input port or channel is fed
    // silence, a missing output is written to a buffer of the host's. The
    // changes are delivered sorted by time; what the plug-in sends back is in
    // outputEvents() until the next call.
    clap_process_status process(const std::vector<std::vector<const float*>>& inputs,
                                const std::vector<std::vector<float*>>& outputs, uint32_t frames,
                                const std::vector<ClapParamChange>& changes = {});
    const std::vector<ClapOutputEvent>& outputEvents() const { return sent; }
    // Called with true just before the plug-in's process() and with false just
    // after it, on the thread that processes (a test counting what the plug-in
    // does there).
    std::function<void(bool inside)> watchProcess;

    uint32_t latency() const;
    bool saveState(std::vector<char>& state) const;
    bool loadState(const std::vector<char>& state);

    // The editor, embedded in an X11 window of the caller's.
    const clap_plugin_gui* gui() const;

    // Serves the plug-in's timers and file descriptors and its main-thread
    // callbacks for this long. [the thread that created the plug-in]
    void runMainLoop(int milliseconds);

    // What the plug-in asked of the host.
    struct Requests
    {
        int latencyChanged = 0, restart = 0, process = 0, callback = 0, flush = 0, markDirty = 0;
        uint32_t rescanFlags = 0;
        int rescans = 0;
        int resizeRequests = 0;
        uint32_t requestedWidth = 0, requestedHeight = 0;
        int timersRegistered = 0, fdsRegistered = 0;
    };
    const Requests& requests() const { return asked; }
    // Called when the plug-in asks for its window to be resized; the answer is
    // the host's (true: it resizes the window itself).
    std::function<bool(uint32_t width, uint32_t height)> onResizeRequest;

    // The descriptors and timers the plug-in has registered.
    const std::map<int, uint32_t>& fds() const { return fdFlags; }
    size_t timers() const { return timerList.size(); }

private:
    ClapInstance() = default;
    bool initialise(std::string& error);
    void readParameters();

    struct Timer
    {
        clap_id id;
        uint32_t periodMs;
        double due;
    };
    static ClapInstance& of(const clap_host* host) { return *static_cast<ClapInstance*>(host->host_data); }
    static const void* hostExtension(const clap_host* host, const char* id);

    std::shared_ptr<ClapModule> module;
    clap_host host {};
    const clap_plugin* instance = nullptr;
    ClapDescriptor pluginDescriptor;
    std::vector<ClapParameter> parameterList;
    bool active = false, processing = false;
    uint32_t maxFrames = 0;
    std::vector<ClapOutputEvent> sent;
    std::vector<ClapPort> activePorts[2];      // inputs, outputs: as they were at activation
    std::vector<std::vector<float>> scratch;   // silent inputs and unwanted outputs
    Requests asked;
    std::map<int, uint32_t> fdFlags;
    std::vector<Timer> timerList;
    clap_id nextTimer = 1;
    std::atomic<bool> callbackPending { false };
};

} // namespace probe
