/*
 * Prints what a CLAP host sees of one plug-in file and checks its latency against an impulse.
 * probeClap opens the module, creates an instance (passing an empty string as the plug-in ID) and
 * lists the descriptor, layouts, ports, X11 editor support and parameters. It then activates the
 * instance and only after that runs measureDelay. The exit code is 0 only when the measured delay
 * equals the reported latency.
 */
#include "ProbeClap.h"

#include "ClapHost.h"

#include <cmath>
#include <iomanip>
#include <iostream>

namespace {

// Builds a suffix of space-led labels from the flag bits. Enum takes precedence over stepped, so a
// stepped enum prints only " choice", and a bypass enum gives " bypass choice".
std::string parameterKind(const probe::ClapParameter& p)
{
    std::string kind;
    if ((p.flags & kClapParamIsBypass) != 0)
        kind += " bypass";
    if ((p.flags & kClapParamIsEnum) != 0)
        kind += " choice";
    else if ((p.flags & kClapParamIsStepped) != 0)
        kind += " stepped";
    return kind;
}

// Uses a single port each way: the first input port gets a 0.5 impulse at sample 0 of every
// channel in block 0 and silence afterwards. The result is the absolute index of the first sample
// above 0.25 on channel 0 of the first output port; with 512-sample blocks, a hit at index 10 of
// block 2 gives 2 * 512 + 10 = 1034. It returns -1 when a side has no port, processing errors, or
// nothing crosses the threshold in 8 blocks.
int measureDelay(probe::ClapInstance& plugin, uint32_t blockSize)
{
    const auto inputs = plugin.ports(true);
    const auto outputs = plugin.ports(false);
    if (inputs.empty() || outputs.empty())
        return -1;
    std::vector<std::vector<float>> in(inputs.front().channels, std::vector<float>(blockSize));
    std::vector<std::vector<float>> out(outputs.front().channels, std::vector<float>(blockSize));
    std::vector<std::vector<const float*>> inPorts(1);
    std::vector<std::vector<float*>> outPorts(1);
    for (auto& c : in)
        inPorts.front().push_back(c.data());
    for (auto& c : out)
        outPorts.front().push_back(c.data());
    for (uint32_t block = 0; block < 8; ++block)
    {
        for (auto& c : in)
            std::fill(c.begin(), c.end(), 0.0f);
        if (block == 0)
            for (auto& c : in)
                c[0] = 0.5f;
        if (plugin.process(inPorts, outPorts, blockSize) == kClapProcessError)
            return -1;
        // The 0.25 threshold is half the impulse, so an output attenuated by up to about 6 dB
        // still counts.
        for (uint32_t i = 0; i < blockSize; ++i)
            if (std::abs(out[0][i]) > 0.25f)
                return static_cast<int>(block * blockSize + i);
    }
    return -1;
}

} // namespace

int probeClap(const std::string& file)
{
    constexpr double sampleRate = 48000;
    constexpr uint32_t blockSize = 512;
    std::string error;
    auto module = probe::ClapModule::open(file, error);
    // An instance is only created when the module opened; either failure leaves its reason in
    // error.
    auto plugin = module != nullptr ? probe::ClapInstance::create(module, "", error) : nullptr;
    if (plugin == nullptr)
    {
        std::cerr << "probe: " << error << "\n";
        return 1;
    }
    const auto& d = plugin->descriptor();
    const auto version = module->version();
    std::cout << "File:    " << file << " (CLAP " << version.major << "." << version.minor << "." << version.revision << ")\n"
              << "Plug-in: " << d.name << " <" << d.id << "> by " << d.vendor << ", version " << d.version << "\n"
              << "Features:";
    for (const auto& f : d.features)
        std::cout << " " << f;
    std::cout << "\n";
    for (const auto& config : plugin->configs())
        std::cout << "Layout:  " << config.name << " (" << config.mainInputChannels << " in, " << config.mainOutputChannels
                  << " out)\n";
    for (const bool input : { true, false })
        for (const auto& port : plugin->ports(input))
            std::cout << "Port:    " << (input ? "in  " : "out ") << port.name << ", " << port.channels << " channel(s)"
                      << ((port.flags & kClapAudioPortIsMain) != 0 ? ", main" : "") << "\n";
    const auto* gui = plugin->gui();
    // Only embedded X11 is asked about; the false argument requests a non-floating window.
    std::cout << "Editor:  "
              << (gui != nullptr && gui->is_api_supported(plugin->plugin(), kClapWindowApiX11, false) ? "X11, embedded" : "none")
              << "\n";
    std::cout << "Parameters: " << plugin->parameters().size() << "\n";
    for (const auto& p : plugin->parameters())
    {
        std::string text;
        plugin->valueToText(p.id, p.defaultValue, text);
        std::cout << "  " << std::left << std::setw(20) << p.name << p.minimum << " .. " << p.maximum << ", default "
                  << text << parameterKind(p) << "\n";
    }

    if (! plugin->activate(sampleRate, blockSize))
    {
        std::cerr << "probe: the plug-in did not activate\n";
        return 1;
    }
    const int delay = measureDelay(*plugin, blockSize);
    const auto latency = static_cast<int>(plugin->latency());
    std::cout << "Latency: " << latency << " samples at 48 kHz; an impulse came out after " << delay << " samples\n";
    // Exact equality is required: an impulse one sample early or late fails, as does no impulse
    // (-1) against a latency of zero or more.
    if (delay != latency)
    {
        std::cerr << "probe: the audio is not aligned with the reported latency\n";
        return 1;
    }
    std::cout << d.name << " loads and processes audio.\n";
    return 0;
}
