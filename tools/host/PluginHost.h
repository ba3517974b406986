#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <map>
#include <memory>
#include <vector>

// Loads a VST3 bundle the way a DAW does: through the module's factory and
// JUCE's VST3 hosting, with no knowledge of the plug-in's own code.

namespace probe {

// One class the module's factory exports.
struct FactoryClass
{
    juce::String category, name, subCategories, vendor, version;
    int classFlags = 0;
    int cardinality = 0;
};

struct FactoryInfo
{
    juce::String vendor, url, email;
    int flags = 0;
    std::vector<FactoryClass> classes;
};

// The bundle's shared library, opened and entered: its factory stays valid for the
// module's lifetime; the destructor calls ModuleExit and closes the library.
class Vst3Module
{
public:
    explicit Vst3Module(const juce::File& bundle);
    ~Vst3Module();

    // Null when the module could not be opened; error() then says why.
    Steinberg::IPluginFactory* factory() const { return factoryPtr; }
    const juce::String& error() const { return message; }

    // Creates the first exported class of the category ("Audio Module Class") and
    // asks it for the interface iid; null when there is none.
    void* createOfCategory(const char* category, const Steinberg::TUID iid) const;
    // Creates the class with the given class id, asking for the interface iid.
    void* create(const Steinberg::TUID classId, const Steinberg::TUID iid) const;

private:
    void* handle = nullptr;
    bool (*exitFn)() = nullptr;
    Steinberg::IPluginFactory* factoryPtr = nullptr;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE(Vst3Module)
};

// Opens the bundle's shared library, calls its module entry and reads the factory.
bool readFactory(const juce::File& bundle, FactoryInfo& info, juce::String& error);

// Scans the bundle and instantiates its audio effect class.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::File& bundle, double sampleRate,
                                                      int blockSize, juce::PluginDescription& description,
                                                      juce::String& error);

// Asks the plug-in for mono/mono (channels = 1) or stereo/stereo (2), with its
// key input (the second input bus, a VST3 sidechain) off (keyChannels = 0),
// mono (1) or stereo (2), and prepares it. Any further bus stays off. With a
// key, processBlock takes a buffer of channels + keyChannels channels: the
// track's first, then the key's (juce::AudioProcessor::getBusBuffer with input
// bus 1 finds them); the output comes back in the track's channels.
bool prepareLayout(juce::AudioPluginInstance& plugin, int channels, double sampleRate, int blockSize,
                   int keyChannels = 0);

// Sets the parameter the host lists under this name, as a host automates it;
// false when there is none.
bool setParameter(juce::AudioPluginInstance& plugin, const juce::String& name, float normalised);

// A hosted parameter together with the string ID the plug-in gave it.
struct NamedParameter
{
    juce::String id;
    juce::AudioProcessorParameter* parameter = nullptr;
};

// The plug-in's parameters in host order with their string IDs. VST3 only carries
// numeric IDs; the string IDs are read from the plug-in's own state (one PARAM node
// per parameter) and matched to the numeric IDs the way JUCE's VST3 client derives
// them. Fails when the state cannot be read or a parameter has no string ID.
bool namedParameters(juce::AudioPluginInstance& plugin, std::vector<NamedParameter>& parameters,
                     juce::String& error);

// The component's state: the bytes the plug-in wrote, which a VST3 host stores
// and gives back (the hosting layer wraps them in XML of its own).
bool componentState(juce::AudioPluginInstance& plugin, juce::MemoryBlock& state, juce::String& error);
// Gives the plug-in's component these bytes as its state, as a host does when
// it opens a project.
void setComponentState(juce::AudioPluginInstance& plugin, const void* data, size_t size);

// Every parameter's plain value (in its unit: dB, Hz, ...) by string ID, as the
// plug-in's own state holds it.
bool plainValues(juce::AudioPluginInstance& plugin, std::map<juce::String, double>& values, juce::String& error);

} // namespace probe
