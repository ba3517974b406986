// The built Vovuza.lv2 as LV2 hosts see it: its description read by Debian's lilv
// tools, and the plug-in run through lilv (tools/host/Lv2Host.h) next to the
// built Vovuza.vst3, which stands as the reference for parameters and sound.
#include "Lv2Support.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <set>
#include <thread>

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

const probe::Lv2Port* findPort(const probe::Lv2Plugin& plugin, const std::string& symbol)
{
    for (const auto& p : plugin.ports())
        if (p.symbol == symbol)
            return &p;
    return nullptr;
}

TEST(Lv2Description, Lv2infoListsTheAudioAndKeyPortsAndEveryParameterAsAControlPort)
{
    const auto vst3 = loadVst3(48000, 512);
    ASSERT_NE(vst3, nullptr);
    std::set<std::string> ids;
    for (const auto& p : vst3Parameters(*vst3))
        if (p.id != "bypass")   // the host's enable switch
            ids.insert(p.id.toStdString());
    ASSERT_EQ(ids.size(), vst3Parameters(*vst3).size() - 1);

    // On lilv's search path: the bundle under test and the LV2 core bundle (lv2-dev),
    // which names the plug-in classes.
    const auto folder = juce::File::createTempFile("lv2path");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(juce::File(kLv2Bundle).createSymbolicLink(folder.getChildFile("Vovuza.lv2"), false));
    ASSERT_TRUE(juce::File("/usr/lib/lv2/core.lv2").createSymbolicLink(folder.getChildFile("core.lv2"), false));
    int status = 0;
    const auto info = run("LV2_PATH=" + quoted(folder.getFullPathName().toStdString()) + " lv2info " + kUri + " 2>&1", status);
    folder.deleteRecursively();
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find(kUri + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\tName:              Vovuza\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\tClass:             Dynamics Plugin\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\tAuthor:            Vezuzuzo\n"), std::string::npos) << info;
    EXPECT_NE(info.find("X11UI"), std::string::npos) << info;
    EXPECT_EQ(info.find("AtomPort"), std::string::npos) << "no host needs a message port:\n" << info;

    const auto blocks = portBlocks(info);
    int audioIn = 0, audioOut = 0, key = 0;
    std::set<std::string> controls;
    const std::regex symbol("Symbol: +([A-Za-z0-9_]+)\n");
    for (const auto& [index, text] : blocks)
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, symbol)) << text;
        if (text.find("lv2core#AudioPort") != std::string::npos)
        {
            audioIn += text.find("Group:       " + kUri + ":in\n") != std::string::npos ? 1 : 0;
            audioOut += text.find("Group:       " + kUri + ":out\n") != std::string::npos ? 1 : 0;
            if (text.find("Group:       " + kUri + ":key\n") != std::string::npos)
            {
                ++key;
                EXPECT_NE(text.find("Name:        Key " + std::string(key == 1 ? "L" : "R") + "\n"), std::string::npos) << text;
                EXPECT_NE(text.find("lv2core#connectionOptional"), std::string::npos) << text;
                EXPECT_NE(text.find("lv2core#isSideChain"), std::string::npos) << text;
            }
        }
        else if (text.find("lv2core#ControlPort") != std::string::npos && text.find("lv2core#InputPort") != std::string::npos
                 && text.find("Designation:") == std::string::npos)
            controls.insert(m[1]);
    }
    EXPECT_EQ(audioIn, 2) << info;
    EXPECT_EQ(audioOut, 2) << info;
    EXPECT_EQ(key, 2) << info;
    EXPECT_EQ(controls, ids);

    std::smatch latency;
    ASSERT_TRUE(std::regex_search(info, latency, std::regex("Has latency: +yes, reported by port ([0-9]+)"))) << info;
    const auto latencyBlock = blocks.find(std::stoi(latency[1]));
    ASSERT_NE(latencyBlock, blocks.end());
    EXPECT_NE(latencyBlock->second.find("Symbol:      latency"), std::string::npos) << latencyBlock->second;
    EXPECT_NE(latencyBlock->second.find("lv2core#OutputPort"), std::string::npos) << latencyBlock->second;
}

// The unit a VST3 parameter's text shows ("+3.0 dB", "8.00 kHz", "2.50 s", "4.0:1"),
// as the LV2 unit it stands for; empty for a plain number.
std::string unitOfText(const juce::String& text)
{
    const auto suffix = text.trimCharactersAtStart("+-0123456789. ").toStdString();
    const std::string units = "http://lv2plug.in/ns/extensions/units#";
    if (suffix == "dB") return units + "db";
    if (suffix == "Hz" || suffix == "kHz") return units + "hz";
    if (suffix == "ms" || suffix == "s") return units + "ms";
    if (suffix == "%") return units + "pc";
    if (suffix == ":1") return "%.1f:1";
    return suffix;
}

// The window follows the editor's size: EXPAND and MINIMIZE, not the user's drag.
// Hosts learn it from what lilv has loaded, the interface's own file aside; Ardour 7
// keeps a window it believes the user may resize at its largest size.
TEST(Lv2Description, HostsSeeThatTheEditorsWindowFollowsTheEditor)
{
    const auto lv2 = loadLv2(48000, 512);
    ASSERT_NE(lv2, nullptr);
    const auto& classes = lv2->interfaceClasses();
    EXPECT_NE(std::find(classes.begin(), classes.end(), "http://lv2plug.in/ns/extensions/ui#X11UI"), classes.end());
    EXPECT_FALSE(lv2->interfaceUserResizable());
}

TEST(Lv2, ControlPortsHaveTheVst3sNamesRangesDefaultsUnitsAndKinds)
{
    auto vst3 = loadVst3(48000, 512);
    auto lv2 = loadLv2(48000, 512);
    ASSERT_NE(vst3, nullptr);
    ASSERT_NE(lv2, nullptr);

    // The VST3 carries normalised values only: its plain defaults are read from the
    // plug-in's state, and its range is the span of the plain values its knobs reach
    // from 0 to 1 (not always at the ends: a filter's knob may start at OFF and
    // sweep downwards), its curve the plain value half-way.
    const auto parameters = vst3Parameters(*vst3);
    const auto defaults = vst3Plain(*vst3);
    auto lows = defaults, highs = defaults, middles = defaults;
    for (int step = 0; step <= 20; ++step)
    {
        for (const auto& p : parameters)
            p.parameter->setValueNotifyingHost(static_cast<float>(step) / 20.0f);
        for (const auto& [id, value] : vst3Plain(*vst3))
        {
            lows[id] = std::min(lows[id], value);
            highs[id] = std::max(highs[id], value);
            if (step == 10)
                middles[id] = value;
        }
    }

    ASSERT_EQ(lv2->parameters().size() + 1, parameters.size());
    for (const auto& p : parameters)
    {
        const auto* port = findPort(*lv2, p.id.toStdString());
        if (p.id == "bypass")
        {
            EXPECT_EQ(port, nullptr) << "Bypass is the host's enable switch, not a control of its own";
            continue;
        }
        ASSERT_NE(port, nullptr) << p.id;
        const auto id = p.id.toStdString();
        EXPECT_TRUE(port->control && port->input) << id;
        EXPECT_EQ(juce::String(port->name), p.parameter->getName(1024)) << id;
        EXPECT_PRED2(near, port->defaultValue, defaults.at(p.id)) << id;
        EXPECT_PRED2(near, port->minimum, lows.at(p.id)) << id;
        EXPECT_PRED2(near, port->maximum, highs.at(p.id)) << id;

        const int steps = p.parameter->getNumSteps();
        const bool discrete = p.parameter->isDiscrete() && steps < 1000;
        EXPECT_EQ(port->toggled, discrete && steps == 2) << id;
        EXPECT_EQ(port->integer && port->enumeration, discrete && steps > 2) << id;
        if (discrete && steps > 2)
        {
            ASSERT_EQ(port->scalePoints.size(), static_cast<size_t>(steps)) << id;
            for (int i = 0; i < steps; ++i)
            {
                EXPECT_EQ(juce::String(port->scalePoints[static_cast<size_t>(i)].first),
                          p.parameter->getText(static_cast<float>(i) / static_cast<float>(steps - 1), 1024)) << id;
                EXPECT_EQ(port->scalePoints[static_cast<size_t>(i)].second, static_cast<float>(i)) << id;
            }
        }
        if (discrete)
            continue;

        // The unit the VST3's text shows half-way.
        EXPECT_EQ(port->unit, unitOfText(p.parameter->getText(0.5f, 1024))) << id;
        // A skewed VST3 knob is logarithmic in LV2. A filter whose knob starts at
        // OFF cannot be: LV2 has no scale with an OFF position below it, so the
        // port is linear and names OFF (plain 0).
        const double mid = middles.at(p.id);
        const bool startsOff = p.parameter->getText(0.0f, 1024) == "OFF";
        if (startsOff)
        {
            ASSERT_EQ(port->scalePoints.size(), 1u) << id;
            EXPECT_EQ(port->scalePoints[0], (std::pair<std::string, float> { "OFF", 0.0f })) << id;
            EXPECT_FALSE(port->logarithmic) << id;
        }
        else if (port->logarithmic)
            EXPECT_PRED2(near, mid, std::sqrt(double(port->minimum) * port->maximum)) << id;
        else
            EXPECT_PRED2(near, mid, (double(port->minimum) + port->maximum) / 2) << id;
    }
    // The instance starts at the defaults its description gives.
    const auto lv2Values = lv2Plain(*lv2);
    for (const auto& q : lv2->parameters())
        EXPECT_PRED2(near, lv2Values.at(juce::String(q.symbol)), q.defaultValue) << q.symbol;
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

Signal delayedBy(const Signal& input, size_t latency)
{
    Signal delayed(input.size(), std::vector<float>(input[0].size()));
    for (size_t c = 0; c < input.size(); ++c)
        std::copy(input[c].begin(), input[c].end() - static_cast<long>(latency), delayed[c].begin() + static_cast<long>(latency));
    return delayed;
}

TEST(Lv2, EachSettingOfTheControlPortsSoundsAsInTheVst3)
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
            ASSERT_TRUE(lv2->setParameter(id, static_cast<float>(value))) << id;
        }
        const auto vst3Out = render(*vst3, input, block);
        const auto lv2Out = render(*lv2, input, block);

        const auto inVst3 = vst3Plain(*vst3);
        const auto inLv2 = lv2Plain(*lv2);
        for (const auto& [id, value] : setting.values)
        {
            EXPECT_PRED2(near, inVst3.at(id), value) << setting.name << ": " << id << " in the VST3";
            EXPECT_PRED2(near, inLv2.at(id), value) << setting.name << ": " << id << " in the LV2";
            // The plug-in only reads its input ports.
            EXPECT_EQ(lv2->parameterValue(id), static_cast<float>(value)) << setting.name << ": " << id;
        }
        const auto delayed = delayedBy(input, static_cast<size_t>(lv2->latency()));
        EXPECT_GT(largestDifference(lv2Out, delayed), 1e-3f) << setting.name << " leaves the audio as it was";
        EXPECT_LE(largestDifference(lv2Out, vst3Out), 1e-6f) << setting.name;
    }
}

// The gain from input to output over the last 1000 samples of a render.
float gainAtEnd(const Signal& input, const Signal& output, size_t latency)
{
    double in = 0, out = 0;
    for (size_t t = output[0].size() - 1000; t < output[0].size(); ++t)
    {
        in += std::abs(input[0][t - latency]);
        out += std::abs(output[0][t]);
    }
    return static_cast<float>(out / in);
}

TEST(Lv2, BypassFollowsTheHostsEnableSwitchAndKeepsTheLatency)
{
    constexpr double rate = 48000;
    constexpr int block = 512;
    auto lv2 = loadLv2(rate, block);
    ASSERT_NE(lv2, nullptr);
    ASSERT_TRUE(lv2->setParameter("output", 6.0f));
    EXPECT_FALSE(lv2->setParameter("bypass", 1.0f)) << "Bypass has a port besides the enable switch";
    const auto input = testSignal(24000, rate, 3);
    const auto on = render(*lv2, input, block);
    ASSERT_GT(lv2->latency(), 0);
    const auto latency = static_cast<size_t>(lv2->latency());
    EXPECT_NEAR(gainAtEnd(input, on, latency), std::pow(10.0f, 6.0f / 20.0f), 1e-4);

    lv2->setEnabled(false);
    const auto off = render(*lv2, input, block);
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = off[c].size() / 2; t < off[c].size(); ++t)
            ASSERT_EQ(off[c][t], input[c][t - latency]) << "bypassed, channel " << c << ", sample " << t;
    // The switch is the host's: the saved Bypass parameter stays as it was.
    EXPECT_EQ(lv2Plain(*lv2).at("bypass"), 0.0);
}

// Random values for every parameter port, brought to the steps of switches and choices.
std::map<std::string, float> randomSettings(const probe::Lv2Plugin& plugin, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::map<std::string, float> set;
    for (const auto& p : plugin.parameters())
    {
        float value = p.minimum + unit(rng) * (p.maximum - p.minimum);
        if (p.toggled || p.integer)
            value = std::round(value);
        set[p.symbol] = value;
    }
    return set;
}

juce::File temporaryFolder()
{
    auto folder = juce::File::createTempFile("lv2state");
    folder.createDirectory();
    return folder;
}

TEST(Lv2State, RoundTripsIntoANewInstanceWithItsPortValuesAsLilvHostsKeepIt)
{
    constexpr double rate = 48000;
    constexpr int block = 256;
    auto a = loadLv2(rate, block);
    ASSERT_NE(a, nullptr);
    for (const auto& [symbol, value] : randomSettings(*a, 7))
        ASSERT_TRUE(a->setParameter(symbol, value));
    const auto silence = testSignal(block, rate, 1);
    render(*a, silence, block);

    std::string error;
    const auto folder = temporaryFolder();
    ASSERT_TRUE(a->saveStateFolder(folder.getFullPathName().toStdString(), error)) << error;
    probe::Lv2State saved;
    ASSERT_TRUE(a->saveState(saved, error)) << error;

    auto b = loadLv2(rate, block);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->restoreStateFile(folder.getChildFile("state.ttl").getFullPathName().toStdString(), error)) << error;
    folder.deleteRecursively();
    render(*b, silence, block);

    probe::Lv2State again;
    ASSERT_TRUE(b->saveState(again, error)) << error;
    EXPECT_TRUE(again == saved) << "the restored instance saves a different state";

    // The values the first instance ended up with (the plug-in brings some of the
    // random ones to its own steps) come back in the second, whose ports the host
    // restored to the same values.
    const auto original = lv2Plain(*a);
    const auto restored = lv2Plain(*b);
    int changed = 0;
    for (const auto& p : b->parameters())
    {
        const double value = original.at(juce::String(p.symbol));
        EXPECT_PRED2(near, restored.at(juce::String(p.symbol)), value) << p.symbol;
        EXPECT_PRED2(near, b->parameterValue(p.symbol), value) << p.symbol;
        changed += near(value, p.defaultValue) ? 0 : 1;
    }
    EXPECT_GT(changed, static_cast<int>(b->parameters().size()) / 2);
}

// A host that restores a state and leaves its ports as they were (a session saved
// before the parameters were ports has no values for them): the state stands
// until the host moves a port, which then counts.
TEST(Lv2State, PortsTheHostLeavesAloneDoNotOverrideARestoredStateAndAMovedOneCounts)
{
    constexpr double rate = 48000;
    constexpr int block = 512;
    auto a = loadLv2(rate, block);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->setParameter("output", -6.0f));
    ASSERT_TRUE(a->setParameter("hpf", 120.0f));
    const auto input = testSignal(24000, rate, 9);
    render(*a, input, block);
    probe::Lv2State saved;
    std::string error;
    ASSERT_TRUE(a->saveState(saved, error)) << error;

    auto b = loadLv2(rate, block);
    ASSERT_NE(b, nullptr);
    render(*b, input, block);   // running at the ports' defaults
    ASSERT_TRUE(b->restoreState(saved, error)) << error;
    const auto latency = static_cast<size_t>(b->latency());
    const auto restored = render(*b, input, block);
    EXPECT_EQ(b->parameterValue("output"), 0.0f);
    EXPECT_NEAR(gainAtEnd(input, restored, latency), std::pow(10.0f, -6.0f / 20.0f), 0.02);
    EXPECT_PRED2(near, lv2Plain(*b).at("output"), -6.0);
    EXPECT_PRED2(near, lv2Plain(*b).at("hpf"), 120.0);

    ASSERT_TRUE(b->setParameter("output", 3.0f));
    const auto moved = render(*b, input, block);
    EXPECT_NEAR(gainAtEnd(input, moved, latency), std::pow(10.0f, 3.0f / 20.0f), 0.02);
    const auto values = lv2Plain(*b);
    EXPECT_PRED2(near, values.at("output"), 3.0);
    EXPECT_PRED2(near, values.at("hpf"), 120.0) << "a port the host left alone overrode the state";
}

// The plug-in's message thread hands the host's port values over on a timer,
// under a lock a state's load also takes; the load waits for that thread too.
// Taken in opposite orders, a timer that fires while a state loads leaves both
// waiting for ever (seen as a hung test). Many loads in a row while the timer
// runs give it every chance; a watchdog turns a wait for ever into a failure.
TEST(Lv2State, LoadingStatesWhileTheHandOverTimerRunsNeverWaitsForEver)
{
    auto a = loadLv2(48000, 512);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->setParameter("output", -6.0f));
    render(*a, testSignal(4800, 48000, 9), 512);   // the port's value reaches the parameter
    probe::Lv2State saved;
    std::string error;
    ASSERT_TRUE(a->saveState(saved, error)) << error;

    auto b = loadLv2(48000, 512);
    ASSERT_NE(b, nullptr);
    std::atomic<bool> done { false };
    std::thread watchdog([&done] {
        for (int i = 0; i < 1200 && ! done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (! done.load())
        {
            std::fprintf(stderr, "a state's load has waited for 2 minutes: the hand-over timer and the load "
                                 "are waiting for each other\n");
            std::_Exit(1);
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_TRUE(b->setParameter("hpf", 20.0f + static_cast<float>(i % 100)));
        ASSERT_TRUE(b->restoreState(saved, error)) << error;
    }
    done = true;
    watchdog.join();
    EXPECT_PRED2(near, lv2Plain(*b).at("output"), -6.0);
}

// States saved by the LV2 the framework's client built (tests/lv2/fixtures, made
// with the release before this plug-in's own LV2 entry): the state interface's
// string, and the folder lilv hosts (jalv, Ardour) write. Each loads with the
// settings it holds, and plays them as the VST3 set to them does, though the
// host's ports (the old state has no values for them) stay at their defaults.
TEST(Lv2State, AStateSavedByTheFrameworksLv2LoadsWithItsSettings)
{
    constexpr double rate = 48000;
    constexpr int block = 512;
    const auto text = kFixtures.getChildFile("legacy-state-string.txt").loadFileAsString().trim().toStdString();
    ASSERT_FALSE(text.empty());
    std::map<juce::String, double> expected;
    std::string error;
    ASSERT_TRUE(plainValuesOfStateString(text, expected, error)) << error;
    ASSERT_EQ(expected.at("output"), -6.0);
    ASSERT_EQ(expected.at("tr_shape"), 2.0);
    ASSERT_EQ(expected.at("comp_key"), 1.0);

    auto vst3 = loadVst3(rate, block);
    ASSERT_NE(vst3, nullptr);
    for (const auto& [id, value] : expected)
        ASSERT_TRUE(setVst3Plain(*vst3, id, value)) << id;
    const auto input = testSignal(24000, rate, 13);
    const auto reference = render(*vst3, input, block);

    // Comp KEY is on, and neither format is given a key: the compressor hears
    // the track in both.
    for (const bool fromFolder : { false, true })
    {
        auto lv2 = loadLv2(rate, block);
        ASSERT_NE(lv2, nullptr);
        for (const auto* key : { "audio_in_3", "audio_in_4" })
            ASSERT_TRUE(lv2->leaveUnconnected(key)) << key;
        if (fromFolder)
            ASSERT_TRUE(lv2->restoreStateFile(
                kFixtures.getChildFile("legacy-state.lv2/state.ttl").getFullPathName().toStdString(), error)) << error;
        else
        {
            std::vector<char> bytes(text.begin(), text.end());
            bytes.push_back(0);
            ASSERT_TRUE(lv2->restoreState({ { kUri + ":StateString", { LV2_ATOM__String, bytes } } }, error)) << error;
        }
        const auto played = render(*lv2, input, block);
        const auto values = lv2Plain(*lv2);
        for (const auto& [id, value] : expected)
            EXPECT_EQ(values.at(id), value) << id << (fromFolder ? " from the folder" : " from the string");
        EXPECT_LE(largestDifference(played, reference), 1e-6f) << (fromFolder ? "from the folder" : "from the string");
    }
}

// The factory presets (resources/presets) and a Default are LV2 presets: applied
// as lilv hosts apply them, each sets the values its file holds (Bypass, Delta
// and Safety aside, as the plug-in's own menu leaves them).
TEST(Lv2Presets, EveryFactoryPresetAndADefaultSetTheirValues)
{
    auto lv2 = loadLv2(48000, 512);
    ASSERT_NE(lv2, nullptr);
    const auto folder = juce::File(VOVUZA_PRESET_FILES);
    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.opreset");
    ASSERT_EQ(lv2->presets().size(), static_cast<size_t>(files.size()) + 1);

    const std::set<juce::String> untouched { "bypass", "delta", "guard" };
    const auto input = testSignal(1024, 48000, 2);
    std::set<std::string> labels;
    for (const auto& file : files)
    {
        const auto xml = juce::XmlDocument::parse(file);
        ASSERT_NE(xml, nullptr) << file.getFullPathName();
        const auto label = xml->getStringAttribute("presetName").toStdString();
        const auto preset = std::find_if(lv2->presets().begin(), lv2->presets().end(),
                                         [&](const probe::Lv2Preset& p) { return p.label == label; });
        ASSERT_NE(preset, lv2->presets().end()) << label;
        labels.insert(label);

        // Away from the defaults first, so that a value the preset misses shows.
        for (const auto& [symbol, value] : randomSettings(*lv2, 3))
            lv2->setParameter(symbol, value);
        std::string error;
        ASSERT_TRUE(lv2->applyPreset(preset->uri, error)) << error;
        render(*lv2, input, 512);
        // A preset saved before a parameter existed gives it its default.
        std::map<juce::String, double> inFile;
        for (const auto* node : xml->getChildWithTagNameIterator("PARAM"))
            inFile[node->getStringAttribute("id")] = node->getDoubleAttribute("value");
        const auto values = lv2Plain(*lv2);
        int checked = 0;
        for (const auto& p : lv2->parameters())
        {
            const auto id = juce::String(p.symbol);
            if (untouched.count(id) > 0)
                continue;
            const auto found = inFile.find(id);
            const double expected = found != inFile.end() ? found->second : p.defaultValue;
            EXPECT_PRED2(near, values.at(id), expected) << label << ": " << id;
            EXPECT_PRED2(near, lv2->parameterValue(p.symbol), expected) << label << ": " << id;
            ++checked;
        }
        EXPECT_EQ(checked, static_cast<int>(lv2->parameters().size()) - 2) << label;
    }
    EXPECT_EQ(labels.size(), static_cast<size_t>(files.size()));

    const auto byDefault = std::find_if(lv2->presets().begin(), lv2->presets().end(),
                                        [](const probe::Lv2Preset& p) { return p.label == "Default"; });
    ASSERT_NE(byDefault, lv2->presets().end());
    std::string error;
    ASSERT_TRUE(lv2->applyPreset(byDefault->uri, error)) << error;
    render(*lv2, input, 512);
    const auto values = lv2Plain(*lv2);
    for (const auto& p : lv2->parameters())
        if (untouched.count(p.symbol) == 0)
            EXPECT_PRED2(near, values.at(p.symbol), p.defaultValue) << p.symbol;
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
            ASSERT_TRUE(lv2->setParameter(id, value)) << id;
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
