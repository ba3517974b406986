#pragma once

// The strip's automatable parameters, one row each: the permanent string ID, the
// name hosts show, the range, the default, how the value is written as text, and
// the field of the settings snapshot it lands in. The processor's parameter
// layout and texts, the snapshot's defaults, the snapshot itself and the EQ
// settings' comparison are all built from these rows, so a parameter is added by
// appending one row (and using it in the signal path and the editor). Hosts list
// the parameters in row order and saved states name them by ID: neither changes
// for an existing row.

#include "StripSettings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vaz::param {

// ---- data model --------------------------------------------------------------

// How a plain value spreads over the control's travel.
enum class Mapping
{
    linear,        // lo .. hi
    logarithmic,   // lo .. hi, equal ratios for equal travel
    offThenLog,    // the bottom 5 % is OFF (plain 0); then lo to hi logarithmically (hi may lie below lo)
    toggle,        // off / on: plain 0 / 1
    choice,        // plain 0 .. hi in steps of 1, each with a name
};

// How a plain value is written as text (and read back).
enum class Text
{
    db,              // "+3.0 dB", "0.0 dB", "-12.5 dB"
    q,               // "1.50"
    hz,              // "100 Hz", "3.00 kHz", "16.0 kHz"
    offHz,           // "OFF" at 0, otherwise as hz
    ms,              // "100 ms", "2.50 s"
    signedPercent,   // "+25 %", "0 %", "-100 %"
    percent,         // "100 %"
    ratio,           // "4.0:1", "25:1", "∞:1"
    onOff,           // "On", "Off"
    choice,          // the choice's name
};

// The plain facts of one parameter. The snapshot field it lands in takes the
// plain value by the field's type: a bool field is on above 0.5, an int field
// takes the value truncated toward zero and limited to 0 .. hi, a double field
// takes it times toSnapshot.
struct Facts
{
    std::string_view id;
    std::string_view name;
    Mapping mapping;
    float lo, hi;
    float defaultValue;                          // plain
    Text text;
    double toSnapshot = 1;
    const std::string_view* choices = nullptr;   // hi + 1 names, for Mapping::choice
    bool keptOnPresetLoad = false;               // a preset loading (or Init) leaves it as it is
};

// Where a row lands: a field of the snapshot, or a field of one of its groups.
template <typename Field>
struct Top
{
    Field StripSettings::*field;
    constexpr Field& of(StripSettings& s) const { return s.*field; }
    constexpr const Field& of(const StripSettings& s) const { return s.*field; }
};

template <typename Group, typename Field>
struct In
{
    Group StripSettings::*group;
    Field Group::*field;
    constexpr Field& of(StripSettings& s) const { return s.*group.*field; }
    constexpr const Field& of(const StripSettings& s) const { return s.*group.*field; }
};

template <typename Place>
struct Row
{
    Facts facts;
    Place place;
};

// ---- row builders --------------------------------------------------------------

struct Range
{
    Mapping mapping;
    float lo, hi;
};

constexpr Range linear(float lo, float hi) { return { Mapping::linear, lo, hi }; }
constexpr Range logarithmic(float lo, float hi) { return { Mapping::logarithmic, lo, hi }; }
constexpr Range offThenLog(float a, float b) { return { Mapping::offThenLog, a, b }; }

template <typename Field>
constexpr Top<Field> at(Field StripSettings::*field) { return { field }; }

template <typename Group, typename Field>
constexpr In<Group, Field> at(Group StripSettings::*group, Field Group::*field) { return { group, field }; }

// A continuous parameter.
template <typename Place>
constexpr Row<Place> row(std::string_view id, std::string_view name, Range range, float defaultValue, Text text,
                         Place place, double toSnapshot = 1)
{
    return { { id, name, range.mapping, range.lo, range.hi, defaultValue, text, toSnapshot, nullptr }, place };
}

// An off / on switch.
template <typename Place>
constexpr Row<Place> toggle(std::string_view id, std::string_view name, bool on, Place place)
{
    return { { id, name, Mapping::toggle, 0, 1, on ? 1.0f : 0.0f, Text::onOff, 1, nullptr }, place };
}

// An off / on switch that belongs to the session rather than to the sound: a
// preset loading, and Init, leave it as the user set it.
template <typename Place>
constexpr Row<Place> sessionToggle(std::string_view id, std::string_view name, bool on, Place place)
{
    auto entry = toggle(id, name, on, place);
    entry.facts.keptOnPresetLoad = true;
    return entry;
}

// A choice among named items.
template <typename Place, std::size_t n>
constexpr Row<Place> choice(std::string_view id, std::string_view name, const std::string_view (&names)[n],
                            int defaultIndex, Place place)
{
    return { { id, name, Mapping::choice, 0, float(n - 1), float(defaultIndex), Text::choice, 1, names }, place };
}

inline constexpr double kPercent = 0.01;   // a percentage lands as a fraction

inline constexpr std::string_view kHitShapeNames[] = { "Sharp", "Natural", "Round" };

// ---- the table -------------------------------------------------------------------

inline constexpr auto kRows = std::make_tuple(
    row("input", "Input", linear(-24, 24), 0, Text::db, at(&StripSettings::inputDb)),
    row("output", "Output", linear(-24, 24), 0, Text::db, at(&StripSettings::outputDb)),
    toggle("polarity", "Polarity", false, at(&StripSettings::polarity)),
    toggle("mono", "Mono", false, at(&StripSettings::mono)),
    toggle("console", "Console", false, at(&StripSettings::console)),
    row("drive", "Drive", linear(0, 36), 12, Text::db, at(&StripSettings::driveDb)),
    row("hpf", "HPF", offThenLog(20, 350), 0, Text::offHz, at(&StripSettings::eq, &EqSettings::hpfHz)),
    row("lpf", "LPF", offThenLog(12000, 3000), 0, Text::offHz, at(&StripSettings::eq, &EqSettings::lpfHz)),
    row("lf_gain", "LF Gain", linear(-17, 17), 0, Text::db, at(&StripSettings::eq, &EqSettings::lfGainDb)),
    row("lf_freq", "LF Freq", logarithmic(30, 450), 100, Text::hz, at(&StripSettings::eq, &EqSettings::lfHz)),
    toggle("lf_bell", "LF Bell", false, at(&StripSettings::eq, &EqSettings::lfBell)),
    row("lmf_gain", "LMF Gain", linear(-17, 17), 0, Text::db, at(&StripSettings::eq, &EqSettings::lmfGainDb)),
    row("lmf_freq", "LMF Freq", logarithmic(200, 2500), 1000, Text::hz, at(&StripSettings::eq, &EqSettings::lmfHz)),
    row("lmf_q", "LMF Q", logarithmic(0.5f, 3), 1.5f, Text::q, at(&StripSettings::eq, &EqSettings::lmfQ)),
    toggle("lmf_div3", "LMF /3", false, at(&StripSettings::eq, &EqSettings::lmfDiv3)),
    row("hmf_gain", "HMF Gain", linear(-17, 17), 0, Text::db, at(&StripSettings::eq, &EqSettings::hmfGainDb)),
    row("hmf_freq", "HMF Freq", logarithmic(600, 7000), 3000, Text::hz, at(&StripSettings::eq, &EqSettings::hmfHz)),
    row("hmf_q", "HMF Q", logarithmic(0.5f, 3), 1.5f, Text::q, at(&StripSettings::eq, &EqSettings::hmfQ)),
    toggle("hmf_mul3", "HMF x3", false, at(&StripSettings::eq, &EqSettings::hmfMul3)),
    row("hf_gain", "HF Gain", linear(-17, 17), 0, Text::db, at(&StripSettings::eq, &EqSettings::hfGainDb)),
    row("hf_freq", "HF Freq", logarithmic(1500, 16000), 8000, Text::hz, at(&StripSettings::eq, &EqSettings::hfHz)),
    toggle("hf_bell", "HF Bell", false, at(&StripSettings::eq, &EqSettings::hfBell)),
    toggle("eq_on", "EQ On", true, at(&StripSettings::eq, &EqSettings::on)),
    toggle("dyn_before_eq", "Dynamics Before EQ", false, at(&StripSettings::dynBeforeEq)),
    toggle("sc_int", "SC Int", false, at(&StripSettings::scInt)),
    toggle("gate_on", "Gate On", false, at(&StripSettings::gate, &GateSettings::on)),
    row("gate_thresh", "Gate Threshold", linear(-60, 0), -40, Text::db,
        at(&StripSettings::gate, &GateSettings::threshDb)),
    row("gate_range", "Gate Range", linear(0, 60), 40, Text::db, at(&StripSettings::gate, &GateSettings::rangeDb)),
    row("gate_release", "Gate Release", logarithmic(100, 4000), 100, Text::ms,
        at(&StripSettings::gate, &GateSettings::releaseMs)),
    row("gate_hyst", "Gate Hysteresis", linear(0, 12), 3, Text::db, at(&StripSettings::gate, &GateSettings::hystDb)),
    toggle("gate_fast", "Gate Fast", false, at(&StripSettings::gate, &GateSettings::fast)),
    row("tr_attack", "Attack", linear(-100, 100), 0, Text::signedPercent,
        at(&StripSettings::transient, &TransientSettings::attack), kPercent),
    row("tr_sustain", "Sustain", linear(-100, 100), 0, Text::signedPercent,
        at(&StripSettings::transient, &TransientSettings::sustain), kPercent),
    choice("tr_shape", "Hit Shape", kHitShapeNames, kNatural, at(&StripSettings::transient, &TransientSettings::shape)),
    row("tr_det_hp", "Detect HP", logarithmic(20, 20000), 20, Text::hz,
        at(&StripSettings::transient, &TransientSettings::detectHpHz)),
    row("tr_det_lp", "Detect LP", logarithmic(20, 20000), 20000, Text::hz,
        at(&StripSettings::transient, &TransientSettings::detectLpHz)),
    toggle("comp_on", "Comp On", false, at(&StripSettings::comp, &CompressorSettings::on)),
    toggle("comp_channel", "Comp Channel", false, at(&StripSettings::comp, &CompressorSettings::feedForward)),
    row("comp_ratio", "Comp Ratio", logarithmic(1, 100), 4, Text::ratio,
        at(&StripSettings::comp, &CompressorSettings::ratio)),
    row("comp_thresh", "Comp Threshold", linear(-50, 0), 0, Text::db,
        at(&StripSettings::comp, &CompressorSettings::threshDb)),
    row("comp_release", "Comp Release", logarithmic(100, 4000), 100, Text::ms,
        at(&StripSettings::comp, &CompressorSettings::releaseMs)),
    toggle("comp_auto", "Comp Auto Release", false, at(&StripSettings::comp, &CompressorSettings::autoRelease)),
    toggle("comp_slow", "Comp Slow Attack", false, at(&StripSettings::comp, &CompressorSettings::slowAttack)),
    row("comp_mix", "Comp Mix", linear(0, 100), 100, Text::percent, at(&StripSettings::comp, &CompressorSettings::mix),
        kPercent),
    row("comp_link", "Comp Link", linear(0, 100), 100, Text::percent,
        at(&StripSettings::comp, &CompressorSettings::link), kPercent),
    row("comp_hpsc", "Comp SC HPF", offThenLog(20, 250), 0, Text::offHz,
        at(&StripSettings::comp, &CompressorSettings::hpscHz)),
    toggle("comp_makeup", "Comp Auto Makeup", false, at(&StripSettings::comp, &CompressorSettings::makeup)),
    sessionToggle("bypass", "Bypass", false, at(&StripSettings::bypass)),
    toggle("level_match", "Level Match", false, at(&StripSettings::levelMatch)),
    sessionToggle("delta", "Delta", false, at(&StripSettings::delta)),
    sessionToggle("guard", "Safety", true, at(&StripSettings::guard)),
    toggle("gate_key", "Gate Key", false, at(&StripSettings::gate, &GateSettings::key)),
    toggle("comp_key", "Comp Key", false, at(&StripSettings::comp, &CompressorSettings::key)));

// ---- built from the table ------------------------------------------------------

inline constexpr std::size_t kCount = std::tuple_size_v<decltype(kRows)>;

// The rows of the first release. The rows after them came later: a state or
// preset saved without them predates them, and they take their defaults.
inline constexpr std::size_t kFirstReleaseCount = 51;
static_assert(kFirstReleaseCount <= kCount);

// The plain facts of every row, in row order.
inline constexpr std::array<Facts, kCount> kFacts = std::apply(
    [](const auto&... rows) { return std::array<Facts, kCount> { rows.facts... }; }, kRows);

// A parameter's place in row order; kCount for an unknown ID.
constexpr std::size_t indexOf(std::string_view id)
{
    for (std::size_t i = 0; i < kCount; ++i)
        if (kFacts[i].id == id)
            return i;
    return kCount;
}

// The value a snapshot field of type Field holds for a plain value.
template <typename Field>
constexpr Field fromPlain(const Facts& facts, float plain)
{
    static_assert(std::is_same_v<Field, bool> || std::is_same_v<Field, int> || std::is_same_v<Field, double>);
    if constexpr (std::is_same_v<Field, bool>)
        return plain > 0.5f;
    else if constexpr (std::is_same_v<Field, int>)
        return std::clamp(static_cast<int>(plain), 0, static_cast<int>(facts.hi));
    else
        return static_cast<double>(plain) * facts.toSnapshot;
}

namespace detail {

template <typename Place>
using FieldOf = std::remove_reference_t<decltype(std::declval<Place>().of(std::declval<StripSettings&>()))>;

template <std::size_t i>
constexpr const auto& rowAt() { return std::get<i>(kRows); }

// Each row writes its own field; the switch kinds land in switch fields.
template <std::size_t i, typename PlainAt>
void land(StripSettings& s, const PlainAt& plainAt)
{
    constexpr const auto& entry = rowAt<i>();
    using Field = FieldOf<decltype(entry.place)>;
    static_assert((entry.facts.mapping == Mapping::toggle) == std::is_same_v<Field, bool>, "a switch lands in a bool");
    static_assert((entry.facts.mapping == Mapping::choice) == std::is_same_v<Field, int>, "a choice lands in an int");
    entry.place.of(s) = fromPlain<Field>(entry.facts, plainAt(i));
}

template <typename PlainAt, std::size_t... i>
[[gnu::always_inline]] inline StripSettings snapshot(const PlainAt& plainAt, std::index_sequence<i...>)
{
    StripSettings s;
    (land<i>(s, plainAt), ...);
    return s;
}

template <auto field, typename Entry>
constexpr bool landsIn(const Entry& entry)
{
    if constexpr (std::is_same_v<decltype(entry.place.field), decltype(field)>)
        return entry.place.field == field;
    else
        return false;
}

template <auto field, std::size_t... i>
constexpr std::size_t rowsLandingIn(std::index_sequence<i...>)
{
    return (std::size_t { 0 } + ... + (landsIn<field>(rowAt<i>()) ? 1 : 0));
}

template <auto field, std::size_t... i>
constexpr auto defaultIn(std::index_sequence<i...>)
{
    using Field = decltype(fieldTypeOf(field));
    Field value {};
    ((landsIn<field>(rowAt<i>()) ? void(value = fromPlain<Field>(rowAt<i>().facts, rowAt<i>().facts.defaultValue))
                                 : void()),
     ...);
    return value;
}

template <auto field>
constexpr auto defaultFor()
{
    constexpr auto rows = std::make_index_sequence<kCount> {};
    static_assert(rowsLandingIn<field>(rows) == 1, "a snapshot field is fed by exactly one parameter row");
    return defaultIn<field>(rows);
}

template <typename Group, typename Place>
constexpr bool inGroup = false;
template <typename Group, typename Field>
constexpr bool inGroup<Group, In<Group, Field>> = true;

template <typename Place>
constexpr bool atTop = false;
template <typename Field>
constexpr bool atTop<Top<Field>> = true;

template <typename Group, std::size_t... i>
constexpr std::size_t rowsInGroup(std::index_sequence<i...>)
{
    return (std::size_t { 0 } + ... + (inGroup<Group, std::decay_t<decltype(rowAt<i>().place)>> ? 1 : 0));
}

template <std::size_t... i>
constexpr std::size_t rowsAtTop(std::index_sequence<i...>)
{
    return (std::size_t { 0 } + ... + (atTop<std::decay_t<decltype(rowAt<i>().place)>> ? 1 : 0));
}

// Whether an aggregate has exactly n fields: it can be brace-initialised from n
// values of any type, and not from n + 1.
struct AnyValue
{
    template <typename T>
    operator T() const;
};
template <std::size_t>
using AnyValueAt = AnyValue;

template <typename T, std::size_t... i>
constexpr auto bracesTake(std::index_sequence<i...>, int) -> decltype(T { std::declval<AnyValueAt<i>>()... }, true)
{
    return true;
}
template <typename T, typename Sequence>
constexpr bool bracesTake(Sequence, long)
{
    return false;
}

template <typename T, std::size_t n>
constexpr bool hasFields()
{
    return bracesTake<T>(std::make_index_sequence<n> {}, 0) && ! bracesTake<T>(std::make_index_sequence<n + 1> {}, 0);
}

template <typename Group>
constexpr bool groupCovered = hasFields<Group, rowsInGroup<Group>(std::make_index_sequence<kCount> {})>();

} // namespace detail

// The snapshot of the parameters' plain values, plainAt(i) giving row i's. The
// rows unroll at compile time: each field is written once, straight from its
// row's value, with no lookup at run time (the audio thread takes one per block).
template <typename PlainAt>
[[gnu::always_inline]] inline StripSettings snapshot(const PlainAt& plainAt)
{
    return detail::snapshot(plainAt, std::make_index_sequence<kCount> {});
}

// The snapshot's groups. With the checks below, every field of the snapshot
// is some row's: none can miss its parameter, its default or the EQ comparison.
using Groups = std::tuple<EqSettings, GateSettings, TransientSettings, CompressorSettings>;

static_assert(detail::groupCovered<EqSettings>, "every EqSettings field needs its parameter row");
static_assert(detail::groupCovered<GateSettings>, "every GateSettings field needs its parameter row");
static_assert(detail::groupCovered<TransientSettings>, "every TransientSettings field needs its parameter row");
static_assert(detail::groupCovered<CompressorSettings>, "every CompressorSettings field needs its parameter row");
static_assert(detail::hasFields<StripSettings, detail::rowsAtTop(std::make_index_sequence<kCount> {})
                                                   + std::tuple_size_v<Groups>>(),
              "every StripSettings field is a group or needs its parameter row");

} // namespace vaz::param

namespace vaz {

template <auto field>
constexpr decltype(fieldTypeOf(field)) defaultOf()
{
    constexpr auto value = param::detail::defaultFor<field>();
    return value;
}

namespace param::detail {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
template <std::size_t... i>
bool sameEq(const EqSettings& a, const EqSettings& b, std::index_sequence<i...>)
{
    const auto same = [&a, &b](const auto& entry) {
        if constexpr (inGroup<EqSettings, std::decay_t<decltype(entry.place)>>)
            return a.*entry.place.field == b.*entry.place.field;
        else
            return true;
    };
    return (same(rowAt<i>()) && ...);
}
#pragma GCC diagnostic pop

} // namespace param::detail

inline bool operator==(const EqSettings& a, const EqSettings& b)
{
    return param::detail::sameEq(a, b, std::make_index_sequence<param::kCount> {});
}

} // namespace vaz
