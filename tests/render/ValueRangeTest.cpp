// Values for --set that a parameter cannot hold are refused, never brought into
// its range: one line names the parameter, the value and what it accepts.
#include "RenderHarness.h"

namespace {

using namespace rendertest;

struct Refusal
{
    const char* set;
    const char* accepted;   // the part of the message that says what the parameter takes
};

TEST(ValueRange, ValuesOutsideWhatAParameterHoldsAreRefused)
{
    const Refusal cases[] = {
        { "hpf=5000", "hpf takes OFF, 20 Hz .. 350 Hz" },
        { "hpf=15", "hpf takes OFF, 20 Hz .. 350 Hz" },          // between OFF and the lowest frequency
        { "lpf=20000", "lpf takes OFF, 12.0 kHz .. 3.00 kHz" },
        { "gate_release=2", "gate_release takes 100 ms .. 4.00 s" },
        { "comp_thresh=-100", "comp_thresh takes -50.0 dB .. 0.0 dB" },
        { "input=1e3", "input takes -24.0 dB .. +24.0 dB" },
        { "output=24.01", "output takes -24.0 dB .. +24.0 dB" },
        { "hf_freq=16050", "hf_freq takes 1.50 kHz .. 16.0 kHz" },
        { "comp_ratio=250", "comp_ratio takes 1.0:1 .. \xe2\x88\x9e:1" },
        { "input=inf", "input takes -24.0 dB .. +24.0 dB" },
        { "tr_shape=3", "tr_shape: it takes 0, 1 or 2, or Sharp / Natural / Round" },
        { "tr_shape=1.5", "tr_shape: it takes 0, 1 or 2, or Sharp / Natural / Round" },
        { "comp_on=0.5", "comp_on: it takes 0 or 1, or Off / On" },
        { "comp_on=2", "comp_on: it takes 0 or 1, or Off / On" },
        { "comp_on=-1", "comp_on: it takes 0 or 1, or Off / On" },
        { "guard=maybe", "guard: it takes 0 or 1, or Off / On" },
    };
    for (const auto& c : cases)
    {
        const auto run = render({ "--list-params", "--set", c.set });
        EXPECT_EQ(run.exitCode, 1) << c.set << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << c.set << ": " << run.err;
        EXPECT_EQ(run.err.rfind("vovuza-render: " + std::string(c.set) + " is ", 0), 0u) << c.set << ": " << run.err;
        EXPECT_NE(run.err.find(c.accepted), std::string::npos) << c.set << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.set;
    }
}

// The ends of each range, and plain 0 for OFF, are values like any other.
TEST(ValueRange, TheEndsOfARangeAreInIt)
{
    const std::pair<const char*, const char*> cases[] = {
        { "output=-24", "-24.0 dB" }, { "input=24", "+24.0 dB" }, { "comp_thresh=0", "0.0 dB" },
        { "hpf=20", "20 Hz" }, { "hpf=350", "350 Hz" }, { "lpf=12000", "12.0 kHz" }, { "lpf=3000", "3.00 kHz" },
        { "lpf=0", "OFF" }, { "gate_release=4000", "4.00 s" }, { "comp_ratio=1", "1.0:1" },
        { "tr_shape=2", "Round" }, { "comp_on=1", "On" },
    };
    for (const auto& [set, shown] : cases)
    {
        const auto run = render({ "--list-params", "--json", "--set", set });
        ASSERT_EQ(run.exitCode, 0) << set << ": " << run.err;
        const std::string text = set;
        EXPECT_EQ(listedValue(run, text.substr(0, text.find('='))), shown) << set;
    }
}

// An automation file's values are checked the same way, and the line is named.
TEST(ValueRange, AutomationValuesOutsideTheRangeAreRefusedNamingTheLine)
{
    TempFolder folder;
    Sound in { 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(48000 * 2, 0.1f) };
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    writeText(folder / "moves.csv", "seconds,parameter_id,value\n0.5,output,-6\n0.7,comp_on,0.5\n");
    const auto run = render({ "--automate", folder / "moves.csv", folder / "in.wav", folder / "out.wav" });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "vovuza-render: " + folder / "moves.csv"
                           + " line 3: comp_on=0.5 is not a value of comp_on: it takes 0 or 1, or Off / On\n");
    EXPECT_FALSE(fs::exists(folder / "out.wav"));
}

} // namespace
