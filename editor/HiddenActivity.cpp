#include "HiddenActivity.h"

#include "Texts.h"

#include <array>
#include <cstring>

namespace hidden {
namespace {

const std::array<Row, 13> names { {
    { "gate", "puerta encendida", "gate on" },
    { "lpf", "LPF puesto", "LPF on" },
    { "hmf", "ganancia en HMF", "HMF gain" },
    { "lmf", "ganancia en LMF", "LMF gain" },
    { "div3", "LMF /3", "LMF /3" },
    { "mul3", "HMF x3", "HMF x3" },
    { "dyn_before_eq", "din\xc3\xa1mica antes del EQ (C>EQ)", "dynamics before EQ (C>EQ)" },
    { "sc_int", "EQ en el sidechain (SC INT)", "EQ in the sidechain (SC INT)" },
    { "mix", "MIX del compresor", "compressor MIX" },
    { "hpsc", "filtro del sidechain (HPSC)", "sidechain filter (HPSC)" },
    { "link", "LINK del compresor", "compressor LINK" },
    { "channel", "compresor CHANNEL", "CHANNEL compressor" },
    { "focus", "FOCUS de los transitorios", "transient FOCUS" },
} };

// Exact inequality: a value nudged by any amount away from its default counts.
bool differs(double a, double b) { return a < b || a > b; }

} // namespace

std::vector<const char*> activeKeys(const vaz::StripSettings& s)
{
    const bool active[] = {
        s.gate.on,
        s.eq.lpfHz > 0.0,
        differs(s.eq.hmfGainDb, 0.0),
        differs(s.eq.lmfGainDb, 0.0),
        s.eq.lmfDiv3,
        s.eq.hmfMul3,
        s.dynBeforeEq,
        s.scInt,
        s.comp.mix < 1.0,
        s.comp.hpscHz > 0.0,
        s.comp.link < 1.0,
        s.comp.feedForward,
        differs(s.transient.detectHpHz, 20.0) || differs(s.transient.detectLpHz, 20000.0),
    };
    std::vector<const char*> keys;
    for (size_t i = 0; i < names.size(); ++i)
        if (active[i])
            keys.push_back(names[i].key);
    return keys;
}

const Row* find(const char* key)
{
    for (const auto& row : names)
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
