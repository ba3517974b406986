// The built Vovuza.lv2 as LV2 hosts see it: its description read by Debian's lilv
// tools, and the plug-in run through lilv (tools/host/Lv2Host.h) next to the
// built Vovuza.vst3, which stands as the reference for parameters and sound.
#include "Lv2Support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <set>

namespace {

using namespace lv2test;

// Runs a shell command and returns what it printed on its standard output.
std::string run(const std::string& command, int& status)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        status = pclose(pipe);
    }
    else
        status = -1;
    return output;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// lv2info's text for one port ("Port 3:" up to the next blank line pair).
std::map<int, std::string> portBlocks(const std::string& info)
{
    std::map<int, std::string> blocks;
    const std::regex header("\n\tPort ([0-9]+):\n");
    auto it = std::sregex_iterator(info.begin(), info.end(), header);
    for (; it != std::sregex_iterator(); ++it)
    {
        const auto start = static_cast<size_t>(it->position() + it->length());
        const auto next = info.find("\n\tPort ", start);
        blocks[std::stoi((*it)[1])] = info.substr(start, next == std::string::npos ? std::string::npos : next - start);
    }
    return blocks;
}

std::vector<probe::NamedParameter> vst3Parameters(juce::AudioPluginInstance& plugin)
{
    std::vector<probe::NamedParameter> parameters;
    juce::String error;
    EXPECT_TRUE(probe::namedParameters(plugin, parameters, error)) << error;
    return parameters;
}

std::map<juce::String, double> vst3Plain(juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, double> values;
    juce::String error;
    EXPECT_TRUE(probe::plainValues(plugin, values, error)) << error;
    return values;
}

std::map<juce::String, double> lv2Plain(probe::Lv2Plugin& plugin)
{
    std::map<juce::String, double> values;
    std::string error;
    EXPECT_TRUE(lv2PlainValues(plugin, values, error)) << error;
    return values;
}

bool near(double a, double b) { return std::abs(a - b) <= 1e-4 * (1.0 + std::abs(b)); }

TEST(Lv2Description, Lv2infoListsTheAudioPortsTheLatencyPortAndEveryParameter)
{
    const auto vst3 = loadVst3(48000, 512);
    ASSERT_NE(vst3, nullptr);
    std::set<std::string> ids;
    for (const auto& p : vst3Parameters(*vst3))
        ids.insert(p.id.toStdString());
    ASSERT_FALSE(ids.empty());

    // Only the bundle under test is on lilv's search path.
    const auto folder = juce::File(kLv2Bundle).getParentDirectory().getFullPathName().toStdString();
    const auto description = juce::File::createTempFile(".ttl");
    int status = 0;
    const auto lv2info = "LV2_PATH=" + quoted(folder) + " lv2info ";
    const auto info = run(lv2info + kUri + " 2>&1", status);
    ASSERT_EQ(status, 0) << info;
    const auto written = run(lv2info + "-p " + quoted(description.getFullPathName().toStdString()) + " " + kUri + " 2>&1", status);
    ASSERT_EQ(status, 0) << written;
    EXPECT_NE(info.find(kUri + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\tName:              Vovuza\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\tAuthor:            Vezuzuzo\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Author Email"), std::string::npos) << "an empty author link is listed:\n" << info;
    EXPECT_NE(info.find("X11UI"), std::string::npos) << info;

    // The main buses: stereo in, stereo out.
    const auto blocks = portBlocks(info);
    int audioIn = 0, audioOut = 0;
    for (const auto& [index, text] : blocks)
        if (text.find("lv2core#AudioPort") != std::string::npos)
        {
            if (text.find("Group:       " + kUri + ":input_group_1\n") != std::string::npos)
                ++audioIn;
            if (text.find("Group:       " + kUri + ":output_group_1\n") != std::string::npos)
                ++audioOut;
        }
    EXPECT_EQ(audioIn, 2) << info;
    EXPECT_EQ(audioOut, 2) << info;

    std::smatch latency;
    ASSERT_TRUE(std::regex_search(info, latency, std::regex("Has latency: +yes, reported by port ([0-9]+)"))) << info;
    const auto latencyBlock = blocks.find(std::stoi(latency[1]));
    ASSERT_NE(latencyBlock, blocks.end());
    EXPECT_NE(latencyBlock->second.find("Symbol:      latency"), std::string::npos) << latencyBlock->second;
    EXPECT_NE(latencyBlock->second.find("lv2core#OutputPort"), std::string::npos) << latencyBlock->second;

    // The parameters are the properties the plug-in declares writable: one per
    // VST3 parameter, named by its string ID.
    const auto turtle = description.loadFileAsString().toStdString();
    description.deleteFile();
    const auto start = turtle.find("<http://lv2plug.in/ns/ext/patch#writable>");
    ASSERT_NE(start, std::string::npos) << turtle;
    const auto end = turtle.find_first_of(";.", start + 40);
    const auto list = turtle.substr(start, end - start);
    std::set<std::string> writable;
    const std::regex property("<" + kUri + ":([A-Za-z0-9_]+)>");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), property); it != std::sregex_iterator(); ++it)
        writable.insert((*it)[1]);
    EXPECT_EQ(writable, ids);
}

TEST(Lv2, ParametersHaveTheVst3sNamesRangesAndDefaults)
{
    auto vst3 = loadVst3(48000, 512);
    auto lv2 = loadLv2(48000, 512);
    ASSERT_NE(vst3, nullptr);
    ASSERT_NE(lv2, nullptr);

    // The VST3 carries normalised values only: its plain defaults are read from the
    // plug-in's state, and its range is the span of the plain values its knobs reach
    // from 0 to 1 (not always at the ends: a filter's knob may start at OFF and
    // sweep downwards).
    const auto parameters = vst3Parameters(*vst3);
    const auto defaults = vst3Plain(*vst3);
    auto lows = defaults, highs = defaults;
    for (int step = 0; step <= 20; ++step)
    {
        for (const auto& p : parameters)
            p.parameter->setValueNotifyingHost(static_cast<float>(step) / 20.0f);
        for (const auto& [id, value] : vst3Plain(*vst3))
        {
            lows[id] = std::min(lows[id], value);
            highs[id] = std::max(highs[id], value);
        }
    }

    ASSERT_EQ(lv2->parameters().size(), parameters.size());
    for (const auto& p : parameters)
    {
        const auto uri = parameterUri(p.id);
        const auto found = std::find_if(lv2->parameters().begin(), lv2->parameters().end(),
                                        [&](const probe::Lv2Parameter& q) { return q.uri == uri; });
        ASSERT_NE(found, lv2->parameters().end()) << uri;
        EXPECT_EQ(juce::String(found->label), p.parameter->getName(1024)) << uri;
        EXPECT_PRED2(near, found->defaultValue, defaults.at(p.id)) << uri;
        EXPECT_PRED2(near, found->minimum, lows.at(p.id)) << uri;
        EXPECT_PRED2(near, found->maximum, highs.at(p.id)) << uri;
    }
    // The instance starts at the defaults its description gives.
    const auto lv2Values = lv2Plain(*lv2);
    for (const auto& q : lv2->parameters())
        EXPECT_PRED2(near, lv2Values.at(juce::String(q.uri.substr(kUri.size() + 1))), q.defaultValue) << q.uri;
}

TEST(Lv2, NeutralSettingsGiveTheInputDelayedByTheVst3sLatencyBitForBit)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        constexpr int block = 480;
        auto vst3 = loadVst3(rate, block);
        auto lv2 = loadLv2(rate, block);
        ASSERT_NE(vst3, nullptr);
        ASSERT_NE(lv2, nullptr);

        const auto input = testSignal(static_cast<int>(rate) / 2 + 77, rate, 5);
        const auto output = render(*lv2, input, block);
        const int latency = lv2->latency();
        EXPECT_EQ(latency, vst3->getLatencySamples()) << rate;
        ASSERT_GT(latency, 0);
        for (size_t c = 0; c < 2; ++c)
            for (size_t t = 0; t < input[c].size(); ++t)
            {
                const float expected = t < static_cast<size_t>(latency) ? 0.0f : input[c][t - static_cast<size_t>(latency)];
                ASSERT_EQ(output[c][t], expected) << rate << " Hz, channel " << c << ", sample " << t;
            }
    }
}

struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, double>> values;   // string ID, plain value
};

const Setting kSettings[] = {
    { "output +6 dB", { { "output", 6 } } },
    { "compressor", { { "comp_on", 1 }, { "comp_thresh", -24 }, { "comp_ratio", 4 }, { "comp_makeup", 1 } } },
    { "filters and EQ", { { "hpf", 80 }, { "lpf", 9000 }, { "lf_gain", 4 }, { "lmf_gain", -5 }, { "lmf_freq", 700 },
                          { "hmf_gain", 3 }, { "hf_gain", -2 }, { "hf_bell", 1 } } },
    { "console, gate and transients", { { "console", 1 }, { "drive", 20 }, { "gate_on", 1 }, { "gate_thresh", -30 },
                                         { "tr_attack", 40 }, { "tr_sustain", -30 }, { "tr_shape", 2 } } },
    { "input, mono, polarity, level match", { { "input", -3 }, { "mono", 1 }, { "polarity", 1 }, { "level_match", 1 } } },
};

TEST(Lv2, EachSettingSoundsAsInTheVst3)
{
    constexpr double rate = 48000;
    constexpr int block = 512;
    const auto input = testSignal(24000, rate, 11);
    for (const auto& setting : kSettings)
    {
        auto vst3 = loadVst3(rate, block);
        auto lv2 = loadLv2(rate, block);
        ASSERT_NE(vst3, nullptr);
        ASSERT_NE(lv2, nullptr);
        for (const auto& [id, value] : setting.values)
        {
            ASSERT_TRUE(setVst3Plain(*vst3, id, value)) << id;
            ASSERT_TRUE(lv2->setParameter(parameterUri(id), static_cast<float>(value))) << id;
        }
        const auto vst3Out = render(*vst3, input, block);
        const auto lv2Out = render(*lv2, input, block);

        const auto inVst3 = vst3Plain(*vst3);
        const auto inLv2 = lv2Plain(*lv2);
        for (const auto& [id, value] : setting.values)
        {
            EXPECT_PRED2(near, inVst3.at(id), value) << setting.name << ": " << id << " in the VST3";
            EXPECT_PRED2(near, inLv2.at(id), value) << setting.name << ": " << id << " in the LV2";
        }

        Signal delayed(2, std::vector<float>(input[0].size()));
        const auto latency = static_cast<size_t>(lv2->latency());
        for (size_t c = 0; c < 2; ++c)
            std::copy(input[c].begin(), input[c].end() - static_cast<long>(latency), delayed[c].begin() + static_cast<long>(latency));
        EXPECT_GT(largestDifference(lv2Out, delayed), 1e-3f) << setting.name << " leaves the audio as it was";
        EXPECT_LE(largestDifference(lv2Out, vst3Out), 1e-6f) << setting.name;
    }
}

TEST(Lv2, BypassFollowsTheHostsEnableSwitchAndKeepsTheLatency)
{
    constexpr double rate = 48000;
    constexpr int block = 512;
    auto lv2 = loadLv2(rate, block);
    ASSERT_NE(lv2, nullptr);
    ASSERT_TRUE(lv2->setParameter(parameterUri("output"), 6.0f));
    // The enable switch decides; the Bypass property set on its own does nothing.
    ASSERT_TRUE(lv2->setParameter(parameterUri("bypass"), 1.0f));
    const auto input = testSignal(24000, rate, 3);
    const auto on = render(*lv2, input, block);
    ASSERT_GT(lv2->latency(), 0);
    const auto latency = static_cast<size_t>(lv2->latency());
    auto gainAtEnd = [&](const Signal& out) {
        const auto t = out[0].size() - 1000;
        return out[0][t] / input[0][t - latency];
    };
    EXPECT_NEAR(gainAtEnd(on), std::pow(10.0f, 6.0f / 20.0f), 1e-4);

    lv2->setEnabled(false);
    const auto off = render(*lv2, input, block);
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = off[c].size() / 2; t < off[c].size(); ++t)
            ASSERT_EQ(off[c][t], input[c][t - latency]) << "bypassed, channel " << c << ", sample " << t;
    EXPECT_EQ(lv2Plain(*lv2).at("bypass"), 1.0);
}

TEST(Lv2State, RoundTripsIntoANewInstanceAndIsAnnounced)
{
    constexpr double rate = 48000;
    constexpr int block = 256;
    auto a = loadLv2(rate, block);
    ASSERT_NE(a, nullptr);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::map<std::string, float> set;
    for (const auto& p : a->parameters())
    {
        if (p.uri == parameterUri("bypass"))
            continue;   // follows the host's enable switch
        const bool stepped = p.maximum - p.minimum <= 2.0f;
        float value = p.minimum + unit(rng) * (p.maximum - p.minimum);
        if (stepped)
            value = std::round(value);
        set[p.uri] = value;
        ASSERT_TRUE(a->setParameter(p.uri, value));
    }
    const auto silence = testSignal(block, rate, 1);
    render(*a, silence, block);

    probe::Lv2State saved;
    std::string error;
    ASSERT_TRUE(a->saveState(saved, error)) << error;
    ASSERT_FALSE(saved.empty());

    auto b = loadLv2(rate, block);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->restoreState(saved, error)) << error;
    render(*b, silence, block);

    probe::Lv2State again;
    ASSERT_TRUE(b->saveState(again, error)) << error;
    EXPECT_TRUE(again == saved) << "the restored instance saves a different state";

    // The values the first instance ended up with (the plug-in brings some of the
    // random ones to its own steps) come back in the second, which announces them.
    const auto original = lv2Plain(*a);
    const auto restored = lv2Plain(*b);
    int changed = 0;
    for (const auto& description : b->parameters())
    {
        const auto id = juce::String(description.uri.substr(kUri.size() + 1));
        const double value = original.at(id);
        EXPECT_PRED2(near, restored.at(id), value) << description.uri;
        if (near(value, description.defaultValue))
            continue;
        ++changed;
        const auto announced = b->announced().find(description.uri);
        ASSERT_NE(announced, b->announced().end()) << description.uri;
        EXPECT_PRED2(near, announced->second, value) << description.uri;
    }
    EXPECT_GT(changed, static_cast<int>(set.size()) / 2);
}

} // namespace

// The Key input is the LV2's second input group (ports 3 and 4): with Comp KEY
// on, bursts there duck a steady tone on the main ports, and only while they
// play. Without the key (silence on ports 3 and 4) the tone, under the
// threshold, passes untouched.
TEST(Lv2, CompKeyDucksTheTrackWhileTheKeyPortsPlay)
{
    constexpr double rate = 48000;
    constexpr int block = 512;
    constexpr int burst = 9600, gap = 24000;   // 200 ms on, 500 ms off (the release settles)
    constexpr int period = burst + gap, length = 3 * period;
    Signal tone(2, std::vector<float>(length)), keyed(4, std::vector<float>(length));
    for (int i = 0; i < length; ++i)
    {
        const auto t = static_cast<float>(i / rate);
        const float own = 0.1f * std::sin(6.2831853f * 1000.0f * t);
        const float key = i % period < burst ? 0.5f * std::sin(6.2831853f * 300.0f * t) : 0.0f;
        tone[0][static_cast<size_t>(i)] = tone[1][static_cast<size_t>(i)] = own;
        keyed[0][static_cast<size_t>(i)] = keyed[1][static_cast<size_t>(i)] = own;
        keyed[2][static_cast<size_t>(i)] = keyed[3][static_cast<size_t>(i)] = key;
    }

    std::array<Signal, 2> outputs;
    for (size_t run = 0; run < 2; ++run)
    {
        auto lv2 = loadLv2(rate, block);
        ASSERT_NE(lv2, nullptr);
        ASSERT_EQ(lv2->audioInputs(), 4);
        for (const auto& [id, value] : { std::pair<const char*, float> { "comp_on", 1.0f }, { "comp_thresh", -10.0f },
                                         { "comp_key", 1.0f } })
            ASSERT_TRUE(lv2->setParameter(parameterUri(id), value)) << id;
        outputs[run] = render(*lv2, run == 0 ? tone : keyed, block);
    }

    const auto rmsDb = [](const std::vector<float>& x, int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += double(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
        return 10.0 * std::log10(sum / (to - from));
    };
    // The last 50 ms of each burst and of each gap, where the detector has settled.
    for (int p = 0; p < 3; ++p)
        for (const bool inBurst : { true, false })
        {
            const int end = p * period + (inBurst ? burst : period), from = end - 2400;
            const double drop = rmsDb(outputs[0][0], from, end) - rmsDb(outputs[1][0], from, end);
            if (inBurst)
                EXPECT_GT(drop, 2.0) << "the key's burst ending at sample " << end << " does not duck the tone";
            else
                EXPECT_LT(std::abs(drop), 0.1) << "the tone is still ducked in the gap ending at sample " << end;
        }
}
