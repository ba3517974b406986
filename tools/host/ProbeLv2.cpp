/*
 * Prints what an LV2 host sees of one bundle and checks its latency against an impulse. probeLv2
 * loads the plug-in at 48 kHz with 512-sample blocks and lists its identity, binary, editors,
 * ports, control-port parameters and preset count. It then measures the delay; exit code 0 means
 * the reported latency is non-negative and the impulse appeared at exactly that sample.
 */
#include "ProbeLv2.h"

#include "Lv2Host.h"

#include <cmath>
#include <iomanip>
#include <iostream>

namespace {

// Tests audio, then control, then atom, so a port flagged as more than one kind is shown as the
// first that matches.
const char* portKind(const probe::Lv2Port& p)
{
    return p.audio ? "audio" : p.control ? "control" : p.atom ? "atom" : "other";
}

// Same impulse test as the CLAP probe, but with one pointer per audio channel across all audio
// inputs and outputs instead of per port. Each input channel gets 0.5 at sample 0 of block 0, and
// output channel 0 is watched. With no audio outputs the scan never runs, and -1 comes back after
// eight blocks.
int measureDelay(probe::Lv2Plugin& plugin, std::uint32_t blockSize)
{
    const auto ins = static_cast<std::size_t>(plugin.audioInputs());
    const auto outs = static_cast<std::size_t>(plugin.audioOutputs());
    std::vector<std::vector<float>> in(ins, std::vector<float>(blockSize)), out(outs, std::vector<float>(blockSize));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (auto& c : in)
        inPtrs.push_back(c.data());
    for (auto& c : out)
        outPtrs.push_back(c.data());
    for (std::uint32_t block = 0; block < 8; ++block)
    {
        for (auto& c : in)
            std::fill(c.begin(), c.end(), 0.0f);
        if (block == 0)
            for (auto& c : in)
                c[0] = 0.5f;
        plugin.process(inPtrs.data(), outPtrs.data(), blockSize);
        for (std::uint32_t i = 0; i < blockSize && outs > 0; ++i)
            if (std::abs(out[0][i]) > 0.25f)
                return static_cast<int>(block * blockSize + i);
    }
    return -1;
}

} // namespace

int probeLv2(const std::string& bundle)
{
    constexpr double sampleRate = 48000;
    constexpr std::uint32_t blockSize = 512;
    std::string error;
    auto plugin = probe::Lv2Plugin::load(bundle, "", sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::cerr << "probe: " << error << "\n";
        return 1;
    }
    std::cout << "Bundle:  " << bundle << "\n"
              << "Plug-in: " << plugin->name() << " <" << plugin->uri() << ">\n"
              << "Binary:  " << plugin->binary() << "\n";
    for (const auto& ui : plugin->interfaceClasses())
        std::cout << "Editor:  " << ui << "\n";
    for (const auto& p : plugin->ports())
        std::cout << "Port " << p.index << ":  " << portKind(p) << (p.input ? " in  " : " out ") << p.symbol
                  << (p.designation.empty() ? "" : " (" + p.designation + ")") << "\n";
    std::cout << "Parameters: " << plugin->parameters().size() << " (control ports)\n";
    for (const auto& p : plugin->parameters())
        std::cout << "  " << std::left << std::setw(14) << p.symbol << std::setw(20) << p.name << p.minimum << " .. "
                  << p.maximum << ", default " << p.defaultValue << "\n";
    std::cout << "Presets: " << plugin->presets().size() << "\n";

    const int delay = measureDelay(*plugin, blockSize);
    const int latency = plugin->latency();
    std::cout << "Latency: " << latency << " samples at 48 kHz; an impulse came out after " << delay << " samples\n";
    // A negative reported latency fails before the comparison, so a missing impulse (-1) can never
    // match it.
    if (latency < 0 || delay != latency)
    {
        std::cerr << "probe: the audio is not aligned with the reported latency\n";
        return 1;
    }
    std::cout << plugin->name() << " loads and processes audio.\n";
    return 0;
}
