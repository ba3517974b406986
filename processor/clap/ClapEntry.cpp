// The file's entry point: Vovuza.clap holds one plug-in, described as the VST3
// describes itself (name, vendor, version, URL).

#include "ClapPlugin.h"

#include <cstring>

namespace vovuza::clap {
namespace {

// The list ends with a null pointer, as the CLAP descriptor expects.
const char* const kFeatures[] = { "audio-effect", "stereo", "mono", nullptr };

// The factory offers exactly one plug-in, described only at index 0.
const clap_plugin_factory kFactory {
    [](const clap_plugin_factory*) -> uint32_t { return 1; },
    [](const clap_plugin_factory*, uint32_t index) -> const clap_plugin_descriptor* {
        return index == 0 ? &kDescriptor : nullptr;
    },
    [](const clap_plugin_factory*, const clap_host* host, const char* id) -> const clap_plugin* {
        // Null arguments, any other id and an incompatible CLAP version all give null.
        if (host == nullptr || id == nullptr || std::strcmp(id, kDescriptor.id) != 0
            || ! clapVersionIsCompatible(host->clap_version))
            return nullptr;
        // The returned `clap_plugin` is the only handle the host gets to the heap-allocated
        // instance.
        return (new ClapPlugin(host))->plugin();
    },
};

} // namespace

const clap_plugin_descriptor kDescriptor {
    kClapVersion,
    "com.vezuzuzo.vovuza",
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    "Console channel strip",
    kFeatures,
};

} // namespace vovuza::clap

// Default visibility exports the symbol by which the host finds the library; `init` always
// succeeds and `deinit` does nothing.
extern "C" __attribute__((visibility("default"))) const clap_plugin_entry clap_entry {
    kClapVersion,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void* {
        // Only the plug-in factory id is answered; every other id gives null.
        return id != nullptr && std::strcmp(id, kClapPluginFactoryId) == 0 ? &vovuza::clap::kFactory : nullptr;
    },
};
