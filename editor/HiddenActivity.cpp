#include "HiddenActivity.h"

#include "Texts.h"

#include <cstring>

namespace hidden {
namespace {

// Exact inequality: a value nudged by any amount away from its default counts.
bool differs(double a, double b) { return a < b || a > b; }

// In the order the hint lists them.
const Row rows[] = {
    { "gate", "puerta encendida", "gate on", [](const vaz::StripSettings& s) { return s.gate.on; } },
    { "gate_key", "KEY de la puerta (escucha la entrada Key)", "gate KEY (listens to the Key input)",
      [](const vaz::StripSettings& s) { return s.gate.key; } },
    { "lpf", "LPF puesto", "LPF on", [](const vaz::StripSettings& s) { return s.eq.lpfHz > 0.0; } },
    { "hmf", "ganancia en HMF", "HMF gain", [](const vaz::StripSettings& s) { return differs(s.eq.hmfGainDb, 0.0); } },
    { "lmf", "ganancia en LMF", "LMF gain", [](const vaz::StripSettings& s) { return differs(s.eq.lmfGainDb, 0.0); } },
    { "div3", "LMF /3", "LMF /3", [](const vaz::StripSettings& s) { return s.eq.lmfDiv3; } },
    { "mul3", "HMF x3", "HMF x3", [](const vaz::StripSettings& s) { return s.eq.hmfMul3; } },
    { "dyn_before_eq", "din\xc3\xa1mica antes del EQ (C>EQ)", "dynamics before EQ (C>EQ)",
      [](const vaz::StripSettings& s) { return s.dynBeforeEq; } },
    { "sc_int", "EQ en el sidechain (SC INT)", "EQ in the sidechain (SC INT)",
      [](const vaz::StripSettings& s) { return s.scInt; } },
    { "mix", "MIX del compresor", "compressor MIX", [](const vaz::StripSettings& s) { return s.comp.mix < 1.0; } },
    { "hpsc", "filtro del sidechain (HPSC)", "sidechain filter (HPSC)",
      [](const vaz::StripSettings& s) { return s.comp.hpscHz > 0.0; } },
    { "link", "LINK del compresor", "compressor LINK", [](const vaz::StripSettings& s) { return s.comp.link < 1.0; } },
    { "channel", "compresor CHANNEL", "CHANNEL compressor",
      [](const vaz::StripSettings& s) { return s.comp.feedForward; } },
    { "comp_key", "KEY del compresor (escucha la entrada Key)", "compressor KEY (listens to the Key input)",
      [](const vaz::StripSettings& s) { return s.comp.key; } },
    { "focus", "FOCUS de los transitorios", "transient FOCUS",
      [](const vaz::StripSettings& s) {
          return differs(s.transient.detectHpHz, 20.0) || differs(s.transient.detectLpHz, 20000.0);
      } },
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
