#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Runs an LV2 plug-in the way lilv-based hosts do: its bundle alone is loaded (no
// other LV2 folder is searched, so an installed copy of the same plug-in never
// stands in for it), its parameters are the properties it declares writable, set
// with patch:Set messages on its control input, and its state is saved and restored
// through its state interface. No knowledge of the plug-in's own code.

namespace probe {

// Maps URIs to the integers LV2 messages use, and back.
class UridMap
{
public:
    std::uint32_t map(const std::string& uri);
    // Null for an integer never handed out.
    const char* unmap(std::uint32_t urid) const;

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, std::uint32_t> ids;
    std::deque<std::string> uris;   // stable addresses: unmap hands out c_str()
};

// A property the plug-in declares writable, with the range its description gives.
struct Lv2Parameter
{
    std::string uri, label;
    float minimum = 0, maximum = 1, defaultValue = 0;
};

// A port as the description declares it.
struct Lv2Port
{
    std::uint32_t index = 0;
    std::string symbol, name, designation;
    bool input = false, audio = false, control = false, atom = false;
};

// One saved state property: its type's URI and its bytes.
struct Lv2StateValue
{
    std::string type;
    std::vector<char> bytes;
    bool operator==(const Lv2StateValue& other) const { return type == other.type && bytes == other.bytes; }
};
using Lv2State = std::map<std::string, Lv2StateValue>;

class Lv2Plugin
{
public:
    // Loads the bundle folder and instantiates the plug-in with this URI (empty: the
    // bundle's only plug-in), activated for blocks of at most maxBlock samples. Null
    // on failure, with the reason in error.
    static std::unique_ptr<Lv2Plugin> load(const std::string& bundle, const std::string& uri,
                                           double sampleRate, std::uint32_t maxBlock, std::string& error);
    ~Lv2Plugin();

    const std::string& uri() const { return pluginUri; }
    const std::string& name() const { return pluginName; }
    const std::string& binary() const { return binaryPath; }
    const std::vector<Lv2Port>& ports() const { return portList; }
    const std::vector<Lv2Parameter>& parameters() const { return parameterList; }
    // The plug-in's user interfaces: their class URIs.
    const std::vector<std::string>& interfaceClasses() const { return uiClasses; }
    int audioInputs() const { return static_cast<int>(audioIn.size()); }
    int audioOutputs() const { return static_cast<int>(audioOut.size()); }
    void* handle() const;

    // Queues a patch:Set of the property to a plain value, delivered at the start of
    // the next process call; false when the plug-in does not declare it writable.
    bool setParameter(const std::string& uri, float value);
    // The host's enable switch (the port designated lv2:enabled), on by default.
    void setEnabled(bool on);
    // Sets the input control port with this symbol, read by the next process
    // call; false when there is none.
    bool setControl(const std::string& symbol, float value);

    // Runs n samples (at most maxBlock) from audioInputs() channels into audioOutputs().
    void process(const float* const* inputs, float* const* outputs, std::uint32_t n);
    // The latency port as the last process call left it; -1 when there is none.
    int latency() const;
    // The parameter values the plug-in has announced on its control output (patch:Set).
    const std::map<std::string, float>& announced() const { return announcedValues; }

    bool saveState(Lv2State& state, std::string& error);
    bool restoreState(const Lv2State& state, std::string& error);

    UridMap& urids() { return *uridMap; }
    // The LV2_URID_Map the plug-in was given, for its user interface.
    void* uridMapFeature() const;

private:
    Lv2Plugin() = default;
    bool instantiate(double sampleRate, std::uint32_t maxBlock, std::string& error);
    void writeControlInput();
    void readControlOutput();

    struct World;
    std::unique_ptr<World> world;
    std::unique_ptr<UridMap> uridMap;
    std::string pluginUri, pluginName, binaryPath;
    std::vector<Lv2Port> portList;
    std::vector<Lv2Parameter> parameterList;
    std::vector<std::string> uiClasses;

    std::uint32_t blockSize = 0;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::uint64_t> controlIn, controlOut;   // atom sequence buffers, 8-byte aligned
    std::vector<float> controlValues;    // one per port; used by the control ports
    int latencyPort = -1, enabledPort = -1;
    std::vector<std::pair<std::uint32_t, float>> pendingSets;
    std::map<std::string, float> announcedValues;

    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;
};

} // namespace probe
