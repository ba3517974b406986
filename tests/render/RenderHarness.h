#pragma once

// Runs the built vovuza-render against the built bundle, as a user would: a child
// process with HOME and the XDG folders pointed into a temporary folder, its exit
// status and both output streams captured. Audio files are made with libsndfile.

#include "../TruePeakMeter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace rendertest {

namespace fs = std::filesystem;

inline const std::string kTool = VOVUZA_RENDER;
inline const std::string kBundle = VOVUZA_BUNDLE;

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vovuza-render-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (fs::path(path) / name).string(); }

    std::vector<std::string> names() const { return namesIn(path); }

    std::string path;
};

struct Outcome
{
    int exitCode = -1;      // -1 when stopped by a signal
    int signal = 0;
    std::string out, err;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Starts the tool; finish() waits for it. Between the two the caller may signal it.
// The child gets a home of its own (HOME and the XDG folders), apart from the
// folders the test looks into, so whatever it or the framework keeps there never
// mixes with the files under test; or the home folder given, for a test that
// puts files there (the user's presets).
class Child
{
public:
    // stdinPath: what the tool reads as standard input; workingFolder: where it
    // runs (empty: here); homeFolder: the home folder given (empty: its own).
    explicit Child(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null",
                   const std::string& workingFolder = {}, const std::string& homeFolder = {})
        : outPath(home / "stdout"), errPath(home / "stderr")
    {
        const std::string& homePath = homeFolder.empty() ? home.path : homeFolder;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0)
                env.push_back(entry);
        }
        for (const char* name : { "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=" })
            env.push_back(name + homePath);

        std::vector<std::string> argv { kTool };
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp, envp;
        for (auto& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
        if (! workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argp.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    Outcome finish()
    {
        Outcome run;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid)
        {
            if (WIFEXITED(status))
                run.exitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                run.signal = WTERMSIG(status);
        }
        pid = -1;
        run.out = readText(outPath);
        run.err = readText(errPath);
        return run;
    }

    pid_t pid = -1;

private:
    TempFolder home;
    std::string outPath, errPath;
};

inline Outcome runTool(const std::vector<std::string>& args, const std::string& homeFolder = {})
{
    return Child(args, "/dev/null", {}, homeFolder).finish();
}

// The tool with the built bundle and no progress bar.
inline Outcome render(std::vector<std::string> args)
{
    args.insert(args.begin(), { "--bundle", kBundle, "--quiet" });
    return runTool(args);
}

inline long lineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The text of the JSON array "key": [...] (flat: no nested arrays), empty when absent.
inline std::string jsonArray(const std::string& json, const std::string& key)
{
    const auto at = json.find("\"" + key + "\":[");
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size() + 3;
    return json.substr(start, json.find(']', start) - start + 1);
}

// A sound file: rate, channels, libsndfile format and interleaved samples.
struct Sound
{
    int rate = 48000;
    int channels = 2;
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> samples;

    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

inline int bitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        default: return 0;
    }
}

inline bool writeSound(const std::string& path, const Sound& sound)
{
    SF_INFO info {};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = sound.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // Float samples go in as they are. Integer encodings are given samples that lie on
    // the file's grid (k / 2^(bits - 1)), passed as left-aligned integers so that
    // nothing is scaled or rounded on the way in.
    const int bits = bitsOf(sound.format);
    sf_count_t written = 0;
    if (bits == 0)
    {
        written = sf_writef_float(file, sound.samples.data(), sound.frames());
    }
    else
    {
        std::vector<int> integers(sound.samples.size());
        for (size_t i = 0; i < integers.size(); ++i)
            integers[i] = static_cast<int>(static_cast<uint32_t>(std::lrint(std::ldexp(sound.samples[i], bits - 1)))
                                           << (32 - bits));
        written = sf_writef_int(file, integers.data(), sound.frames());
    }
    sf_close(file);
    return written == sound.frames();
}

inline bool readSound(const std::string& path, Sound& sound)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return false;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    sound.samples.assign(static_cast<size_t>(info.frames * info.channels), 0.0f);
    const auto got = sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return got == info.frames;
}

// One channel of a sound.
inline std::vector<float> channel(const Sound& s, int ch)
{
    std::vector<float> x;
    for (size_t i = static_cast<size_t>(ch); i < s.samples.size(); i += static_cast<size_t>(s.channels))
        x.push_back(s.samples[i]);
    return x;
}

// The true peak of a sound by the tests' own 16-times oversampling meter.
inline double truePeakDb(const Sound& s)
{
    const tptest::TruePeakMeter meter;
    double peak = 0.0;
    for (int ch = 0; ch < s.channels; ++ch)
        peak = std::max(peak, meter.peak(channel(s, ch)));
    return tptest::TruePeakMeter::toDb(peak);
}

// The value of "key": in the JSON object "section": {...} (a flat search, enough for
// the tool's own one-line report). NaN when absent or null.
inline double jsonNumber(const std::string& json, const std::string& section, const std::string& key)
{
    size_t at = section.empty() ? 0 : json.find("\"" + section + "\":{");
    if (at == std::string::npos)
        return std::nan("");
    at = json.find("\"" + key + "\":", at);
    if (at == std::string::npos)
        return std::nan("");
    const char* start = json.c_str() + at + key.size() + 3;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nan("") : value;
}

inline std::string jsonText(const std::string& json, const std::string& section, const std::string& key)
{
    size_t at = section.empty() ? 0 : json.find("\"" + section + "\":{");
    if (at == std::string::npos)
        return {};
    at = json.find("\"" + key + "\":\"", at);
    if (at == std::string::npos)
        return {};
    const size_t start = at + key.size() + 4;
    return json.substr(start, json.find('"', start) - start);
}

// The value text --list-params --json gives for one parameter.
inline std::string listedValue(const Outcome& run, const std::string& id)
{
    const auto at = run.out.find("{\"id\":\"" + id + "\"");
    return at == std::string::npos ? std::string("(missing)") : jsonText(run.out.substr(at), "", "value");
}

// --- Renders stopped half way ---------------------------------------------------

inline bool hasPartialFile(const TempFolder& folder)
{
    for (const auto& name : folder.names())
        if (name.find(".partial-") != std::string::npos)
            return true;
    return false;
}

// Starts a render from a pipe that delivers the header and one second, so that it
// is certainly under way, and waits until it writes.
struct StalledRender
{
    explicit StalledRender(const TempFolder& folder)
    {
        Sound long_ { 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<float>(48000 * 2 * 20, 0.0f) };
        for (size_t i = 0; i < long_.samples.size(); ++i)
            long_.samples[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 1024.0f;
        writeSound(folder / "source.wav", long_);
        const auto bytes = readText(folder / "source.wav");
        fs::remove(folder / "source.wav");
        ::mkfifo((folder / "in.wav").c_str(), 0600);
        child = std::make_unique<Child>(
            std::vector<std::string> { "--quiet", "--bundle", kBundle, folder / "in.wav", folder / "out.wav" });
        pipe = ::open((folder / "in.wav").c_str(), O_WRONLY);
        const size_t first = 44 + 48000 * 2 * 2;
        started = pipe >= 0 && ::write(pipe, bytes.data(), first) == static_cast<ssize_t>(first);
        for (int i = 0; i < 200 && started && ! hasPartialFile(folder); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        started = started && hasPartialFile(folder);
    }
    ~StalledRender()
    {
        if (pipe >= 0)
            ::close(pipe);
    }

    std::unique_ptr<Child> child;
    int pipe = -1;
    bool started = false;
};

} // namespace rendertest
