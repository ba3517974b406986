#include "HiddenActivity.h"

#include "Texts.h"

#include <cstring>

namespace hidden {
namespace {

using vaz::param::indexOf;

// Whether the snapshot field of row i of the parameter table holds anything but
// its default. Exact: a value nudged by any amount away from it counts.
template <std::size_t i>
bool offDefault(const vaz::StripSettings& s)
{
    static_assert(i < vaz::param::kCount, "a parameter of the table");
    constexpr auto field = std::get<i>(vaz::param::kRows).place.field;
    constexpr auto initial = vaz::defaultOf<field>();
    const auto value = std::get<i>(vaz::param::kRows).place.of(s);
    return value < initial || initial < value;
}

// Active while any of the parameters of rows i... stands off its default.
template <std::size_t... i>
bool anyOffDefault(const vaz::StripSettings& s)
{
    return (offDefault<i>(s) || ...);
}

// In the order the hint lists them. Each parameter's default is its neutral
// setting (a switch off, a gain flat, a filter OFF, MIX and LINK full, the
// FOCUS band wide open), so standing anywhere else is heard.
const Row rows[] = {
    { "gate", "puerta encendida", "gate on", anyOffDefault<indexOf("gate_on")> },
    { "gate_key", "KEY de la puerta (escucha la entrada Key)", "gate KEY (listens to the Key input)",
      anyOffDefault<indexOf("gate_key")> },
    { "lpf", "LPF puesto", "LPF on", anyOffDefault<indexOf("lpf")> },
    { "hmf", "ganancia en HMF", "HMF gain", anyOffDefault<indexOf("hmf_gain")> },
    { "lmf", "ganancia en LMF", "LMF gain", anyOffDefault<indexOf("lmf_gain")> },
    { "div3", "LMF /3", "LMF /3", anyOffDefault<indexOf("lmf_div3")> },
    { "mul3", "HMF x3", "HMF x3", anyOffDefault<indexOf("hmf_mul3")> },
    { "dyn_before_eq", "din\xc3\xa1mica antes del EQ (C>EQ)", "dynamics before EQ (C>EQ)",
      anyOffDefault<indexOf("dyn_before_eq")> },
    { "sc_int", "EQ en el sidechain (SC INT)", "EQ in the sidechain (SC INT)", anyOffDefault<indexOf("sc_int")> },
    { "mix", "MIX del compresor", "compressor MIX", anyOffDefault<indexOf("comp_mix")> },
    { "hpsc", "filtro del sidechain (HPSC)", "sidechain filter (HPSC)", anyOffDefault<indexOf("comp_hpsc")> },
    { "link", "LINK del compresor", "compressor LINK", anyOffDefault<indexOf("comp_link")> },
    { "channel", "compresor CHANNEL", "CHANNEL compressor", anyOffDefault<indexOf("comp_channel")> },
    { "comp_key", "KEY del compresor (escucha la entrada Key)", "compressor KEY (listens to the Key input)",
      anyOffDefault<indexOf("comp_key")> },
    { "focus", "FOCUS de los transitorios", "transient FOCUS",
      anyOffDefault<indexOf("tr_det_hp"), indexOf("tr_det_lp")> },
};

} // namespace

std::vector<const char*> activeKeys(const vaz::StripSettings& s)
{
    std::vector<const char*> keys;
    for (const auto& row : rows)
        if (row.active(s))
            keys.push_back(row.key);
    return keys;
}

const Row* find(const char* key)
{
    for (const auto& row : rows)
        if (std::strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

juce::String expandTip(bool expanded, const std::vector<const char*>& activeKeys)
{
    if (expanded)
        return ui::tip("Minimizar: vuelve a la vista con los mandos r\xc3\xa1pidos. Todo lo que ajustes aqu\xc3\xad "
                       "sigue sonando.",
                       "Minimize: back to the quick view. Everything set here keeps working.");

    auto es = juce::String::fromUTF8("Expandir: todos los mandos de la consola.");
    juce::String en = "Expand: every console control.";
    if (! activeKeys.empty())
    {
        es << juce::String::fromUTF8("\nSuena algo que aqu\xc3\xad no se ve:");
        en << "\nSomething not shown here is working:";
        const auto bullet = juce::String::fromUTF8("\n  \xc2\xb7 ");
        for (const auto* key : activeKeys)
            if (const auto* row = find(key))
            {
                es << bullet << juce::String::fromUTF8(row->es);
                en << bullet << juce::String::fromUTF8(row->en);
            }
    }
    return es + juce::String::charToString(ui::tipSeparator) + en;
}

} // namespace hidden
