#pragma once

#include "Palette.h"
#include "vaz/Listen.h"

#include <juce_graphics/juce_graphics.h>

// Where the large strip puts its knobs and switches, in editor coordinates (the
// strip sits 44 px below the editor's top). The strip is built from these rows,
// and its tests check the built controls against them.

namespace strip {

// Every knob: centre and radius in editor coordinates; big knobs have a scale.
struct KnobSpec
{
    const char* id;
    const char* caption;
    juce::Colour colour;
    int x, y, r;
    bool big;
};

inline const KnobSpec kKnobs[] = {
    { "drive", "DRIVE", ui::cons, 200, 61, 10, false },
    { "gate_thresh", "THRESHOLD", ui::gate, 56, 156, 20, true },
    { "gate_range", "RANGE", ui::gate, 128, 156, 20, true },
    { "gate_release", "RELEASE", ui::gate, 200, 156, 20, true },
    { "gate_hyst", "HYST", ui::gate, 254, 150, 10, false },
    { "comp_ratio", "RATIO", ui::dyn, 56, 274, 20, true },
    { "comp_thresh", "THRESHOLD", ui::dyn, 128, 274, 20, true },
    { "comp_release", "RELEASE", ui::dyn, 200, 274, 20, true },
    { "comp_hpsc", "HPSC", ui::dyn, 38, 332, 9, false },
    { "comp_link", "LINK", ui::dyn, 82, 332, 9, false },
    { "comp_mix", "MIX", ui::dyn, 126, 332, 9, false },
    { "tr_attack", "ATTACK", ui::dyn, 204, 440, 17, false },
    { "tr_sustain", "SUSTAIN", ui::dyn, 250, 440, 17, false },
    { "input", "INPUT", ui::text, 356, 658, 20, true },
    { "output", "OUTPUT", ui::text, 478, 658, 20, true },
    { "hpf", "HPF", ui::eq2, 356, 94, 20, true },
    { "lpf", "LPF", ui::eq2, 476, 94, 20, true },
    { "hf_gain", "GAIN", ui::eq1, 336, 200, 20, true },
    { "hf_freq", "FREQ", ui::eq1, 417, 200, 20, true },
    { "hmf_gain", "GAIN", ui::eq2, 336, 306, 20, true },
    { "hmf_freq", "FREQ", ui::eq2, 417, 306, 20, true },
    { "hmf_q", "Q", ui::eq2, 498, 306, 20, true },
    { "lmf_gain", "GAIN", ui::eq3, 336, 448, 20, true },
    { "lmf_freq", "FREQ", ui::eq3, 417, 448, 20, true },
    { "lmf_q", "Q", ui::eq3, 498, 448, 20, true },
    { "lf_gain", "GAIN", ui::eq4, 336, 554, 20, true },
    { "lf_freq", "FREQ", ui::eq4, 417, 554, 20, true },
};

// Every on/off switch: top-left corner in editor coordinates and width.
struct SwitchSpec
{
    const char* id;
    const char* text;
    juce::Colour colour;
    int x, y, w;
};

inline const SwitchSpec kSwitches[] = {
    { "console", "ON", ui::cons, 98, 52, 40 },
    { "mono", "MONO", ui::text, 222, 52, 46 },
    { "gate_key", "KEY", ui::gate, 116, 92, 40 },
    { "gate_on", "ON", ui::gate, 162, 92, 40 },
    { "gate_fast", "FAST", ui::gate, 208, 92, 48 },
    { "comp_key", "KEY", ui::dyn, 226, 222, 44 },
    { "comp_on", "ON", ui::dyn, 18, 364, 30 },
    { "comp_slow", "SLOW", ui::dyn, 52, 364, 36 },
    { "comp_auto", "AUTO", ui::dyn, 92, 364, 36 },
    { "comp_channel", "CHANNEL", ui::dyn, 132, 364, 46 },
    { "sc_int", "SC INT", ui::dyn, 182, 364, 40 },
    { "comp_makeup", "MAKEUP", ui::dyn, 226, 364, 44 },
    { "polarity", "Ø", ui::text, 404, 644, 26 },
    { "hf_bell", "BELL", ui::eq1, 476, 191, 44 },
    { "hmf_mul3", "x3", ui::eq2, 342, 264, 28 },
    { "eq_on", "EQ ON", ui::eq2, 432, 369, 50 },
    { "dyn_before_eq", "C>EQ", ui::eq2, 488, 369, 50 },
    { "lmf_div3", "/3", ui::eq3, 342, 406, 28 },
    { "lf_bell", "BELL", ui::eq4, 476, 545, 44 },
};

// The LISTEN switches: latching switches that are no parameters; each asks to
// hear what its section's detector hears. Lit in the LISTEN light's colour.
struct ListenSwitchSpec
{
    const char* id;
    vaz::ListenTarget target;
    int x, y, w;
};

inline const ListenSwitchSpec kListenSwitches[] = {
    { "gate_listen", vaz::ListenTarget::gateDetector, 66, 92, 44 },
    { "comp_listen", vaz::ListenTarget::compDetector, 176, 222, 44 },
};

} // namespace strip
