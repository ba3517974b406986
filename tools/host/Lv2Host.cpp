#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>

namespace probe {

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
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

namespace {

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
    ~OwnedNode() { lilv_node_free(node); }
    OwnedNode(const OwnedNode&) = delete;
    OwnedNode& operator=(const OwnedNode&) = delete;
};

std::string asText(const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string(node) : "";
}

constexpr std::size_t kSequenceBytes = 1 << 16;

} // namespace

struct Lv2Plugin::World
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    std::int32_t maxBlock = 0, minBlock = 1, sequenceSize = static_cast<std::int32_t>(kSequenceBytes);
    float sampleRate = 0;
    LV2_Options_Option options[5] {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    const LV2_Feature* features[5] {};

    LV2_URID atomFloat = 0, atomUrid = 0, atomObject = 0, atomBlank = 0, atomSequence = 0, atomChunk = 0;
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;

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

    const auto folder = bundle.empty() || bundle.back() == '/' ? bundle : bundle + "/";
    {
        const OwnedNode bundleUri(lilv_new_file_uri(w.world, nullptr, folder.c_str()));
        lilv_world_load_bundle(w.world, bundleUri.node);
    }
    const auto* all = lilv_world_get_all_plugins(w.world);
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
    if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(w.plugin)), nullptr))
    {
        binaryPath = path;
        lilv_free(path);
    }

    const auto numPorts = lilv_plugin_get_num_ports(w.plugin);
    controlValues.assign(numPorts, 0.0f);
    std::vector<float> defaults(numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float(w.plugin, nullptr, nullptr, defaults.data());
    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index(w.plugin, i);
        Lv2Port p;
        p.index = i;
        p.symbol = asText(lilv_port_get_symbol(w.plugin, port));
        const OwnedNode name(lilv_port_get_name(w.plugin, port));
        p.name = asText(name.node);
        const OwnedNode designationPredicate(lilv_new_uri(w.world, LV2_CORE__designation));
        const OwnedNode designation(lilv_port_get(w.plugin, port, designationPredicate.node));
        p.designation = asText(designation.node);
        p.input = w.is(port, LV2_CORE__InputPort);
        p.audio = w.is(port, LV2_CORE__AudioPort);
        p.control = w.is(port, LV2_CORE__ControlPort);
        p.atom = w.is(port, LV2_ATOM__AtomPort);
        if (p.control)
            controlValues[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        if (p.control && ! p.input && p.designation == LV2_CORE__latency)
            latencyPort = static_cast<int>(i);
        if (p.control && p.input && p.designation == LV2_CORE__enabled)
            enabledPort = static_cast<int>(i);
        portList.push_back(p);
    }

    const OwnedNode writable(lilv_new_uri(w.world, LV2_PATCH__writable));
    if (LilvNodes* properties = lilv_world_find_nodes(w.world, lilv_plugin_get_uri(w.plugin), writable.node, nullptr))
    {
        LILV_FOREACH (nodes, it, properties)
        {
            const auto* property = lilv_nodes_get(properties, it);
            Lv2Parameter p;
            p.uri = lilv_node_as_uri(property);
            p.label = w.get(property, "http://www.w3.org/2000/01/rdf-schema#label");
            p.minimum = w.getFloat(property, LV2_CORE__minimum, 0.0f);
            p.maximum = w.getFloat(property, LV2_CORE__maximum, 1.0f);
            p.defaultValue = w.getFloat(property, LV2_CORE__default, p.minimum);
            parameterList.push_back(p);
        }
        lilv_nodes_free(properties);
    }

    if (LilvUIs* uis = lilv_plugin_get_uis(w.plugin))
    {
        LILV_FOREACH (uis, it, uis)
        {
            const auto* classes = lilv_ui_get_classes(lilv_uis_get(uis, it));
            LILV_FOREACH (nodes, c, classes)
                uiClasses.push_back(lilv_node_as_uri(lilv_nodes_get(classes, c)));
        }
        lilv_uis_free(uis);
    }

    w.map = { &urid, mapUri };
    w.unmap = { &urid, unmapUri };
    w.maxBlock = static_cast<std::int32_t>(maxBlock);
    w.sampleRate = static_cast<float>(sampleRate);
    const auto atomInt = urid.map(LV2_ATOM__Int);
    w.options[0] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt, &w.maxBlock };
    w.options[1] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), atomInt, &w.minBlock };
    w.options[2] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_BUF_SIZE__sequenceSize), sizeof(std::int32_t), atomInt, &w.sequenceSize };
    w.options[3] = { LV2_OPTIONS_INSTANCE, 0, urid.map(LV2_PARAMETERS__sampleRate), sizeof(float), urid.map(LV2_ATOM__Float), &w.sampleRate };
    w.options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    w.mapFeature = { LV2_URID__map, &w.map };
    w.unmapFeature = { LV2_URID__unmap, &w.unmap };
    w.optionsFeature = { LV2_OPTIONS__options, w.options };
    w.boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    w.features[0] = &w.mapFeature;
    w.features[1] = &w.unmapFeature;
    w.features[2] = &w.optionsFeature;
    w.features[3] = &w.boundedFeature;
    w.features[4] = nullptr;

    w.atomFloat = urid.map(LV2_ATOM__Float);
    w.atomUrid = urid.map(LV2_ATOM__URID);
    w.atomObject = urid.map(LV2_ATOM__Object);
    w.atomBlank = urid.map(LV2_ATOM__Blank);
    w.atomSequence = urid.map(LV2_ATOM__Sequence);
    w.atomChunk = urid.map(LV2_ATOM__Chunk);
    w.patchSet = urid.map(LV2_PATCH__Set);
    w.patchProperty = urid.map(LV2_PATCH__property);
    w.patchValue = urid.map(LV2_PATCH__value);

    w.instance = lilv_plugin_instantiate(w.plugin, sampleRate, w.features);
    if (w.instance == nullptr)
    {
        error = "the plug-in <" + std::string(lilv_node_as_uri(lilv_plugin_get_uri(w.plugin))) + "> did not instantiate";
        return false;
    }

    blockSize = maxBlock;
    controlIn.assign(kSequenceBytes / sizeof(std::uint64_t), 0);
    controlOut.assign(kSequenceBytes / sizeof(std::uint64_t), 0);
    bool controlInConnected = false, controlOutConnected = false;
    for (const auto& p : portList)
    {
        if (p.audio)
        {
            auto& buffers = p.input ? audioIn : audioOut;
            buffers.emplace_back(maxBlock, 0.0f);
            lilv_instance_connect_port(w.instance, p.index, buffers.back().data());
        }
        else if (p.control)
            lilv_instance_connect_port(w.instance, p.index, &controlValues[p.index]);
        else if (p.atom && p.input && ! controlInConnected)
        {
            lilv_instance_connect_port(w.instance, p.index, controlIn.data());
            controlInConnected = true;
        }
        else if (p.atom && ! p.input && ! controlOutConnected)
        {
            lilv_instance_connect_port(w.instance, p.index, controlOut.data());
            controlOutConnected = true;
        }
        else
        {
            error = "the plug-in has a port this host cannot connect: " + p.symbol;
            return false;
        }
    }
    writeControlInput();
    lilv_instance_activate(w.instance);
    return true;
}

Lv2Plugin::~Lv2Plugin() = default;

void* Lv2Plugin::handle() const
{
    return lilv_instance_get_handle(world->instance);
}

void* Lv2Plugin::uridMapFeature() const
{
    return &world->map;
}

bool Lv2Plugin::setParameter(const std::string& uri, float value)
{
    const auto found = std::find_if(parameterList.begin(), parameterList.end(),
                                    [&](const Lv2Parameter& p) { return p.uri == uri; });
    if (found == parameterList.end())
        return false;
    pendingSets.emplace_back(uridMap->map(uri), value);
    return true;
}

void Lv2Plugin::setEnabled(bool on)
{
    if (enabledPort >= 0)
        controlValues[static_cast<std::size_t>(enabledPort)] = on ? 1.0f : 0.0f;
}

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

int Lv2Plugin::latency() const
{
    return latencyPort >= 0 ? static_cast<int>(controlValues[static_cast<std::size_t>(latencyPort)]) : -1;
}

void Lv2Plugin::writeControlInput()
{
    auto& w = *world;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &w.map);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(controlIn.data()), kSequenceBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const auto& [property, value] : pendingSets)
    {
        lv2_atom_forge_frame_time(&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, w.patchSet);
        lv2_atom_forge_key(&forge, w.patchProperty);
        lv2_atom_forge_urid(&forge, property);
        lv2_atom_forge_key(&forge, w.patchValue);
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }
    lv2_atom_forge_pop(&forge, &sequence);
    pendingSets.clear();

    // The output sequence starts as an empty chunk of the whole buffer's size.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(controlOut.data());
    out->atom.type = w.atomChunk;
    out->atom.size = static_cast<std::uint32_t>(kSequenceBytes - sizeof(LV2_Atom));
}

void Lv2Plugin::readControlOutput()
{
    auto& w = *world;
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(controlOut.data());
    if (out->atom.type != w.atomSequence)
        return;
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
    {
        if (event->body.type != w.atomObject && event->body.type != w.atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != w.patchSet)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, w.patchProperty, &property, w.patchValue, &value, 0);
        if (property != nullptr && value != nullptr && property->type == w.atomUrid && value->type == w.atomFloat)
            if (const char* uri = uridMap->unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body))
                announcedValues[uri] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
    }
}

void Lv2Plugin::process(const float* const* inputs, float* const* outputs, std::uint32_t n)
{
    n = std::min(n, blockSize);
    for (std::size_t c = 0; c < audioIn.size(); ++c)
        std::copy(inputs[c], inputs[c] + n, audioIn[c].begin());
    writeControlInput();
    lilv_instance_run(world->instance, n);
    readControlOutput();
    for (std::size_t c = 0; c < audioOut.size(); ++c)
        std::copy(audioOut[c].begin(), audioOut[c].begin() + n, outputs[c]);
}

namespace {

struct StateAccess
{
    Lv2State* saved = nullptr;
    const Lv2State* restored = nullptr;
    UridMap* urids = nullptr;
};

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
    const auto found = keyUri != nullptr ? access.restored->find(keyUri) : access.restored->end();
    if (found == access.restored->end())
        return nullptr;
    *size = found->second.bytes.size();
    *type = access.urids->map(found->second.type);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.bytes.data();
}

const LV2_State_Interface* stateInterface(LilvInstance* instance)
{
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

} // namespace

bool Lv2Plugin::saveState(Lv2State& state, std::string& error)
{
    const auto* iface = stateInterface(world->instance);
    if (iface == nullptr || iface->save == nullptr)
    {
        error = "the plug-in has no state interface";
        return false;
    }
    state.clear();
    StateAccess access { &state, nullptr, uridMap.get() };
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
