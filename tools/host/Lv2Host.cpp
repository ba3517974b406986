/*
 * Loads a single bundle into a private lilv world, picks the plug-in, and reads its ports, presets
 * and user interface classes. It then builds the host features (URID map and unmap, buffer-size
 * options, bounded block length) and instantiates and activates the plug-in. Every port is
 * connected to host-owned memory: one audio buffer per audio port, one controlValues slot per port
 * index, and one 8-byte-aligned buffer per atom port. process copies audio in, resets the atom
 * buffers, runs the plug-in and copies audio out. State moves two ways: through the plug-in's
 * state interface into an Lv2State keyed by URI, or through lilv state files and presets, whose
 * port values pass through the PortValues callbacks.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>

namespace probe {

// Ids are each URI's position in uris plus one, so the first URI gets 1 and the second gets 2, and
// 0 is never handed out. Mapping a known URI again returns its existing id. The mutex serialises
// every map and unmap call.
std::uint32_t UridMap::map(const std::string& uri)
{
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = ids.find(uri);
    if (found != ids.end())
        return found->second;
    uris.push_back(uri);
    const auto id = static_cast<std::uint32_t>(uris.size());
    ids.emplace(uri, id);
    return id;
}

const char* UridMap::unmap(std::uint32_t urid) const
{
    const std::lock_guard<std::mutex> guard(lock);
    // Both 0 and any id above the count give null. For example, with three URIs mapped, unmap(4)
    // is null and unmap(3) is the third URI.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

namespace {

// A C callback adapter: the handle is the UridMap that instantiate stores in World::map.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*>(handle)->map(uri);
}

const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<UridMap*>(handle)->unmap(urid);
}

// Nodes the world owns are borrowed; nodes a query returns are the caller's.
struct OwnedNode
{
    LilvNode* node = nullptr;
    explicit OwnedNode(LilvNode* n) : node(n) {}
    // Freed when the owner leaves scope. Copying is deleted so each node has exactly one owner.
    ~OwnedNode() { lilv_node_free(node); }
    OwnedNode(const OwnedNode&) = delete;
    OwnedNode& operator=(const OwnedNode&) = delete;
};

// A missing node reads as an empty string, so absent properties become "".
std::string asText(const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string(node) : "";
}

// 65536 bytes per atom port buffer, the same value the sequenceSize option announces.
constexpr std::size_t kSequenceBytes = 1 << 16;

} // namespace

// Owns the lilv world and the instance. The option values, options array and feature list are
// referenced by pointer from the features given to the plug-in, so they stay in this heap object
// for its whole life.
struct Lv2Plugin::World
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    std::int32_t maxBlock = 0, minBlock = 1, sequenceSize = static_cast<std::int32_t>(kSequenceBytes);
    float sampleRate = 0;
    // Four options and a zero-filled terminator.
    LV2_Options_Option options[5] {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    const LV2_Feature* features[5] {};

    LV2_URID atomFloat = 0, atomChunk = 0;

    // The instance is deactivated and freed before the world it came from.
    ~World()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    bool is(const LilvPort* port, const char* classUri) const
    {
        const OwnedNode node(lilv_new_uri(world, classUri));
        return lilv_port_is_a(plugin, port, node.node);
    }

    std::string get(const LilvNode* subject, const char* predicate) const
    {
        const OwnedNode p(lilv_new_uri(world, predicate));
        const OwnedNode value(lilv_world_get(world, subject, p.node, nullptr));
        return asText(value.node);
    }

    // Returns the fallback when the property is absent or its value is neither a float nor an int.
    float getFloat(const LilvNode* subject, const char* predicate, float fallback) const
    {
        const OwnedNode p(lilv_new_uri(world, predicate));
        const OwnedNode value(lilv_world_get(world, subject, p.node, nullptr));
        return value.node != nullptr && (lilv_node_is_float(value.node) || lilv_node_is_int(value.node))
                   ? lilv_node_as_float(value.node) : fallback;
    }
};

std::unique_ptr<Lv2Plugin> Lv2Plugin::load(const std::string& bundle, const std::string& uri,
                                           double sampleRate, std::uint32_t maxBlock, std::string& error)
{
    std::unique_ptr<Lv2Plugin> self(new Lv2Plugin());
    self->world = std::make_unique<World>();
    self->uridMap = std::make_unique<UridMap>();
    auto& w = *self->world;

    // A trailing slash is added when missing: "x.lv2" becomes "x.lv2/". An empty string stays
    // empty.
    const auto folder = bundle.empty() || bundle.back() == '/' ? bundle : bundle + "/";
    {
        const OwnedNode bundleUri(lilv_new_file_uri(w.world, nullptr, folder.c_str()));
        // Only this bundle is loaded into the world, so the plug-in list holds only what it
        // declares.
        lilv_world_load_bundle(w.world, bundleUri.node);
    }
    const auto* all = lilv_world_get_all_plugins(w.world);
    // An empty uri works only when the bundle holds exactly one plug-in. With two plug-ins and no
    // uri, plugin stays null and load reports the error.
    if (uri.empty() && lilv_plugins_size(all) == 1)
        w.plugin = lilv_plugins_get(all, lilv_plugins_begin(all));
    else if (! uri.empty())
    {
        const OwnedNode pluginUri(lilv_new_uri(w.world, uri.c_str()));
        w.plugin = lilv_plugins_get_by_uri(all, pluginUri.node);
    }
    if (w.plugin == nullptr)
    {
        error = uri.empty() ? "no single LV2 plug-in in " + bundle : "no LV2 plug-in <" + uri + "> in " + bundle;
        return nullptr;
    }
    if (! self->instantiate(sampleRate, maxBlock, error))
        return nullptr;
    return self;
}

bool Lv2Plugin::instantiate(double sampleRate, std::uint32_t maxBlock, std::string& error)
{
    auto& w = *world;
    auto& urid = *uridMap;

    // Reading the name loads the plug-in's description files, which the parameter
    // queries below need.
    {
        const OwnedNode name(lilv_plugin_get_name(w.plugin));
        pluginName = asText(name.node);
    }
    pluginUri = lilv_node_as_uri(lilv_plugin_get_uri(w.plugin));
    // The library URI becomes a file path. If parsing fails, binaryPath stays empty.
    if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(w.plugin)), nullptr))
    {
        binaryPath = path;
        lilv_free(path);
    }

    const auto numPorts = lilv_plugin_get_num_ports(w.plugin);
    // There is one slot for every port, not just control ports, so a port's index is its slot.
    controlValues.assign(numPorts, 0.0f);
    std::vector<float> minimums(numPorts), maximums(numPorts), defaults(numPorts);
    // Unspecified ranges or defaults come back as NaN.
    lilv_plugin_get_port_ranges_float(w.plugin, minimums.data(), maximums.data(), defaults.data());
    const OwnedNode designationPredicate(lilv_new_uri(w.world, LV2_CORE__designation));
    const OwnedNode groupPredicate(lilv_new_uri(w.world, LV2_PORT_GROUPS__group));
    const OwnedNode unitPredicate(lilv_new_uri(w.world, LV2_UNITS__unit));
    const auto has = [&](const LilvPort* port, const char* property) {
        const OwnedNode node(lilv_new_uri(w.world, property));
        return lilv_port_has_property(w.plugin, port, node.node);
    };
    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index(w.plugin, i);
        Lv2Port p;
        p.index = i;
        p.symbol = asText(lilv_port_get_symbol(w.plugin, port));
        const OwnedNode name(lilv_port_get_name(w.plugin, port));
        p.name = asText(name.node);
        const OwnedNode designation(lilv_port_get(w.plugin, port, designationPredicate.node));
        p.designation = asText(designation.node);
        const OwnedNode group(lilv_port_get(w.plugin, port, groupPredicate.node));
        p.group = asText(group.node);
        p.input = w.is(port, LV2_CORE__InputPort);
        p.audio = w.is(port, LV2_CORE__AudioPort);
        p.control = w.is(port, LV2_CORE__ControlPort);
        p.atom = w.is(port, LV2_ATOM__AtomPort);
        p.optional = has(port, LV2_CORE__connectionOptional);
        p.sideChain = has(port, LV2_CORE_PREFIX "isSideChain");
        if (p.control)
        {
            p.minimum = minimums[i];
            p.maximum = maximums[i];
            // A missing default (NaN) becomes 0, and that value is the port's first control value.
            p.defaultValue = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            controlValues[i] = p.defaultValue;
            p.toggled = has(port, LV2_CORE__toggled);
            p.integer = has(port, LV2_CORE__integer);
            p.enumeration = has(port, LV2_CORE__enumeration);
            p.logarithmic = has(port, LV2_PORT_PROPS__logarithmic);
            const OwnedNode unit(lilv_port_get(w.plugin, port, unitPredicate.node));
            if (unit.node != nullptr)
                p.unit = lilv_node_is_uri(unit.node) ? asText(unit.node) : w.get(unit.node, LV2_UNITS__render);
            if (LilvScalePoints* points = lilv_port_get_scale_points(w.plugin, port))
            {
                LILV_FOREACH (scale_points, it, points)
                {
                    const auto* point = lilv_scale_points_get(points, it);
                    p.scalePoints.emplace_back(asText(lilv_scale_point_get_label(point)),
                                               lilv_node_as_float(lilv_scale_point_get_value(point)));
                }
                lilv_scale_points_free(points);
                // Scale points are sorted by value: (High, 10) and (Low, 0) become Low, then High.
                std::sort(p.scalePoints.begin(), p.scalePoints.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; });
            }
        }
        // The latency port is a control output with the latency designation. If several qualify,
        // the last one wins.
        if (p.control && ! p.input && p.designation == LV2_CORE__latency)
            latencyPort = static_cast<int>(i);
        if (p.control && p.input && p.designation == LV2_CORE__enabled)
            enabledPort = static_cast<int>(i);
        // Parameters are control inputs other than the enable port. Every port, parameter or not,
        // also goes into portList.
        if (p.control && p.input && p.designation != LV2_CORE__enabled)
            parameterList.push_back(p);
        portList.push_back(p);
    }

    const OwnedNode presetClass(lilv_new_uri(w.world, LV2_PRESETS__Preset));
    const OwnedNode label(lilv_new_uri(w.world, "http://www.w3.org/2000/01/rdf-schema#label"));
    if (LilvNodes* related = lilv_plugin_get_related(w.plugin, presetClass.node))
    {
        LILV_FOREACH (nodes, it, related)
        {
            const auto* preset = lilv_nodes_get(related, it);
            // Each preset resource is loaded so its label can be read, and so applyPreset can
            // later find its state in the world.
            lilv_world_load_resource(w.world, preset);
            const OwnedNode text(lilv_world_get(w.world, preset, label.node, nullptr));
            presetList.push_back({ lilv_node_as_uri(preset), asText(text.node) });
        }
        lilv_nodes_free(related);
    }

    // Classes from every interface are appended. If any single interface declares noUserResize or
    // fixedSize as optional, resizing is reported as off.
    if (LilvUIs* uis = lilv_plugin_get_uis(w.plugin))
    {
        LILV_FOREACH (uis, it, uis)
        {
            const auto* ui = lilv_uis_get(uis, it);
            const auto* classes = lilv_ui_get_classes(ui);
            LILV_FOREACH (nodes, c, classes)
                uiClasses.push_back(lilv_node_as_uri(lilv_nodes_get(classes, c)));
            const OwnedNode optional(lilv_new_uri(w.world, LV2_CORE__optionalFeature));
            for (const char* fixed : { LV2_UI__noUserResize, LV2_UI__fixedSize })
            {
                const OwnedNode feature(lilv_new_uri(w.world, fixed));
                if (lilv_world_ask(w.world, lilv_ui_get_uri(ui), optional.node, feature.node))
                    uiUserResizable = false;
            }
        }
        lilv_uis_free(uis);
    }

    // The handle of both map and unmap is this plug-in's UridMap, which the editor reuses through
    // uridMapFeature.
    w.map = { &urid, mapUri };
    w.unmap = { &urid, unmapUri };
    w.maxBlock = static_cast<std::int32_t>(maxBlock);
    w.sampleRate = static_cast<float>(sampleRate);
    const auto atomInt = urid.map(LV2_ATOM__Int);
    // Each option applies to the instance (subject 0) and points at a value stored in World, so
    // the values outlive this call.
    w.options[0] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt, &w.maxBlock };
    w.options[1] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), atomInt, &w.minBlock };
    w.options[2] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_BUF_SIZE__sequenceSize), sizeof(std::int32_t), atomInt, &w.sequenceSize };
    w.options[3] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_PARAMETERS__sampleRate), sizeof(float), urid.map(LV2_ATOM__Float), &w.sampleRate };
    // The all-zero entry ends the options array.
    w.options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    w.mapFeature = { LV2_URID__map, &w.map };
    w.unmapFeature = { LV2_URID__unmap, &w.unmap };
    w.optionsFeature = { LV2_OPTIONS__options, w.options };
    // This feature carries no data. Its presence promises that blocks never exceed maxBlock.
    w.boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    w.features[0] = &w.mapFeature;
    w.features[1] = &w.unmapFeature;
    w.features[2] = &w.optionsFeature;
    w.features[3] = &w.boundedFeature;
    w.features[4] = nullptr;

    w.atomFloat = urid.map(LV2_ATOM__Float);
    w.atomChunk = urid.map(LV2_ATOM__Chunk);

    w.instance = lilv_plugin_instantiate(w.plugin, sampleRate, w.features);
    if (w.instance == nullptr)
    {
        error = "the plug-in <" + std::string(lilv_node_as_uri(lilv_plugin_get_uri(w.plugin))) + "> did not instantiate";
        return false;
    }

    // blockSize is the cap that process enforces on every block.
    blockSize = maxBlock;
    for (const auto& p : portList)
    {
        if (p.audio)
        {
            auto& buffers = p.input ? audioIn : audioOut;
            // Each audio buffer holds maxBlock samples. Growing audioIn or audioOut moves the
            // inner vectors without moving their buffers, so pointers already connected stay
            // valid.
            buffers.emplace_back(maxBlock, 0.0f);
            lilv_instance_connect_port(w.instance, p.index, buffers.back().data());
        }
        else if (p.control)
            lilv_instance_connect_port(w.instance, p.index, &controlValues[p.index]);
        else if (p.atom)
        {
            // 65536 / 8 = 8192 uint64 elements, which gives 8-byte alignment for the atom
            // sequence.
            sequences.emplace_back(kSequenceBytes / sizeof(std::uint64_t), 0);
            lilv_instance_connect_port(w.instance, p.index, sequences.back().data());
        }
        else if (! p.optional)
        {
            error = "the plug-in has a port this host cannot connect: " + p.symbol;
            return false;
        }
    }
    // The atom buffers get valid headers before the plug-in is activated and first run.
    clearSequences();
    lilv_instance_activate(w.instance);
    return true;
}

Lv2Plugin::~Lv2Plugin() = default;

void* Lv2Plugin::handle() const
{
    // The raw plug-in handle that the editor passes as instance access.
    return lilv_instance_get_handle(world->instance);
}

void* Lv2Plugin::uridMapFeature() const
{
    // A pointer to the LV2_URID_Map struct inside World, which is valid as long as this plug-in
    // lives.
    return &world->map;
}

// Only parameters match, so the enable port and output ports are refused. The value is not clamped
// to the port's range.
bool Lv2Plugin::setParameter(const std::string& symbol, float value)
{
    const auto found = std::find_if(parameterList.begin(), parameterList.end(),
                                    [&](const Lv2Parameter& p) { return p.symbol == symbol; });
    if (found == parameterList.end())
        return false;
    controlValues[found->index] = value;
    return true;
}

float Lv2Plugin::parameterValue(const std::string& symbol) const
{
    const auto found = std::find_if(parameterList.begin(), parameterList.end(),
                                    [&](const Lv2Parameter& p) { return p.symbol == symbol; });
    return found != parameterList.end() ? controlValues[found->index] : std::nanf("");
}

bool Lv2Plugin::leaveUnconnected(const std::string& symbol)
{
    // Only ports declared connectionOptional can be disconnected. Connecting to null replaces the
    // buffer that instantiate gave the port.
    const auto found = std::find_if(portList.begin(), portList.end(),
                                    [&](const Lv2Port& p) { return p.symbol == symbol && p.optional; });
    if (found == portList.end())
        return false;
    lilv_instance_connect_port(world->instance, found->index, nullptr);
    return true;
}

// Unlike setParameter, this also accepts the enable port.
bool Lv2Plugin::setControl(const std::string& symbol, float value)
{
    const auto found = std::find_if(portList.begin(), portList.end(), [&](const Lv2Port& p) {
        return p.control && p.input && p.symbol == symbol;
    });
    if (found == portList.end())
        return false;
    controlValues[found->index] = value;
    return true;
}

// Does nothing when the plug-in has no enable port.
void Lv2Plugin::setEnabled(bool on)
{
    if (enabledPort >= 0)
        controlValues[static_cast<std::size_t>(enabledPort)] = on ? 1.0f : 0.0f;
}

int Lv2Plugin::latency() const
{
    // The float is truncated toward zero, so 63.9 reads as 63.
    return latencyPort >= 0 ? static_cast<int>(controlValues[static_cast<std::size_t>(latencyPort)]) : -1;
}

// Atom inputs get empty sequences; outputs an empty chunk of the whole buffer.
void Lv2Plugin::clearSequences()
{
    auto& w = *world;
    std::size_t next = 0;
    // next counts atom ports in portList order, which is the order instantiate created the buffers
    // in, so each port gets its own buffer.
    for (const auto& p : portList)
    {
        if (! p.atom)
            continue;
        auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(sequences[next++].data());
        if (p.input)
        {
            atom->atom.type = uridMap->map(LV2_ATOM__Sequence);
            // An empty input sequence is just the body header: 8 bytes of unit and padding, with
            // no events.
            atom->atom.size = sizeof(LV2_Atom_Sequence_Body);
            atom->body = { 0, 0 };
        }
        else
        {
            atom->atom.type = w.atomChunk;
            // An output is a chunk that announces its capacity: 65536 - 8 = 65528 bytes for the
            // plug-in to write into.
            atom->atom.size = static_cast<std::uint32_t>(kSequenceBytes - sizeof(LV2_Atom));
        }
    }
}

void Lv2Plugin::process(const float* const* inputs, float* const* outputs, std::uint32_t n)
{
    // n is capped at the block size: 1024 against a blockSize of 512 runs 512 samples. The caller
    // must supply audioInputs() input channels and audioOutputs() output channels.
    n = std::min(n, blockSize);
    for (std::size_t c = 0; c < audioIn.size(); ++c)
        std::copy(inputs[c], inputs[c] + n, audioIn[c].begin());
    // Atom buffers are reset before every run because the plug-in may have written into the output
    // buffers last time.
    clearSequences();
    lilv_instance_run(world->instance, n);
    for (std::size_t c = 0; c < audioOut.size(); ++c)
        std::copy(audioOut[c].begin(), audioOut[c].begin() + n, outputs[c]);
}

namespace {

// saveState sets only saved, and restoreState sets only restored.
struct StateAccess
{
    Lv2State* saved = nullptr;
    const Lv2State* restored = nullptr;
    UridMap* urids = nullptr;
};

// Keys and types are stored as URIs, so a saved state does not depend on this session's URID
// numbers. Storing a key twice keeps the last value. The flags are ignored.
LV2_State_Status storeProperty(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                               std::uint32_t type, std::uint32_t)
{
    auto& access = *static_cast<StateAccess*>(handle);
    const char* keyUri = access.urids->unmap(key);
    const char* typeUri = access.urids->unmap(type);
    if (keyUri == nullptr || typeUri == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    const auto* bytes = static_cast<const char*>(value);
    (*access.saved)[keyUri] = { typeUri, std::vector<char>(bytes, bytes + size) };
    return LV2_STATE_SUCCESS;
}

const void* retrieveProperty(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                             std::uint32_t* flags)
{
    auto& access = *static_cast<StateAccess*>(handle);
    const char* keyUri = access.urids->unmap(key);
    // A key that does not unmap, or is not in the state, gives null.
    const auto found = keyUri != nullptr ? access.restored->find(keyUri) : access.restored->end();
    if (found == access.restored->end())
        return nullptr;
    *size = found->second.bytes.size();
    *type = access.urids->map(found->second.type);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The pointer is into the Lv2State's own vector, so it is valid only while that state is
    // unchanged.
    return found->second.bytes.data();
}

const LV2_State_Interface* stateInterface(LilvInstance* instance)
{
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

} // namespace

namespace {

struct PortValues
{
    const std::vector<Lv2Port>* ports = nullptr;
    std::vector<float>* values = nullptr;
    std::uint32_t floatType = 0;
};

// Returns a pointer into controlValues for a control input with this symbol. Every other symbol
// gives null.
const void* portValue(const char* symbol, void* data, std::uint32_t* size, std::uint32_t* type)
{
    auto& v = *static_cast<PortValues*>(data);
    for (const auto& p : *v.ports)
        if (p.symbol == symbol && p.control && p.input)
        {
            *size = sizeof(float);
            *type = v.floatType;
            return &(*v.values)[p.index];
        }
    return nullptr;
}

// Only a float value of the right size and type reaches a control input. Anything else is dropped
// without notice.
void setPortValue(const char* symbol, void* data, const void* value, std::uint32_t size, std::uint32_t type)
{
    auto& v = *static_cast<PortValues*>(data);
    for (const auto& p : *v.ports)
        if (p.symbol == symbol && p.control && p.input && size == sizeof(float) && type == v.floatType)
            (*v.values)[p.index] = *static_cast<const float*>(value);
}

} // namespace

bool Lv2Plugin::saveStateFolder(const std::string& folder, std::string& error)
{
    auto& w = *world;
    PortValues values { &portList, &controlValues, w.atomFloat };
    // The folder is passed as the scratch, copy and link directory alike.
    LilvState* state = lilv_state_new_from_instance(w.plugin, w.instance, &w.map, nullptr, folder.c_str(),
                                                    folder.c_str(), folder.c_str(), portValue, &values,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w.features);
    if (state == nullptr)
    {
        error = "lilv made no state of the instance";
        return false;
    }
    // Writes folder/state.ttl. A status of 0 means success, and the LilvState is freed in either
    // case.
    const int status = lilv_state_save(w.world, &w.map, &w.unmap, state, nullptr, folder.c_str(), "state.ttl");
    lilv_state_free(state);
    if (status != 0)
    {
        error = "lilv did not save the state in " + folder;
        return false;
    }
    return true;
}

bool Lv2Plugin::restoreStateFile(const std::string& file, std::string& error)
{
    auto& w = *world;
    LilvState* state = lilv_state_new_from_file(w.world, &w.map, nullptr, file.c_str());
    if (state == nullptr)
    {
        error = "lilv cannot read the state " + file;
        return false;
    }
    PortValues values { &portList, &controlValues, w.atomFloat };
    // Control ports are set through setPortValue, and properties are restored with the host's
    // features. The flags are 0.
    lilv_state_restore(state, w.instance, setPortValue, &values, 0, w.features);
    lilv_state_free(state);
    return true;
}

bool Lv2Plugin::applyPreset(const std::string& uri, std::string& error)
{
    auto& w = *world;
    const OwnedNode node(lilv_new_uri(w.world, uri.c_str()));
    // Finds the preset's state among the resources that instantiate loaded into the world.
    LilvState* state = lilv_state_new_from_world(w.world, &w.map, node.node);
    if (state == nullptr)
    {
        error = "no preset <" + uri + ">";
        return false;
    }
    PortValues values { &portList, &controlValues, w.atomFloat };
    lilv_state_restore(state, w.instance, setPortValue, &values, 0, w.features);
    lilv_state_free(state);
    return true;
}

bool Lv2Plugin::saveState(Lv2State& state, std::string& error)
{
    const auto* iface = stateInterface(world->instance);
    if (iface == nullptr || iface->save == nullptr)
    {
        error = "the plug-in has no state interface";
        return false;
    }
    // The map is cleared first, so it holds only the properties of this save.
    state.clear();
    StateAccess access { &state, nullptr, uridMap.get() };
    // Both calls pass the same POD and portable flags, and the host's feature list.
    const auto status = iface->save(lilv_instance_get_handle(world->instance), storeProperty, &access,
                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, world->features);
    if (status != LV2_STATE_SUCCESS)
    {
        error = "the plug-in failed to save its state (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

bool Lv2Plugin::restoreState(const Lv2State& state, std::string& error)
{
    const auto* iface = stateInterface(world->instance);
    if (iface == nullptr || iface->restore == nullptr)
    {
        error = "the plug-in has no state interface";
        return false;
    }
    StateAccess access { nullptr, &state, uridMap.get() };
    // Values come from the given state through retrieveProperty, which reports every property as
    // POD and portable.
    const auto status = iface->restore(lilv_instance_get_handle(world->instance), retrieveProperty, &access,
                                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, world->features);
    if (status != LV2_STATE_SUCCESS)
    {
        error = "the plug-in failed to restore its state (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

} // namespace probe
