// The project's CLAP host proven on a plug-in it did not write: ZamComp from
// Debian's zam-plugins, which ships the same compressor as CLAP and as LV2 (both
// built from one source by its framework). The host lists its parameters as the
// LV2 description lists its control ports, and runs it: the CLAP's output
// equals the LV2's, run through the project's lilv host, on the same settings.

#include "ClapHost.h"
#include "Lv2Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace {

// Fixed system install paths, so the tests need the package installed.
const std::string kZamClap = "/usr/lib/clap/ZamComp.clap";
const std::string kZamLv2 = "/usr/lib/lv2/ZamComp.lv2";
const std::string kZamUri = "urn:zamaudio:ZamComp";

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

// Members are destroyed in reverse order, so the instance goes before the module it was created
// from.
struct Zam
{
    std::shared_ptr<probe::ClapModule> module;
    std::unique_ptr<probe::ClapInstance> clap;
    std::unique_ptr<probe::Lv2Plugin> lv2;
};

// Each failure is only recorded, so a partly loaded result can come back; callers assert that both
// clap and lv2 are set.
Zam loadZam()
{
    Zam zam;
    std::string error;
    zam.module = probe::ClapModule::open(kZamClap, error);
    EXPECT_NE(zam.module, nullptr) << error << " (tools/setup.sh installs zam-plugins)";
    if (zam.module != nullptr)
        zam.clap = probe::ClapInstance::create(zam.module, "", error);
    EXPECT_NE(zam.clap, nullptr) << error;
    zam.lv2 = probe::Lv2Plugin::load(kZamLv2, kZamUri, kRate, kBlock, error);
    EXPECT_NE(zam.lv2, nullptr) << error;
    return zam;
}

// A 1 kHz tone whose level steps between -30 and -6 dBFS every 50 ms, with a
// little noise: the compressor attacks and releases over and over.
std::vector<float> steppedTone(size_t samples)
{
    // A fixed seed gives the same noise on every call and run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    std::vector<float> signal(samples);
    for (size_t i = 0; i < samples; ++i)
    {
        // 2400 samples are 50 ms at 48 kHz: sample 2399 is in a quiet step, 2400 in a loud one.
        const float level = (i / 2400) % 2 == 0 ? 0.0316f : 0.5f;
        signal[i] = level * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kRate)) + noise(rng);
    }
    return signal;
}

// Only a processing error fails; this plug-in's other status results are accepted.
std::vector<float> renderClap(probe::ClapInstance& plugin, const std::vector<float>& input)
{
    std::vector<float> output(input.size());
    for (size_t start = 0; start < input.size(); start += kBlock)
    {
        const auto n = static_cast<uint32_t>(std::min<size_t>(kBlock, input.size() - start));
        const std::vector<std::vector<const float*>> in { { input.data() + start } };
        const std::vector<std::vector<float*>> out { { output.data() + start } };
        EXPECT_NE(plugin.process(in, out, n), kClapProcessError);
    }
    return output;
}

std::vector<float> renderLv2(probe::Lv2Plugin& plugin, const std::vector<float>& input)
{
    std::vector<float> output(input.size());
    const std::vector<float> silence(kBlock, 0.0f);
    for (size_t start = 0; start < input.size(); start += kBlock)
    {
        const auto n = static_cast<uint32_t>(std::min<size_t>(kBlock, input.size() - start));
        std::vector<const float*> in { input.data() + start };
        // Inputs beyond the first, such as the side-chain, are fed silence; kBlock zeros cover
        // every block since n never exceeds kBlock.
        while (static_cast<int>(in.size()) < plugin.audioInputs())
            in.push_back(silence.data());
        std::vector<float*> out { output.data() + start };
        plugin.process(in.data(), out.data(), n);
    }
    return output;
}

} // namespace

TEST(ThirdPartyClap, ZamCompListsTheParametersItsLv2Declares)
{
    auto zam = loadZam();
    ASSERT_TRUE(zam.clap && zam.lv2);
    EXPECT_EQ(zam.clap->descriptor().name, "ZamComp");
    EXPECT_NE(std::find(zam.clap->descriptor().features.begin(), zam.clap->descriptor().features.end(), "audio-effect"),
              zam.clap->descriptor().features.end());

    std::map<std::string, const probe::Lv2Port*> controls;
    for (const auto& port : zam.lv2->ports())
        if (port.control && port.input)
            controls[port.name] = &port;
    ASSERT_FALSE(controls.empty());
    for (const auto& [name, port] : controls)
    {
        const auto* parameter = zam.clap->parameter(name);
        ASSERT_NE(parameter, nullptr) << name;
        double value = -1;
        ASSERT_TRUE(zam.clap->value(parameter->id, value)) << name;
        // A fresh instance must read each parameter at its declared default.
        EXPECT_DOUBLE_EQ(value, parameter->defaultValue) << name;
        std::string text;
        EXPECT_TRUE(zam.clap->valueToText(parameter->id, parameter->defaultValue, text)) << name;
        EXPECT_FALSE(text.empty()) << name;
    }

    // The CLAP's main audio ports: one channel in (with a side-chain beside it)
    // and one out, as the LV2's audio ports.
    const auto inputs = zam.clap->ports(true), outputs = zam.clap->ports(false);
    ASSERT_FALSE(inputs.empty());
    ASSERT_FALSE(outputs.empty());
    // Input channels are summed over all ports, side-chain included, while only the first output
    // port is compared.
    uint32_t inChannels = 0;
    for (const auto& p : inputs)
        inChannels += p.channels;
    EXPECT_EQ(static_cast<int>(inChannels), zam.lv2->audioInputs());
    EXPECT_EQ(static_cast<int>(outputs.front().channels), zam.lv2->audioOutputs());
}

TEST(ThirdPartyClap, ZamCompSoundsAsItsLv2)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, double>> values;   // LV2 symbol, value
    };
    const Setting settings[] = {
        { "defaults", {} },
        { "hard compression", { { "thr", -30 }, { "rat", 8 }, { "att", 2 }, { "rel", 40 }, { "mak", 6 } } },
        { "soft knee, slow", { { "thr", -20 }, { "rat", 3 }, { "kn", 6 }, { "att", 30 }, { "rel", 300 } } },
    };
    // 24123 samples make 94 full blocks of 256 and a short one of 59, so the last block is
    // exercised.
    const auto input = steppedTone(static_cast<size_t>(kRate / 2) + 123);
    std::vector<float> atDefaults;
    for (const auto& setting : settings)
    {
        // Each setting gets fresh instances, so no earlier setting carries over.
        auto zam = loadZam();
        ASSERT_TRUE(zam.clap && zam.lv2);
        std::vector<probe::ClapParamChange> changes;
        for (const auto& symbolAndValue : setting.values)
        {
            const auto& symbol = symbolAndValue.first;
            const auto value = symbolAndValue.second;
            ASSERT_TRUE(zam.lv2->setControl(symbol, static_cast<float>(value))) << symbol;
            const auto port = std::find_if(zam.lv2->ports().begin(), zam.lv2->ports().end(),
                                           [&](const probe::Lv2Port& p) { return p.symbol == symbol; });
            // The LV2 port is found by symbol, and the CLAP parameter by that port's name.
            const auto* parameter = zam.clap->parameter(port->name);
            ASSERT_NE(parameter, nullptr) << port->name;
            changes.push_back({ 0, parameter->id, value });
        }
        // Changes are flushed before activation and read back, so a value that did not reach the
        // CLAP fails here rather than as a sound difference.
        zam.clap->flush(changes);
        for (const auto& change : changes)
        {
            double now = 0;
            ASSERT_TRUE(zam.clap->value(change.id, now));
            EXPECT_DOUBLE_EQ(now, change.value) << setting.name;
        }
        ASSERT_TRUE(zam.clap->activate(kRate, kBlock));

        const auto clapOut = renderClap(*zam.clap, input);
        const auto lv2Out = renderLv2(*zam.lv2, input);
        float largest = 0, level = 0;
        for (size_t i = 0; i < input.size(); ++i)
        {
            largest = std::max(largest, std::abs(clapOut[i] - lv2Out[i]));
            level = std::max(level, std::abs(lv2Out[i]));
        }
        EXPECT_GT(level, 0.01f) << setting.name << ": the LV2 made no sound";
        // The allowed difference scales with the LV2's peak: a peak of 0.5 allows 5e-7.
        EXPECT_LE(largest, 1e-6f * level) << setting.name;

        // Each setting reached both: the sound is not the defaults' sound.
        if (setting.values.empty())
            atDefaults = lv2Out;
        else
        {
            float fromDefaults = 0;
            for (size_t i = 0; i < input.size(); ++i)
                fromDefaults = std::max(fromDefaults, std::abs(clapOut[i] - atDefaults[i]));
            EXPECT_GT(fromDefaults, 0.01f) << setting.name;
        }
    }
}
