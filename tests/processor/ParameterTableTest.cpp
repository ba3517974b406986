// The parameter table against the parameters saved projects and automation rely
// on, written out here by hand: the host sees the same IDs, names, kinds, ranges
// and defaults in the same order, and every parameter reaches its own field of
// the settings snapshot and no other. Parameters are only ever appended, so a
// new one leaves this list as it is: it pins what exists.
#include "ProcessorHelpers.h"

#include <cmath>
#include <variant>

namespace {

using testing_support::param;

// Which JUCE parameter class the host sees. kindOf works this out from a live parameter.
enum class Kind { number, toggle, choice };

using Ref = std::variant<bool*, int*, double*>;
using FieldAt = Ref (*)(vaz::StripSettings&);
// A captureless lambda, so it converts to a FieldAt function pointer. It returns the address of
// one member of the snapshot it is given, and that member must be a bool, int or double to fit
// Ref.
#define FIELD(path) [](vaz::StripSettings& s) -> Ref { return &s.path; }

// Today's parameters in host order: ID, name, kind, the plain values at both
// ends of the travel and the default; then the snapshot field the parameter
// lands in, a plain value away from its default and the field value that
// stands for it.
struct Today
{
    const char* id;
    const char* name;
    Kind kind;
    float bottom, top, defaultValue;
    // Applied to a snapshot, it gives a pointer into that snapshot, so one row can name a field of
    // any of the three types.
    FieldAt field;
    float movedTo;
    // The field value that movedTo should become. Percent parameters land as fractions, so
    // tr_attack at -40 reads -0.4 and comp_mix at 60 reads 0.6.
    double expected;
};

// Rows must stay in host order. Both tests below index kFacts and the host's parameter list by row
// number.
const Today kToday[] = {
    { "input", "Input", Kind::number, -24, 24, 0, FIELD(inputDb), -6.5f, -6.5 },
    { "output", "Output", Kind::number, -24, 24, 0, FIELD(outputDb), 3.25f, 3.25 },
    { "polarity", "Polarity", Kind::toggle, 0, 1, 0, FIELD(polarity), 1, 1 },
    { "mono", "Mono", Kind::toggle, 0, 1, 0, FIELD(mono), 1, 1 },
    { "console", "Console", Kind::toggle, 0, 1, 0, FIELD(console), 1, 1 },
    { "drive", "Drive", Kind::number, 0, 36, 12, FIELD(driveDb), 30, 30 },
    { "hpf", "HPF", Kind::number, 0, 350, 0, FIELD(eq.hpfHz), 120, 120 },
    { "lpf", "LPF", Kind::number, 0, 3000, 0, FIELD(eq.lpfHz), 8000, 8000 },
    { "lf_gain", "LF Gain", Kind::number, -17, 17, 0, FIELD(eq.lfGainDb), 4, 4 },
    { "lf_freq", "LF Freq", Kind::number, 30, 450, 100, FIELD(eq.lfHz), 200, 200 },
    { "lf_bell", "LF Bell", Kind::toggle, 0, 1, 0, FIELD(eq.lfBell), 1, 1 },
    { "lmf_gain", "LMF Gain", Kind::number, -17, 17, 0, FIELD(eq.lmfGainDb), -5, -5 },
    { "lmf_freq", "LMF Freq", Kind::number, 200, 2500, 1000, FIELD(eq.lmfHz), 400, 400 },
    { "lmf_q", "LMF Q", Kind::number, 0.5f, 3, 1.5f, FIELD(eq.lmfQ), 2.5f, 2.5 },
    { "lmf_div3", "LMF /3", Kind::toggle, 0, 1, 0, FIELD(eq.lmfDiv3), 1, 1 },
    { "hmf_gain", "HMF Gain", Kind::number, -17, 17, 0, FIELD(eq.hmfGainDb), 6, 6 },
    { "hmf_freq", "HMF Freq", Kind::number, 600, 7000, 3000, FIELD(eq.hmfHz), 5000, 5000 },
    { "hmf_q", "HMF Q", Kind::number, 0.5f, 3, 1.5f, FIELD(eq.hmfQ), 0.75f, 0.75 },
    { "hmf_mul3", "HMF x3", Kind::toggle, 0, 1, 0, FIELD(eq.hmfMul3), 1, 1 },
    { "hf_gain", "HF Gain", Kind::number, -17, 17, 0, FIELD(eq.hfGainDb), -3, -3 },
    { "hf_freq", "HF Freq", Kind::number, 1500, 16000, 8000, FIELD(eq.hfHz), 12000, 12000 },
    { "hf_bell", "HF Bell", Kind::toggle, 0, 1, 0, FIELD(eq.hfBell), 1, 1 },
    { "eq_on", "EQ On", Kind::toggle, 0, 1, 1, FIELD(eq.on), 0, 0 },
    { "dyn_before_eq", "Dynamics Before EQ", Kind::toggle, 0, 1, 0, FIELD(dynBeforeEq), 1, 1 },
    { "sc_int", "SC Int", Kind::toggle, 0, 1, 0, FIELD(scInt), 1, 1 },
    { "gate_on", "Gate On", Kind::toggle, 0, 1, 0, FIELD(gate.on), 1, 1 },
    { "gate_thresh", "Gate Threshold", Kind::number, -60, 0, -40, FIELD(gate.threshDb), -25, -25 },
    { "gate_range", "Gate Range", Kind::number, 0, 60, 40, FIELD(gate.rangeDb), 20, 20 },
    { "gate_release", "Gate Release", Kind::number, 100, 4000, 100, FIELD(gate.releaseMs), 900, 900 },
    { "gate_hyst", "Gate Hysteresis", Kind::number, 0, 12, 3, FIELD(gate.hystDb), 6, 6 },
    { "gate_fast", "Gate Fast", Kind::toggle, 0, 1, 0, FIELD(gate.fast), 1, 1 },
    { "tr_attack", "Attack", Kind::number, -100, 100, 0, FIELD(transient.attack), -40, -0.4 },
    { "tr_sustain", "Sustain", Kind::number, -100, 100, 0, FIELD(transient.sustain), 70, 0.7 },
    { "tr_shape", "Hit Shape", Kind::choice, 0, 2, 1, FIELD(transient.shape), 2, 2 },
    { "tr_det_hp", "Detect HP", Kind::number, 20, 20000, 20, FIELD(transient.detectHpHz), 150, 150 },
    { "tr_det_lp", "Detect LP", Kind::number, 20, 20000, 20000, FIELD(transient.detectLpHz), 3000, 3000 },
    { "comp_on", "Comp On", Kind::toggle, 0, 1, 0, FIELD(comp.on), 1, 1 },
    { "comp_channel", "Comp Channel", Kind::toggle, 0, 1, 0, FIELD(comp.feedForward), 1, 1 },
    { "comp_ratio", "Comp Ratio", Kind::number, 1, 100, 4, FIELD(comp.ratio), 8, 8 },
    { "comp_thresh", "Comp Threshold", Kind::number, -50, 0, 0, FIELD(comp.threshDb), -18, -18 },
    { "comp_release", "Comp Release", Kind::number, 100, 4000, 100, FIELD(comp.releaseMs), 2000, 2000 },
    { "comp_auto", "Comp Auto Release", Kind::toggle, 0, 1, 0, FIELD(comp.autoRelease), 1, 1 },
    { "comp_slow", "Comp Slow Attack", Kind::toggle, 0, 1, 0, FIELD(comp.slowAttack), 1, 1 },
    { "comp_mix", "Comp Mix", Kind::number, 0, 100, 100, FIELD(comp.mix), 60, 0.6 },
    { "comp_link", "Comp Link", Kind::number, 0, 100, 100, FIELD(comp.link), 25, 0.25 },
    { "comp_hpsc", "Comp SC HPF", Kind::number, 0, 250, 0, FIELD(comp.hpscHz), 90, 90 },
    { "comp_makeup", "Comp Auto Makeup", Kind::toggle, 0, 1, 0, FIELD(comp.makeup), 1, 1 },
    { "bypass", "Bypass", Kind::toggle, 0, 1, 0, FIELD(bypass), 1, 1 },
    { "level_match", "Level Match", Kind::toggle, 0, 1, 0, FIELD(levelMatch), 1, 1 },
    { "delta", "Delta", Kind::toggle, 0, 1, 0, FIELD(delta), 1, 1 },
    { "guard", "Safety", Kind::toggle, 0, 1, 1, FIELD(guard), 0, 0 },
    { "gate_key", "Gate Key", Kind::toggle, 0, 1, 0, FIELD(gate.key), 1, 1 },
    { "comp_key", "Comp Key", Kind::toggle, 0, 1, 0, FIELD(comp.key), 1, 1 },
};

#undef FIELD

Kind kindOf(juce::AudioProcessorParameter* p)
{
    // Bool and Choice are checked first. Anything else must be a Float parameter, and an
    // unexpected type records a failure but is still returned as number.
    if (dynamic_cast<juce::AudioParameterBool*>(p) != nullptr)
        return Kind::toggle;
    if (dynamic_cast<juce::AudioParameterChoice*>(p) != nullptr)
        return Kind::choice;
    EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
    return Kind::number;
}

// Tolerance grows with size: 1e-4 at zero and about 1.6 at 16000. This absorbs float rounding
// through the normalised range.
double near(double x) { return 1e-4 * (1 + std::abs(x)); }

TEST(ParameterTable, HostsSeeTodaysParametersInTodaysOrder)
{
    VovuzaAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), static_cast<int>(vaz::param::kCount));
    // kCount may be larger than the table, because appended parameters are allowed. Fewer
    // parameters means one was removed.
    ASSERT_GE(vaz::param::kCount, std::size(kToday)) << "a parameter was removed";
    for (int i = 0; i < static_cast<int>(std::size(kToday)); ++i)
    {
        const auto& row = kToday[i];
        const auto& facts = vaz::param::kFacts[static_cast<size_t>(i)];
        EXPECT_EQ(facts.id, row.id) << i;
        // indexOf must give each ID back at its own position, so name lookup and table order
        // agree.
        EXPECT_EQ(vaz::param::indexOf(row.id), static_cast<size_t>(i)) << row.id;

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr) << row.id;
        EXPECT_EQ(ranged->getParameterID(), row.id) << i;
        // Allowing 100 characters means the full name is compared, not a shortened one.
        EXPECT_EQ(ranged->getName(100), row.name) << row.id;
        EXPECT_EQ(kindOf(ranged), row.kind) << row.id;
        // The ends of the travel are read back through the parameter's own range, so a changed
        // range or skew at either end shows up here.
        EXPECT_NEAR(ranged->convertFrom0to1(0), row.bottom, near(row.bottom)) << row.id;
        EXPECT_NEAR(ranged->convertFrom0to1(1), row.top, near(row.top)) << row.id;
        EXPECT_NEAR(ranged->convertFrom0to1(ranged->getDefaultValue()), row.defaultValue, near(row.defaultValue))
            << row.id;
    }
    // An unknown ID maps to kCount, one past the last valid index.
    EXPECT_EQ(vaz::param::indexOf("no_such_parameter"), vaz::param::kCount);
}

// The snapshot is a by-value copy, so the pointer from row.field refers to this local copy and is
// read before the function returns.
double read(const Today& row, vaz::StripSettings s)
{
    return std::visit([](auto* field) { return static_cast<double>(*field); }, row.field(s));
}

TEST(ParameterTable, EveryParameterReachesItsOwnSnapshotFieldAndNoOther)
{
    ASSERT_GE(vaz::param::kCount, std::size(kToday));
    VovuzaAudioProcessor p;
    const auto before = p.settings();
    for (size_t i = 0; i < std::size(kToday); ++i)
    {
        const auto& moved = kToday[i];
        ASSERT_EQ(vaz::param::kFacts[i].id, moved.id);
        auto& parameter = param(p, moved.id);
        // setValueNotifyingHost takes a normalised value, so the plain movedTo value is converted
        // through the parameter's range first.
        parameter.setValueNotifyingHost(parameter.convertTo0to1(moved.movedTo));
        const auto after = p.settings();
        for (const auto& other : kToday)
        {
            if (&other == &moved)
            {
                // The moved field must change and must hold expected. Every other row's field is
                // compared against the untouched snapshot taken before the loop.
                EXPECT_NE(read(other, after), read(other, before)) << moved.id << " does not reach its field";
                EXPECT_NEAR(read(other, after), moved.expected, 1e-4 * (1 + std::abs(moved.expected))) << moved.id;
            }
            else
                EXPECT_EQ(read(other, after), read(other, before)) << moved.id << " moves " << other.id;
        }
        // Resetting to the default before the next row is needed. Otherwise an earlier row's move
        // would show up as a change to an unrelated field.
        parameter.setValueNotifyingHost(parameter.getDefaultValue());
    }
}

// A fresh instance holds each default as it comes back from its normalised
// form, which a logarithmic range can move by a unit in the last place.
TEST(ParameterTable, ADefaultRecordHoldsAFreshInstancesSnapshot)
{
    VovuzaAudioProcessor p;
    const auto fresh = p.settings();
    // A default-constructed snapshot, which is compared with what a fresh processor reports.
    const vaz::StripSettings record;
    for (const auto& row : kToday)
        EXPECT_NEAR(read(row, record), read(row, fresh), 1e-6 * std::abs(read(row, record))) << row.id;
}

TEST(ParameterTable, EqSettingsDifferWhenAnyOfTheirFieldsDoes)
{
    const vaz::StripSettings base;
    int eqFields = 0;
    for (const auto& row : kToday)
    {
        auto s = base;
        const auto field = row.field(s);
        const auto* address = std::visit([](auto* f) { return reinterpret_cast<const char*>(f); }, field);
        const auto* eq = reinterpret_cast<const char*>(&s.eq);
        // Only rows whose field address falls inside s.eq are counted and changed, which picks out
        // the EQ group without listing it by hand.
        if (address < eq || address >= eq + sizeof(s.eq))
            continue;
        ++eqFields;
        // The smallest change there is.
        std::visit([](auto* f) {
            using T = std::remove_pointer_t<decltype(f)>;
            // A bool is flipped, a double moves up by one unit in the last place for the values
            // here, and an int goes up by 1. This is the smallest change each type allows.
            if constexpr (std::is_same_v<T, bool>)
                *f = ! *f;
            else if constexpr (std::is_same_v<T, double>)
                *f = std::nextafter(*f, 1e9);
            else
                *f += 1;
        }, field);
        // Both == and != are checked, so neither operator can skip a field the other compares. The
        // copy check shows that equality still holds between identical values.
        EXPECT_FALSE(s.eq == base.eq) << row.id;
        EXPECT_TRUE(s.eq != base.eq) << row.id;
        auto copy = s.eq;
        EXPECT_TRUE(copy == s.eq) << row.id;
    }
    // 17 is the number of rows from hpf through eq_on, so every EQ field in the table gets its own
    // change.
    EXPECT_EQ(eqFields, 17);
}

} // namespace
