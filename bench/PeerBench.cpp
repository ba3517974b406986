// The strip beside open-source peers doing the same work, in one process on the
// same signal: the demo's drum-and-bass loop at 48 kHz stereo. Each iteration
// runs a tenth of a second through the strip (vaz::Strip, with the float-double
// copies the plug-in makes) and the same tenth through the peer (LV2 plug-ins
// from Debian's lsp-plugins-lv2 and x42-plugins, loaded with the project's lilv
// host), each timed on the thread's CPU clock, so that a busy machine weighs on
// both alike. Counters: microseconds of CPU per second of audio for each, and
// peer / strip (above 1: the strip is cheaper). A peer that is not installed is
// skipped with a message.
//
// Settings (plain values):
//   eq        strip: HPF 60 Hz, LPF 9 kHz, LF +4, LMF -3, HMF +5, HF +6 dB, SAFETY off.
//             x42 fil4: HighPass 60 Hz, LowPass 9 kHz, low shelf +4, sections 1 and 2
//             -3 and +5 dB, high shelf +6 dB, sections 3 and 4 off.
//   gate      strip: GATE at -45 dB, SAFETY off. LSP Gate Stereo: threshold -45 dB.
//   comp_fb   strip: COMP feedback, -24 dB, 4:1, auto makeup, SAFETY off.
//   comp_ff   the same feed-forward. LSP Compressor Stereo: RMS, -24 dB, 4:1,
//             feed-back or feed-forward to match.
//   limiter   strip: INPUT +12 dB, SAFETY on. x42-dpl: gain +12 dB, threshold 0 dB,
//             true peak on.
//   all       strip: EQ as above, GATE -45 dB, TRANSIENT attack 50 % sustain -30 %,
//             COMP feedback as above, CONSOLE at DRIVE 24 dB, LEVEL MATCH,
//             INPUT +12 dB, SAFETY on. Peers: LSP Gate -> LSP Compressor
//             (feed-back) -> x42 fil4 -> x42-dpl, each as above.
//   defaults  strip only, every parameter at its default (SAFETY on).
#include "DemoLoop.h"
#include "Lv2Host.h"
#include "vaz/Strip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr int kSlice = 4800;   // samples run through each side per iteration

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

float dbToLinear(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// One LV2 plug-in of a peer chain and its control port values.
struct PeerStage
{
    std::string bundle, uri;
    std::vector<std::pair<std::string, float>> controls;
};

const std::string kLsp = "/usr/lib/lv2/lsp-plugins.lv2";

PeerStage lspGate()
{
    return { kLsp, "http://lsp-plug.in/plugins/lv2/gate_stereo", { { "gt", dbToLinear(-45) } } };
}

PeerStage lspCompressor(bool feedback)
{
    return { kLsp,
             "http://lsp-plug.in/plugins/lv2/compressor_stereo",
             { { "sct", feedback ? 1.0f : 0.0f }, { "scm", 1 }, { "al", dbToLinear(-24) }, { "cr", 4 } } };
}

PeerStage x42Fil4()
{
    return { "/usr/lib/lv2/fil4.lv2",
             "http://gareus.org/oss/lv2/fil4#stereo",
             { { "HighPass", 1 }, { "HPfreq", 60 }, { "LowPass", 1 }, { "LPfreq", 9000 }, { "LSsec", 1 },
               { "LSgain", 4 }, { "sec1", 1 }, { "gain1", -3 }, { "sec2", 1 }, { "gain2", 5 }, { "sec3", 0 },
               { "sec4", 0 }, { "HSsec", 1 }, { "HSgain", 6 } } };
}

PeerStage x42Dpl()
{
    return { "/usr/lib/lv2/dpl.lv2",
             "http://gareus.org/oss/lv2/dpl#stereo",
             { { "gain", 12 }, { "threshold", 0 }, { "truepeak", 1 } } };
}

void eqSettings(vaz::StripSettings& s)
{
    s.eq.hpfHz = 60;
    s.eq.lpfHz = 9000;
    s.eq.lfGainDb = 4;
    s.eq.lmfGainDb = -3;
    s.eq.hmfGainDb = 5;
    s.eq.hfGainDb = 6;
}

void compSettings(vaz::StripSettings& s, bool feedback)
{
    s.comp.on = true;
    s.comp.feedForward = ! feedback;
    s.comp.threshDb = -24;
    s.comp.ratio = 4;
    s.comp.makeup = true;
}

struct Scenario
{
    vaz::StripSettings strip;
    std::vector<PeerStage> peers;
};

Scenario scenario(const std::string& name)
{
    Scenario c;
    auto& s = c.strip;
    if (name == "eq")
    {
        eqSettings(s);
        s.guard = false;
        c.peers = { x42Fil4() };
    }
    else if (name == "gate")
    {
        s.gate.on = true;
        s.gate.threshDb = -45;
        s.guard = false;
        c.peers = { lspGate() };
    }
    else if (name == "comp_fb" || name == "comp_ff")
    {
        compSettings(s, name == "comp_fb");
        s.guard = false;
        c.peers = { lspCompressor(name == "comp_fb") };
    }
    else if (name == "limiter")
    {
        s.inputDb = 12;
        s.guard = true;
        c.peers = { x42Dpl() };
    }
    else if (name == "all")
    {
        eqSettings(s);
        s.gate.on = true;
        s.gate.threshDb = -45;
        s.transient.attack = 0.5;
        s.transient.sustain = -0.3;
        compSettings(s, true);
        s.console = true;
        s.driveDb = 24;
        s.levelMatch = true;
        s.inputDb = 12;
        s.guard = true;
        c.peers = { lspGate(), lspCompressor(true), x42Fil4(), x42Dpl() };
    }
    return c;
}

// The loop, deinterleaved once.
struct Drums
{
    std::vector<float> left, right;
    Drums()
    {
        const auto loop = render::drumAndBassLoop(static_cast<int>(kRate));
        for (size_t i = 0; i + 1 < loop.size(); i += 2)
        {
            left.push_back(loop[i]);
            right.push_back(loop[i + 1]);
        }
    }
    size_t size() const { return left.size(); }
};

const Drums& drums()
{
    static const Drums d;
    return d;
}

// The strip as the plug-in runs it: float blocks in, doubles through the strip.
class StripSide
{
public:
    StripSide(const vaz::StripSettings& s, int block) : settings(s), dl(static_cast<size_t>(block)), dr(dl)
    {
        strip.prepare(kRate, block);
        strip.set(settings);
    }

    void process(float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            dl[static_cast<size_t>(i)] = left[i];
            dr[static_cast<size_t>(i)] = right[i];
        }
        strip.set(settings);
        strip.process(dl.data(), dr.data(), n);
        for (int i = 0; i < n; ++i)
        {
            left[i] = static_cast<float>(dl[static_cast<size_t>(i)]);
            right[i] = static_cast<float>(dr[static_cast<size_t>(i)]);
        }
    }

private:
    vaz::StripSettings settings;
    vaz::Strip strip;
    std::vector<double> dl, dr;
};

// The peers in a chain, block by block.
class PeerSide
{
public:
    // False, with the reason, when a peer does not load.
    bool load(const std::vector<PeerStage>& stages, int block, std::string& error)
    {
        for (const auto& stage : stages)
        {
            auto plugin = probe::Lv2Plugin::load(stage.bundle, stage.uri, kRate, static_cast<std::uint32_t>(block), error);
            if (plugin == nullptr)
                return false;
            for (const auto& [symbol, value] : stage.controls)
                if (! plugin->setControl(symbol, value))
                {
                    error = stage.uri + " has no control port " + symbol;
                    return false;
                }
            if (plugin->audioInputs() != 2 || plugin->audioOutputs() != 2)
            {
                error = stage.uri + " is not stereo";
                return false;
            }
            chain.push_back(std::move(plugin));
        }
        scratchL.assign(static_cast<size_t>(block), 0.0f);
        scratchR = scratchL;
        return true;
    }

    void process(float* left, float* right, int n)
    {
        const auto count = static_cast<std::uint32_t>(n);
        for (auto& plugin : chain)
        {
            const float* in[] = { left, right };
            float* out[] = { scratchL.data(), scratchR.data() };
            plugin->process(in, out, count);
            std::copy(scratchL.begin(), scratchL.begin() + n, left);
            std::copy(scratchR.begin(), scratchR.begin() + n, right);
        }
    }

private:
    std::vector<std::unique_ptr<probe::Lv2Plugin>> chain;
    std::vector<float> scratchL, scratchR;
};

// Runs kSlice samples of the loop from `position` through `process` in blocks,
// and returns the thread's CPU seconds. The slice is laid out before the
// clock starts and timed as a whole: reading the thread's CPU clock is a
// system call (about a quarter of a microsecond here), which timed around
// every block of 32 would add 1500 of them to each second of audio, on both
// sides alike.
double timeSlice(const std::function<void(float*, float*, int)>& process, int block, size_t& position,
                 std::vector<float>& left, std::vector<float>& right)
{
    const auto& d = drums();
    for (size_t i = 0; i < static_cast<size_t>(kSlice); ++i)
    {
        left[i] = d.left[(position + i) % d.size()];
        right[i] = d.right[(position + i) % d.size()];
    }
    position = (position + static_cast<size_t>(kSlice)) % d.size();
    const double start = threadSeconds();
    for (int done = 0; done < kSlice; done += block)
        process(left.data() + done, right.data() + done, std::min(block, kSlice - done));
    const double spent = threadSeconds() - start;
    benchmark::DoNotOptimize(left.data());
    return spent;
}

void runSideBySide(benchmark::State& state, const std::string& name)
{
    const int block = static_cast<int>(state.range(0));
    const Scenario c = scenario(name);
    StripSide strip(c.strip, block);
    PeerSide peer;
    std::string error;
    const bool withPeer = ! c.peers.empty();
    if (withPeer && ! peer.load(c.peers, block, error))
    {
        state.SkipWithError(("peer not available: " + error).c_str());
        return;
    }

    std::vector<float> left(static_cast<size_t>(kSlice)), right(left);
    size_t stripAt = 0, peerAt = 0;
    auto runStrip = [&](float* l, float* r, int n) { strip.process(l, r, n); };
    auto runPeer = [&](float* l, float* r, int n) { peer.process(l, r, n); };
    // A second of warm-up on each side: envelopes settled, caches and branch
    // predictors warm.
    for (int i = 0; i < static_cast<int>(kRate) / kSlice; ++i)
    {
        timeSlice(runStrip, block, stripAt, left, right);
        if (withPeer)
            timeSlice(runPeer, block, peerAt, left, right);
    }

    double stripSeconds = 0, peerSeconds = 0;
    for (auto _ : state)
    {
        stripSeconds += timeSlice(runStrip, block, stripAt, left, right);
        if (withPeer)
            peerSeconds += timeSlice(runPeer, block, peerAt, left, right);
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kSlice / kRate;
    state.counters["strip_us_per_s"] = 1e6 * stripSeconds / audioSeconds;
    state.counters["strip_realtime_x"] = audioSeconds / stripSeconds;
    if (withPeer)
    {
        state.counters["peer_us_per_s"] = 1e6 * peerSeconds / audioSeconds;
        state.counters["peer_over_strip"] = peerSeconds / stripSeconds;
    }
}

void registerAll()
{
    for (const char* name : { "eq", "gate", "comp_fb", "comp_ff", "limiter", "all", "defaults" })
        benchmark::RegisterBenchmark((std::string("Peer/") + name).c_str(),
                                     [name](benchmark::State& state) { runSideBySide(state, name); })
            ->Arg(32)
            ->Arg(64)
            ->Arg(512)
            ->Arg(2048)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
