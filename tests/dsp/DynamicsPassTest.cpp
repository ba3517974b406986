// The fused gate, shaper and compressor pass against the plain order it
// stands in for: the same samples and meter gains, bit for bit.
#include "StripHarness.h"
#include "vaz/DynamicsPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kRate = 48000;
constexpr int kMaxBlock = 512;

// The three stages, prepared and started at one snapshot.
struct Stages
{
    vaz::Gate gate;
    vaz::TransientShaper shaper;
    vaz::CompressorStage compressor;

    explicit Stages(const vaz::StripSettings& s)
    {
        gate.prepare(kRate, kMaxBlock);
        shaper.prepare(kRate, kMaxBlock);
        compressor.prepare(kRate, kMaxBlock);
        set(s);
        gate.reset();
        shaper.reset();
        compressor.reset();
    }

    void set(const vaz::StripSettings& s)
    {
        gate.set(s.gate);
        shaper.set(s.transient);
        compressor.set(s.comp);
    }
};

// Bursts that decay into near silence, so that the gate opens and closes.
std::vector<double> bursts(unsigned seed, double amplitude)
{
    auto x = noise(48000, seed, amplitude);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= (i / 2400) % 3 == 2 ? 0.01 : std::exp(-static_cast<double>(i % 2400) / 600.0);
    return x;
}

TEST(DynamicsPass, FusedPassGivesThePlainOrderBitForBit)
{
    struct Case
    {
        std::string name;
        bool gateOn;
        double link, hpscHz;
        bool autoRelease;
        int block;
    };
    const Case cases[] = {
        { "gate along, linked", true, 1.0, 0, false, 512 },
        { "gate along, link 50 %, sidechain filter, AUTO", true, 0.5, 120, true, 200 },
        { "gate in short blocks", true, 0.0, 0, false, 64 },
        { "single samples", true, 0.5, 0, false, 1 },
        { "gate off", false, 1.0, 0, false, 512 },
    };
    const auto inL = bursts(31, 0.8), inR = bursts(32, 0.5);
    for (const Case& c : cases)
    {
        vaz::StripSettings s;
        s.gate.on = c.gateOn;
        s.gate.threshDb = -26;
        s.gate.rangeDb = 30;
        s.gate.hystDb = 0;
        s.transient.attack = 0.6;
        s.transient.sustain = -0.4;
        s.comp.on = true;
        s.comp.feedForward = false;
        s.comp.threshDb = -30;
        s.comp.ratio = 6;
        s.comp.link = c.link;
        s.comp.hpscHz = c.hpscHz;
        s.comp.autoRelease = c.autoRelease;
        Stages plain(s), fused(s);

        auto plainL = inL, plainR = inR, fusedL = inL, fusedR = inR;
        double deepestGate = 0, deepestComp = 0;
        for (size_t at = 0; at < inL.size(); at += static_cast<size_t>(c.block))
        {
            if (at == inL.size() / 2)
            {
                // The gate switched off half way: it fades out, not fully on.
                s.gate.on = false;
                plain.set(s);
                fused.set(s);
            }
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.block), inL.size() - at));
            ASSERT_TRUE(fused.compressor.runsFeedback(false)) << c.name;
            const auto a = vaz::runInOrder(plain.gate, plain.shaper, plain.compressor, plainL.data() + at,
                                           plainR.data() + at, nullptr, nullptr, n);
            const auto b = vaz::runFused(fused.gate, fused.shaper, fused.compressor, fusedL.data() + at,
                                         fusedR.data() + at, n);
            ASSERT_EQ(a.gateDb, b.gateDb) << c.name << ", block at " << at;
            ASSERT_EQ(a.compDb, b.compDb) << c.name << ", block at " << at;
            deepestGate = std::min(deepestGate, a.gateDb);
            deepestComp = std::min(deepestComp, a.compDb);
        }
        EXPECT_EQ(plainL, fusedL) << c.name;
        EXPECT_EQ(plainR, fusedR) << c.name;
        EXPECT_LT(deepestComp, -6.0) << c.name;   // the compressor did compress
        if (c.gateOn)
            EXPECT_LT(deepestGate, -20.0) << c.name;   // and the gate did close
        else
            EXPECT_EQ(deepestGate, 0.0) << c.name;
    }
}

// The same when the gate listens to the key, fades to it or from it: a gate on
// the key runs over the whole block before the fused pass, the plain order's way.
TEST(DynamicsPass, FusedPassWithAKeyedGateGivesThePlainOrderBitForBit)
{
    vaz::StripSettings s;
    s.gate.on = true;
    s.gate.threshDb = -26;
    s.gate.hystDb = 0;
    s.transient.attack = 0.5;
    s.comp.on = true;
    s.comp.feedForward = false;
    s.comp.threshDb = -30;
    s.comp.ratio = 6;
    const auto inL = bursts(51, 0.8), inR = bursts(52, 0.5);
    auto key = noise(inL.size(), 53, 0.6);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] *= (i / 2400) % 3 == 0 ? 1.0 : 0.001;
    Stages plain(s), fused(s);

    auto plainL = inL, plainR = inR, fusedL = inL, fusedR = inR;
    bool keyed = false;
    for (size_t at = 0; at + kMaxBlock <= inL.size(); at += kMaxBlock)
    {
        s.gate.key = (at / 9600) % 2 == 1;   // on and off every 200 ms
        keyed = keyed || s.gate.key;
        plain.set(s);
        fused.set(s);
        const vaz::KeyInput keyIn { key.data() + at, key.data() + at };
        ASSERT_TRUE(fused.compressor.runsFeedback(false));
        const auto a = vaz::runInOrder(plain.gate, plain.shaper, plain.compressor, plainL.data() + at,
                                       plainR.data() + at, nullptr, nullptr, kMaxBlock, keyIn);
        const auto b = vaz::runFused(fused.gate, fused.shaper, fused.compressor, fusedL.data() + at,
                                     fusedR.data() + at, kMaxBlock, keyIn);
        ASSERT_EQ(a.gateDb, b.gateDb) << "block at " << at;
        ASSERT_EQ(a.compDb, b.compDb) << "block at " << at;
    }
    EXPECT_TRUE(keyed);
    EXPECT_EQ(plainL, fusedL);
    EXPECT_EQ(plainR, fusedR);
}

} // namespace
