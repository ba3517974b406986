// The CLAP's state is the VST3's: the same bytes for the same settings, and a
// state saved by either format loads in the other with every parameter as saved.

#include "ClapSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace claptest;

namespace {

// Used both as the CLAP's maximum block and as the render block, so render never exceeds what
// activation allowed.
constexpr double kRate = 48000;
constexpr uint32_t kBlock = 512;

// A setting of many parameters, switches and choices among them.
const std::vector<std::pair<const char*, double>> kSaved {
    { "output", -7.5 }, { "hpf", 95 }, { "lmf_gain", 3.5 }, { "lmf_q", 2.2 }, { "comp_on", 1 }, { "comp_ratio", 10 },
    { "comp_channel", 1 }, { "tr_shape", 2 }, { "gate_on", 1 }, { "gate_range", 25 }, { "console", 1 }, { "comp_key", 1 },
};

// A load failure is only recorded, not fatal; callers check the result through Both::loaded or
// ASSERT_NE.
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::PluginDescription description;
    juce::String error;
    auto plugin = probe::loadPlugin(lv2test::kVst3Bundle, kRate, static_cast<int>(kBlock), description, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// operator[] creates each entry before the read, so the map has one entry per ID even when a read
// fails.
std::map<juce::String, double> clapValues(probe::ClapInstance& clap, const std::map<juce::String, clap_id>& ids)
{
    std::map<juce::String, double> values;
    for (const auto& [stringId, id] : ids)
        EXPECT_TRUE(clap.value(id, values[stringId])) << stringId;
    return values;
}

std::map<juce::String, double> vst3Values(juce::AudioPluginInstance& vst3)
{
    std::map<juce::String, double> values;
    juce::String error;
    EXPECT_TRUE(probe::plainValues(vst3, values, error)) << error;
    return values;
}

// Tolerance is relative with a floor: -7.5 allows 7.5e-4, 0.5 allows 1e-4. Sizes must match, and a
// key of a missing from b throws from at().
void expectSameValues(const std::map<juce::String, double>& a, const std::map<juce::String, double>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (const auto& [id, value] : a)
        EXPECT_NEAR(b.at(id), value, 1e-4 * std::max(1.0, std::abs(value))) << what << ": " << id;
}

// Only the parameters in kSaved are checked; the rest may differ.
void expectChanged(const std::map<juce::String, double>& values)
{
    for (const auto& [id, value] : kSaved)
        EXPECT_NEAR(values.at(id), value, 1e-4 * std::max(1.0, std::abs(value))) << id;
}

// A CLAP and a VST3 instance side by side, and the setting as CLAP changes.
struct Both
{
    std::unique_ptr<probe::ClapInstance> clap = loadClap(kRate, kBlock);
    std::unique_ptr<juce::AudioPluginInstance> vst3 = loadVst3();
    // clap and vst3 are declared first, so both are built when this initializer runs; ids stays
    // empty when either failed to load.
    std::map<juce::String, clap_id> ids = clap && vst3 ? clapIds(*clap, *vst3) : std::map<juce::String, clap_id>();

    bool loaded() const { return clap && vst3 && ! ids.empty(); }

    // ids.at throws for a string ID clapIds did not map, so call this only after loaded().
    std::vector<probe::ClapParamChange> savedSetting() const
    {
        std::vector<probe::ClapParamChange> changes;
        for (const auto& [id, value] : kSaved)
            changes.push_back({ 0, ids.at(id), value });
        return changes;
    }
};

} // namespace

TEST(ClapState, IsTheVst3sComponentStateByteForByte)
{
    Both both;
    ASSERT_TRUE(both.loaded());
    auto& [clap, vst3, ids] = both;
    for (const auto& [id, value] : kSaved)
        ASSERT_TRUE(lv2test::setVst3Plain(*vst3, id, value));
    const auto changes = both.savedSetting();
    clap->deactivate();
    // The setting reaches the CLAP through flush while it is deactivated, not through processing.
    clap->flush(changes);

    std::vector<char> clapState;
    ASSERT_TRUE(clap->saveState(clapState));
    juce::MemoryBlock vst3State;
    juce::String error;
    ASSERT_TRUE(probe::componentState(*vst3, vst3State, error)) << error;
    // A lower bound on size keeps two empty or trivial states from passing as equal.
    ASSERT_GT(clapState.size(), 100u);
    EXPECT_EQ(std::string(clapState.begin(), clapState.end()),
              std::string(static_cast<const char*>(vst3State.getData()), vst3State.getSize()));
}

TEST(ClapState, SavedByTheClapLoadsInTheVst3)
{
    Both both;
    ASSERT_TRUE(both.loaded());
    auto& [clap, vst3, ids] = both;
    const auto changes = both.savedSetting();
    // Delivered with audio, as a host's automation at the start of a block.
    render(*clap, lv2test::testSignal(2000, kRate, 1), kBlock,
           [&](size_t start) { return start == 0 ? changes : std::vector<probe::ClapParamChange>(); });

    std::vector<char> state;
    ASSERT_TRUE(clap->saveState(state));
    const auto before = vst3Values(*vst3);
    probe::setComponentState(*vst3, state.data(), state.size());
    const auto loaded = vst3Values(*vst3);
    // The load must change something, so a state the VST3 ignored cannot pass on values that
    // already matched.
    EXPECT_NE(loaded, before);
    expectChanged(loaded);
    expectSameValues(clapValues(*clap, ids), loaded, "the VST3 against the CLAP");
}

TEST(ClapState, SavedByTheVst3LoadsInTheClapWithOrWithoutTheTrailer)
{
    auto vst3 = loadVst3();
    ASSERT_NE(vst3, nullptr);
    for (const auto& [id, value] : kSaved)
        ASSERT_TRUE(lv2test::setVst3Plain(*vst3, id, value));
    juce::MemoryBlock vst3State;
    juce::String error;
    ASSERT_TRUE(probe::componentState(*vst3, vst3State, error)) << error;
    const auto saved = vst3Values(*vst3);
    expectChanged(saved);

    // The VST3 component's bytes, and the processor's blob alone (as a host
    // that copies the processor's state between formats passes it).
    const std::string trailer { "JUCEPrivateData" };
    const auto* bytes = static_cast<const char*>(vst3State.getData());
    std::vector<char> whole(bytes, bytes + vst3State.getSize());
    // The trailer is 15 bytes, so the state must exceed 31 bytes for the blob below to be
    // non-empty.
    ASSERT_GT(whole.size(), trailer.size() + 16);
    ASSERT_EQ(std::string(whole.end() - static_cast<long>(trailer.size()), whole.end()), trailer);
    // The blob drops the trailer and the 16 bytes before it.
    std::vector<char> blob(whole.begin(), whole.end() - static_cast<long>(trailer.size() + 16));

    for (const auto* state : { &whole, &blob })
    {
        // The key port off, as the VST3's Key bus is: Comp KEY then hears the track.
        auto clap = loadClap(kRate, kBlock, [](probe::ClapInstance& p) { ASSERT_TRUE(p.setPortActive(true, 1, false)); });
        ASSERT_NE(clap, nullptr);
        const auto ids = clapIds(*clap, *vst3);
        ASSERT_FALSE(ids.empty());
        ASSERT_TRUE(clap->loadState(*state));
        expectSameValues(saved, clapValues(*clap, ids), state == &whole ? "component state" : "blob");

        // And it sounds as the VST3 that saved it.
        auto reference = loadVst3();
        ASSERT_TRUE(probe::prepareLayout(*reference, 2, kRate, static_cast<int>(kBlock)));
        probe::setComponentState(*reference, state->data(), state->size());
        const auto input = lv2test::testSignal(12000, kRate, 9);
        // 12000 samples make 23 full blocks and one of 224, compared for exact equality with the
        // VST3 loaded from the same bytes.
        EXPECT_TRUE(sameSamples(render(*clap, input, kBlock), lv2test::render(*reference, input, static_cast<int>(kBlock))));
    }
}

TEST(ClapState, ABrokenStateIsRefusedAndChangesNothing)
{
    auto clap = loadClap(kRate, kBlock);
    ASSERT_NE(clap, nullptr);
    const auto* output = clap->parameter("Output");
    ASSERT_NE(output, nullptr);
    // before and after start unequal, so the final check compares two values actually read.
    double before = 0, after = 1;
    ASSERT_TRUE(clap->value(output->id, before));
    EXPECT_FALSE(clap->loadState({}));
    // Whether this load reports failure is not checked; only the unchanged value afterwards is
    // required.
    clap->loadState({ 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' });
    ASSERT_TRUE(clap->value(output->id, after));
    EXPECT_EQ(before, after);
}
