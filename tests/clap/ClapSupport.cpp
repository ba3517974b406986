/*
 * Helpers load the plug-in through the probe CLAP host, run signals through it or through a VST3
 * in blocks, match string IDs to CLAP IDs by comparing both parameter lists, and compare signals
 * sample for sample. loadClap hands back an activated instance, which render needs, and clapIds
 * needs both formats loaded. Failures are recorded as non-fatal expectations and shown by a null
 * or empty result, so callers assert on those.
 */
#include "ClapSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace claptest {

// configure runs before activate, so port and parameter setup reaches an inactive instance; if
// activation fails the instance is dropped and null returned.
std::unique_ptr<probe::ClapInstance> loadClap(double sampleRate, uint32_t maxBlock,
                                              const std::function<void(probe::ClapInstance&)>& configure)
{
    std::string error;
    auto module = probe::ClapModule::open(kClapFile, error);
    EXPECT_NE(module, nullptr) << error;
    if (module == nullptr)
        return nullptr;
    auto plugin = probe::ClapInstance::create(module, "com.vezuzuzo.vovuza", error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin == nullptr)
        return nullptr;
    if (configure)
        configure(*plugin);
    const bool activated = plugin->activate(sampleRate, maxBlock);
    EXPECT_TRUE(activated);
    return activated ? std::move(plugin) : nullptr;
}

Signal render(probe::ClapInstance& plugin, const Signal& input, uint32_t blockSize, const ChangesAt& changes)
{
    const auto length = input.front().size();
    const auto inPorts = plugin.ports(true);
    const auto outPorts = plugin.ports(false);
    // The output takes the channel count of the first output port only, or zero channels when
    // there are no output ports; input must hold at least one channel for front().
    Signal output(outPorts.empty() ? 0 : outPorts.front().channels, std::vector<float>(length));
    for (size_t start = 0; start < length; start += blockSize)
    {
        // The last block is short: 2000 samples in blocks of 512 give 512, 512, 512 and 464.
        const auto n = static_cast<uint32_t>(std::min<size_t>(blockSize, length - start));
        std::vector<std::vector<const float*>> in;
        size_t channel = 0;
        for (const auto& port : inPorts)
        {
            in.emplace_back();
            for (uint32_t c = 0; c < port.channels; ++c, ++channel)
                in.back().push_back(channel < input.size() ? input[channel].data() + start : nullptr);
        }
        std::vector<std::vector<float*>> out(1);
        for (auto& c : output)
            out.front().push_back(c.data() + start);
        // changes is asked once per block with that block's first sample, so a change can only
        // land at a block start.
        EXPECT_EQ(plugin.process(in, out, n, changes ? changes(start) : std::vector<probe::ClapParamChange>()),
                  kClapProcessContinue);
    }
    return output;
}

Signal renderVst3(juce::AudioPluginInstance& plugin, const Signal& input, int blockSize,
                  const std::map<size_t, std::function<void()>>& actions)
{
    const auto length = input.front().size();
    const int channels = static_cast<int>(input.size());
    Signal output(input.size(), std::vector<float>(length));
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < length;)
    {
        if (const auto action = actions.find(start); action != actions.end())
            action->second();
        // Blocks end at the next multiple of blockSize and are cut short at the next action: with
        // 512 and an action at 700, blocks are [0,512), [512,700), [700,1024), and the action runs
        // before the third.
        size_t end = std::min(length, (start / static_cast<size_t>(blockSize) + 1) * static_cast<size_t>(blockSize));
        if (const auto next = actions.upper_bound(start); next != actions.end())
            end = std::min(end, next->first);
        const auto n = static_cast<int>(end - start);
        // The buffer is resized in place to the block's length without keeping content, and
        // processBlock works on it in place before it is copied out.
        buffer.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, input[static_cast<size_t>(c)].data() + start, n);
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
            std::copy_n(buffer.getReadPointer(c), n, output[static_cast<size_t>(c)].begin() + static_cast<long>(start));
        start = end;
    }
    return output;
}

std::map<juce::String, clap_id> clapIds(probe::ClapInstance& clap, juce::AudioPluginInstance& vst3)
{
    std::vector<probe::NamedParameter> named;
    juce::String error;
    EXPECT_TRUE(probe::namedParameters(vst3, named, error)) << error;
    const auto& listed = clap.parameters();
    EXPECT_EQ(listed.size(), named.size());
    std::map<juce::String, clap_id> ids;
    // The lists are matched by position only; a difference in count, name or numeric ID at any
    // position empties the whole map.
    bool same = listed.size() == named.size();
    for (size_t i = 0; i < std::min(listed.size(), named.size()); ++i)
    {
        const auto& p = named[i];
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p.parameter);
        const bool sameName = juce::String(listed[i].name) == p.parameter->getName(1024);
        // The VST3 parameter ID is a decimal string, read as an integer to compare with the CLAP's
        // numeric ID.
        const bool sameId = hosted != nullptr && listed[i].id == static_cast<clap_id>(hosted->getParameterID().getLargeIntValue());
        EXPECT_TRUE(sameName) << p.id << ": " << listed[i].name;
        EXPECT_TRUE(sameId) << p.id << ": " << listed[i].id;
        same = same && sameName && sameId;
        ids[p.id] = listed[i].id;
    }
    if (! same)
        ids.clear();
    return ids;
}

::testing::AssertionResult sameSamples(const Signal& a, const Signal& b)
{
    // Channel count is checked first, then each channel's length, then samples by exact equality,
    // so any difference at all fails and the report gives the first one plus the largest.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " channels against " << b.size();
    for (size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return ::testing::AssertionFailure() << "channel " << c << ": " << a[c].size() << " samples against " << b[c].size();
        for (size_t i = 0; i < a[c].size(); ++i)
            if (a[c][i] != b[c][i])
                return ::testing::AssertionFailure() << "channel " << c << " first differs at sample " << i << ": "
                                                     << a[c][i] << " against " << b[c][i]
                                                     << " (largest difference " << lv2test::largestDifference(a, b) << ")";
    }
    return ::testing::AssertionSuccess() << "the same " << a.front().size() << " samples in " << a.size() << " channels";
}

Signal delayed(const Signal& input, size_t latency)
{
    // The output keeps the input's length: latency 3 on 10 samples puts input 0..6 at 3..9 and
    // leaves 0..2 silent; latency must not exceed the length.
    Signal out(input.size(), std::vector<float>(input.front().size()));
    for (size_t c = 0; c < input.size(); ++c)
        std::copy(input[c].begin(), input[c].end() - static_cast<long>(latency), out[c].begin() + static_cast<long>(latency));
    return out;
}

} // namespace claptest
