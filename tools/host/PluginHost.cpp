/*
 * Hosts a VST3 bundle in two ways. Vst3Module opens the bundle's Linux shared library with dlopen,
 * calls its entry point and holds the factory it returns; readFactory uses that factory to list
 * the exported classes. loadPlugin goes through JUCE's VST3 hosting instead to get a playable
 * instance, which prepareLayout must set up before audio runs. componentState and
 * setComponentState convert between the component's raw bytes and JUCE's XML wrapper, a base64
 * IComponent child. namedParameters and plainValues decode those bytes as the plug-in's own
 * binary-wrapped XML and read its PARAM nodes.
 */
#include "PluginHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>

namespace probe {
namespace {

// Only the x86_64-linux folder is looked at, and the library is named after the bundle: for
// example Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
juce::File moduleLibrary(const juce::File& bundle)
{
    return bundle.getChildFile("Contents").getChildFile("x86_64-linux")
                 .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

// The SDK's char8 fields are fixed-size arrays that need not end in a zero byte, so strnlen caps
// the length at the array size before UTF-8 decoding; a full 64-byte field with no zero yields all
// 64 bytes.
juce::String text(const Steinberg::char8* s, size_t max)
{
    return juce::String::fromUTF8(s, static_cast<int>(strnlen(s, max)));
}

} // namespace

Vst3Module::Vst3Module(const juce::File& bundle)
{
    const auto library = moduleLibrary(bundle);
    // RTLD_NOW resolves every symbol while loading, so an unresolved one fails here rather than in
    // a later call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    handle = dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        message = "cannot open " + library.getFullPathName() + ": " + juce::String(dlerror());
        return;
    }

    using EntryFn = bool (*)(void*);
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    // The entry function receives the library handle itself as its argument.
    auto entry = reinterpret_cast<EntryFn>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn>(dlsym(handle, "GetPluginFactory"));
    exitFn = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    // exitFn is reset on every failure path, so the destructor calls ModuleExit only after
    // ModuleEntry has succeeded.
    if (entry == nullptr || exitFn == nullptr || getFactory == nullptr)
    {
        message = "the module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        exitFn = nullptr;
        return;
    }
    if (! entry(handle))
    {
        message = "the module's entry failed";
        exitFn = nullptr;
        return;
    }
    // A null factory still leaves the module opened and entered, so the destructor still runs
    // ModuleExit and dlclose.
    factoryPtr = getFactory();
    if (factoryPtr == nullptr)
        message = "the module returned no factory";
}

// Teardown reverses setup: the factory is released before ModuleExit, and the library is closed
// last because both earlier steps call into its code.
Vst3Module::~Vst3Module()
{
    if (factoryPtr != nullptr)
        factoryPtr->release();
    if (exitFn != nullptr)
        exitFn();
    if (handle != nullptr)
        dlclose(handle);
}

// Walks the classes in index order and creates the first whose category text equals the argument
// exactly. Classes whose info cannot be read are skipped. If creating the matching class fails,
// the result is null and later classes are not tried.
void* Vst3Module::createOfCategory(const char* category, const Steinberg::TUID iid) const
{
    if (factoryPtr == nullptr)
        return nullptr;
    for (Steinberg::int32 i = 0; i < factoryPtr->countClasses(); ++i)
    {
        Steinberg::PClassInfo ci;
        if (factoryPtr->getClassInfo(i, &ci) == Steinberg::kResultOk
            && text(ci.category, sizeof(ci.category)) == category)
            return create(ci.cid, iid);
    }
    return nullptr;
}

// object stays null unless createInstance reports kResultOk, so a missing factory and every
// failure result both give null.
void* Vst3Module::create(const Steinberg::TUID classId, const Steinberg::TUID iid) const
{
    void* object = nullptr;
    if (factoryPtr == nullptr || factoryPtr->createInstance(classId, iid, &object) != Steinberg::kResultOk)
        return nullptr;
    return object;
}

// The module lives only for this call, so everything is read out of the factory into info before
// returning. Each class appends one FactoryClass to info.classes. It gets the PClassInfo2 fields
// when the factory answers IPluginFactory2 and the basic PClassInfo fields otherwise. A class that
// neither call describes still adds an entry with empty strings and zeros, so countClasses()
// entries are always appended.
bool readFactory(const juce::File& bundle, FactoryInfo& info, juce::String& error)
{
    const Vst3Module module(bundle);
    auto* factory = module.factory();
    if (factory == nullptr)
    {
        error = module.error();
        return false;
    }

    Steinberg::PFactoryInfo fi;
    factory->getFactoryInfo(&fi);
    info.vendor = text(fi.vendor, sizeof(fi.vendor));
    info.url = text(fi.url, sizeof(fi.url));
    info.email = text(fi.email, sizeof(fi.email));
    info.flags = static_cast<int>(fi.flags);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // When queryInterface succeeds it hands back a counted reference, which is released after the
    // loop.
    factory->queryInterface(Steinberg::IPluginFactory2::iid, reinterpret_cast<void**>(&factory2));

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        FactoryClass c;
        Steinberg::PClassInfo2 ci2;
        Steinberg::PClassInfo ci;
        if (factory2 != nullptr && factory2->getClassInfo2(i, &ci2) == Steinberg::kResultOk)
        {
            c.category = text(ci2.category, sizeof(ci2.category));
            c.name = text(ci2.name, sizeof(ci2.name));
            c.subCategories = text(ci2.subCategories, sizeof(ci2.subCategories));
            c.vendor = text(ci2.vendor, sizeof(ci2.vendor));
            c.version = text(ci2.version, sizeof(ci2.version));
            c.classFlags = static_cast<int>(ci2.classFlags);
            c.cardinality = static_cast<int>(ci2.cardinality);
        }
        else if (factory->getClassInfo(i, &ci) == Steinberg::kResultOk)
        {
            c.category = text(ci.category, sizeof(ci.category));
            c.name = text(ci.name, sizeof(ci.name));
            c.cardinality = static_cast<int>(ci.cardinality);
        }
        info.classes.push_back(c);
    }

    if (factory2 != nullptr)
        factory2->release();
    return true;
}

// Lets JUCE scan the bundle and instantiates only the first description found, copying it into
// description. An empty scan sets error and returns null; a failed instantiation returns null with
// JUCE's error text.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::PluginDescription& description,
                                                      juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }
    description = *found[0];
    return format.createInstanceFromDescription(description, sampleRate, blockSize, error);
}

// Builds a layout with every bus the plug-in reports, and at least one input and one output bus.
// Input 0 gets channels, input 1 gets keyChannels, output 0 gets channels, and every other bus is
// disabled. setOf maps 0 to disabled, 1 to mono and any other count to stereo, so 3 asks for
// stereo. For example, two inputs and one output with (2, key 1) asks for stereo plus mono in and
// stereo out.
bool prepareLayout(juce::AudioPluginInstance& plugin, int channels, double sampleRate, int blockSize,
                   int keyChannels)
{
    const auto setOf = [](int n) {
        return n == 0 ? juce::AudioChannelSet::disabled()
                      : n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    };
    juce::AudioProcessor::BusesLayout layout;
    for (int bus = 0; bus < std::max(1, plugin.getBusCount(true)); ++bus)
        layout.inputBuses.add(setOf(bus == 0 ? channels : bus == 1 ? keyChannels : 0));
    for (int bus = 0; bus < std::max(1, plugin.getBusCount(false)); ++bus)
        layout.outputBuses.add(setOf(bus == 0 ? channels : 0));
    // A requested key with no second input bus fails before any layout is applied, since the key's
    // channels would have no bus.
    if (keyChannels > 0 && plugin.getBusCount(true) < 2)
        return false;
    if (! plugin.setBusesLayout(layout))
        return false;
    // Rate and block size are set first so prepareToPlay prepares with them.
    plugin.setRateAndBufferSizeDetails(sampleRate, blockSize);
    plugin.prepareToPlay(sampleRate, blockSize);
    return true;
}

// Matches the display name truncated to 100 characters, and the first match in host order wins.
// The normalised 0..1 value goes through setValueNotifyingHost, so listeners see it as an
// automation change.
bool setParameter(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
        {
            p->setValueNotifyingHost(normalised);
            return true;
        }
    return false;
}

// getStateInformation yields binary-wrapped XML whose IComponent child holds the component's bytes
// in base64. state is reset before decoding. Unreadable XML, a missing IComponent node and
// undecodable text all give the same error.
bool componentState(juce::AudioPluginInstance& plugin, juce::MemoryBlock& state, juce::String& error)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    const auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    const auto* component = head != nullptr ? head->getChildByName("IComponent") : nullptr;
    state.reset();
    if (component == nullptr || ! state.fromBase64Encoding(component->getAllSubText()))
    {
        error = "the plug-in returned no component state";
        return false;
    }
    return true;
}

// Mirrors componentState by rebuilding the wrapper with only an IComponent child. Whether the
// plug-in accepted the state is not reported back.
void setComponentState(juce::AudioPluginInstance& plugin, const void* data, size_t size)
{
    juce::XmlElement head("VST3PluginState");
    head.createNewChildElement("IComponent")->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(head, hostState);
    plugin.setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
}

namespace {

// The plug-in's own state tree (its XML, one PARAM node per parameter) out of its
// component state, which is the plug-in's blob (binary-wrapped XML).
std::unique_ptr<juce::XmlElement> pluginStateTree(juce::AudioPluginInstance& plugin, juce::String& error)
{
    // Two layers are unwrapped: componentState strips JUCE's host wrapper, then the blob is
    // decoded as binary-wrapped XML. A null return always comes with error set.
    juce::MemoryBlock blob;
    if (! componentState(plugin, blob, error))
        return nullptr;
    auto state = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    if (state == nullptr)
        error = "the plug-in's state is not in the expected XML form";
    return state;
}

} // namespace

// Maps the numeric VST3 ID that JUCE's client derives from each PARAM string ID back to that
// string, then looks up each host parameter in order by its hosted ID. A parameter that is not a
// HostedAudioProcessorParameter, or whose ID is missing from the map, fails the whole call and
// clears the list, so callers get every parameter or none.
bool namedParameters(juce::AudioPluginInstance& plugin, std::vector<NamedParameter>& parameters,
                     juce::String& error)
{
    parameters.clear();
    const auto state = pluginStateTree(plugin, error);
    if (state == nullptr)
        return false;

    std::map<juce::String, juce::String> idsByVstId;
    for (const auto* node : state->getChildWithTagNameIterator("PARAM"))
    {
        const auto id = node->getStringAttribute("id");
        // Keys are the decimal text of the numeric IDs, so getParameterID must give the same text
        // for a match; when two PARAM nodes share a numeric ID, the later string wins.
        idsByVstId[juce::String(juce::VST3ClientExtensions::convertJuceParameterId(id))] = id;
    }

    for (auto* parameter : plugin.getParameters())
    {
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        const auto found = hosted != nullptr ? idsByVstId.find(hosted->getParameterID()) : idsByVstId.end();
        if (found == idsByVstId.end())
        {
            error = "no string ID for the plug-in's parameter \"" + parameter->getName(64) + "\"";
            parameters.clear();
            return false;
        }
        parameters.push_back({ found->second, parameter });
    }
    return true;
}

// Reads each PARAM node's id and value straight from the state tree, bypassing the host's
// parameter objects. A node with no numeric value attribute maps to 0, and a repeated id keeps its
// last value.
bool plainValues(juce::AudioPluginInstance& plugin, std::map<juce::String, double>& values, juce::String& error)
{
    values.clear();
    const auto state = pluginStateTree(plugin, error);
    if (state == nullptr)
        return false;
    for (const auto* node : state->getChildWithTagNameIterator("PARAM"))
        values[node->getStringAttribute("id")] = node->getDoubleAttribute("value");
    return true;
}

} // namespace probe
