// lv2apply (Debian's lilv-utils), a host that handles only audio and control
// ports, renders a file through the built LV2 as vovuza-render renders it
// through the built VST3.
#include "Lv2Support.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>

namespace {

using namespace lv2test;

// Interleaves the channels frame by frame into a 32-bit float WAV. The first channel's length sets
// the frame count. Returns true only if every frame was written.
bool writeWav(const juce::File& file, const Signal& signal, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = static_cast<int>(signal.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (f == nullptr)
        return false;
    std::vector<float> frames;
    for (size_t t = 0; t < signal[0].size(); ++t)
        for (const auto& channel : signal)
            frames.push_back(channel[t]);
    const auto written = sf_writef_float(f, frames.data(), static_cast<sf_count_t>(signal[0].size()));
    sf_close(f);
    return written == static_cast<sf_count_t>(signal[0].size());
}

// Returns an empty Signal if the file cannot be opened. Otherwise the sample of frame t, channel c
// is read from index t · channels + c.
Signal readWav(const juce::File& file)
{
    SF_INFO info {};
    SNDFILE* f = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (f == nullptr)
        return {};
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    Signal signal(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(info.frames)));
    for (size_t t = 0; t < signal[0].size(); ++t)
        for (size_t c = 0; c < signal.size(); ++c)
            signal[c][t] = frames[t * signal.size() + c];
    return signal;
}

// Runs a shell command with stderr merged into output. Returns pclose's status, or −1 if no pipe
// opened, so 0 means the command exited with 0.
int run(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    // The loop ends when fread returns 0 at end of stream.
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    return pclose(pipe);
}

// Single quotes let paths with spaces pass through the shell as one argument.
std::string quoted(const juce::File& f) { return "'" + f.getFullPathName().toStdString() + "'"; }

struct Setting
{
    const char* name;
    // The same pairs reach both hosts: as "-c id value" for lv2apply and as "--set id=value" for
    // vovuza-render.
    std::vector<std::pair<const char*, const char*>> values;   // ID, plain value
};

// "defaults" sets nothing, so the check that the audio changed is skipped for it.
const Setting kSettings[] = {
    { "defaults", {} },
    { "output and filter", { { "output", "-6" }, { "hpf", "100" }, { "lpf", "8000" } } },
    { "compressor and transients", { { "comp_on", "1" }, { "comp_thresh", "-20" }, { "comp_ratio", "6" },
                                     { "tr_attack", "50" }, { "tr_shape", "0" } } },
    { "console, EQ and gate", { { "console", "1" }, { "drive", "20" }, { "lf_gain", "5" }, { "hf_freq", "11000" },
                                { "hmf_q", "0.7" }, { "gate_on", "1" }, { "gate_thresh", "-30" } } },
};

TEST(Lv2Apply, RendersAFileAsVovuzaRenderDoesAtDefaultsAndThreeSettings)
{
    constexpr int rate = 48000;
    const auto work = juce::File::createTempFile("lv2apply");
    ASSERT_TRUE(work.createDirectory());
    const auto input = testSignal(rate, rate, 21);
    const auto stereoIn = work.getChildFile("in.wav");
    ASSERT_TRUE(writeWav(stereoIn, input, rate));
    // lv2apply feeds a file's channels to the audio inputs in order: main L and R,
    // then the Key input, silent here.
    auto withKey = input;
    // Adds two silent channels, making channels 2 and 3 the Key input.
    withKey.resize(4, std::vector<float>(input[0].size(), 0.0f));
    const auto keyedIn = work.getChildFile("in-with-key.wav");
    ASSERT_TRUE(writeWav(keyedIn, withKey, rate));
    const auto lv2Path = juce::File(kLv2Bundle).getParentDirectory();
    size_t latency = 0;
    {
        // A separate instance, after one 512-sample block, reports the latency that lv2apply's
        // output is delayed by.
        auto plugin = loadLv2(rate, 512);
        ASSERT_NE(plugin, nullptr);
        render(*plugin, testSignal(512, rate, 1), 512);
        ASSERT_GT(plugin->latency(), 0);
        latency = static_cast<size_t>(plugin->latency());
    }

    for (const auto& setting : kSettings)
    {
        const auto viaLv2 = work.getChildFile("lv2.wav"), viaVst3 = work.getChildFile("vst3.wav");
        // LV2_PATH points at the bundle's parent directory so lv2apply can find the plug-in by its
        // URI.
        std::string lv2Command = "LV2_PATH=" + quoted(lv2Path) + " lv2apply -i " + quoted(keyedIn) + " -o " + quoted(viaLv2);
        std::string renderCommand = "'" + std::string(VOVUZA_RENDER) + "' -q --format float --bundle " + quoted(kVst3Bundle);
        for (const auto& [id, value] : setting.values)
        {
            lv2Command += std::string(" -c ") + id + " " + value;
            renderCommand += std::string(" --set ") + id + "=" + value;
        }
        std::string output;
        ASSERT_EQ(run(lv2Command + " " + kUri, output), 0) << setting.name << ": " << output;
        // vovuza-render gets the plain stereo file, without the key channels.
        ASSERT_EQ(run(renderCommand + " " + quoted(stereoIn) + " " + quoted(viaVst3), output), 0) << setting.name << ": " << output;

        // lv2apply leaves the latency in (the same length, delayed); vovuza-render
        // takes it out.
        const auto viaPorts = readWav(viaLv2), reference = readWav(viaVst3);
        ASSERT_EQ(viaPorts.size(), 2u) << setting.name;
        ASSERT_EQ(reference.size(), 2u) << setting.name;
        ASSERT_EQ(viaPorts[0].size(), input[0].size()) << setting.name;
        ASSERT_EQ(reference[0].size(), input[0].size()) << setting.name;
        float largest = 0, changed = 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t t = 0; t + latency < input[c].size(); ++t)
            {
                largest = std::max(largest, std::abs(viaPorts[c][t + latency] - reference[c][t]));
                // Measures how far the reference moved from the input. This catches a setting that
                // never reached either plug-in, which would make the equality check pass
                // trivially.
                changed = std::max(changed, std::abs(reference[c][t] - input[c][t]));
            }
        // The two hosts must agree bit for bit, not within a tolerance.
        EXPECT_EQ(largest, 0.0f) << setting.name;
        if (! setting.values.empty())
            EXPECT_GT(changed, 1e-3f) << setting.name << " leaves the audio as it was";
    }
    work.deleteRecursively();
}

} // namespace
