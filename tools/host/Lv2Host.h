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
// stands in for it), its parameters are its control input ports (the enable port
// aside), whose values the host holds and the plug-in reads each block, and its
// state is saved and restored through its state interface. No knowledge of the
// plug-in's own code.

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

// A port as the description declares it.
struct Lv2Port
{
    std::uint32_t index = 0;
    std::string symbol, name, designation, group;
    bool input = false, audio = false, control = false, atom = false;
    // Control ports: range, default and how the host should show them.
    float minimum = 0, maximum = 1, defaultValue = 0;
    std::string unit;        // the unit's URI, or its units:render text when it is the plug-in's own
    bool toggled = false, integer = false, enumeration = false, logarithmic = false;
    bool optional = false, sideChain = false;
    std::vector<std::pair<std::string, float>> scalePoints;   // label, value; in value order
};

// A control input port that is a parameter (not the enable switch).
using Lv2Parameter = Lv2Port;

// A preset the bundle offers: its URI and label.
struct Lv2Preset
{
    std::string uri, label;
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
    const std::vector<Lv2Preset>& presets() const { return presetList; }
    // The plug-in's user interfaces: their class URIs.
    const std::vector<std::string>& interfaceClasses() const { return uiClasses; }
    // Whether a host lets the user resize the interfaces' windows, as Ardour 7
    // decides it: no ui:noUserResize or ui:fixedSize among an interface's optional
    // features in what lilv has loaded (the interface's own seeAlso files are
    // not). When it does, Ardour's GTK2 window grows with the interface but never
    // shrinks with it.
    bool interfaceUserResizable() const { return uiUserResizable; }
    int audioInputs() const { return static_cast<int>(audioIn.size()); }
    int audioOutputs() const { return static_cast<int>(audioOut.size()); }
    void* handle() const;

    // Sets the control port of the parameter with this symbol to a plain value,
    // read by the plug-in at the next process call; false when there is none.
    bool setParameter(const std::string& symbol, float value);
    // The value the host holds on the parameter's port; NaN when there is none.
    float parameterValue(const std::string& symbol) const;
    // Sets any input control port with this symbol (another plug-in's, say) to a
    // plain value; false when the plug-in has no such port.
    bool setControl(const std::string& symbol, float value);
    // The host's enable switch (the port designated lv2:enabled), on by default.
    void setEnabled(bool on);
    // Connects an optional port (lv2:connectionOptional) to nothing; its audio is
    // then left out. False when the plug-in has no such optional port.
    bool leaveUnconnected(const std::string& symbol);
    // Applies a preset of presets() as lilv hosts do (its port values, then any
    // state it carries); false when there is no such preset.
    bool applyPreset(const std::string& uri, std::string& error);

    // Runs n samples (at most maxBlock) from audioInputs() channels into audioOutputs().
    void process(const float* const* inputs, float* const* outputs, std::uint32_t n);
    // The latency port as the last process call left it; -1 when there is none.
    int latency() const;

    bool saveState(Lv2State& state, std::string& error);
    bool restoreState(const Lv2State& state, std::string& error);

    // The state as lilv writes it to a folder (folder/state.ttl), the way hosts
    // built on lilv (jalv, Ardour) keep a plug-in's state: its properties and
    // the values of its input control ports.
    bool saveStateFolder(const std::string& folder, std::string& error);
    // Restores a state file written so (or a preset's), setting the control
    // ports it names as lilv hosts do, then the properties.
    bool restoreStateFile(const std::string& file, std::string& error);

    UridMap& urids() { return *uridMap; }
    // The LV2_URID_Map the plug-in was given, for its user interface.
    void* uridMapFeature() const;

private:
    Lv2Plugin() = default;
    bool instantiate(double sampleRate, std::uint32_t maxBlock, std::string& error);
    void clearSequences();

    struct World;
    std::unique_ptr<World> world;
    std::unique_ptr<UridMap> uridMap;
    std::string pluginUri, pluginName, binaryPath;
    std::vector<Lv2Port> portList;
    std::vector<Lv2Parameter> parameterList;
    std::vector<Lv2Preset> presetList;
    std::vector<std::string> uiClasses;
    bool uiUserResizable = true;

    std::uint32_t blockSize = 0;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::vector<std::uint64_t>> sequences;   // atom ports' buffers (empty sequences), 8-byte aligned
    std::vector<float> controlValues;    // one per port; used by the control ports
    int latencyPort = -1, enabledPort = -1;

    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;
};

} // namespace probe
