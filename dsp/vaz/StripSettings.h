#pragma once

// The plain-value snapshot of every parameter that drives the strip. The audio
// thread takes one per host block; the editor builds its own for the displays.
//
// Every field is fed by exactly one row of the parameter table
// (ParameterTable.h), and its default is that row's default: a default-built
// record holds what a fresh plug-in instance's snapshot holds.

namespace vaz {

// The default of the field a member pointer names, taken from its parameter row
// (defined in ParameterTable.h, which the end of this header includes).
template <typename Field, typename Owner>
Field fieldTypeOf(Field Owner::*);
template <auto field>
constexpr decltype(fieldTypeOf(field)) defaultOf();

struct EqSettings
{
    bool on = defaultOf<&EqSettings::on>();
    double hpfHz = defaultOf<&EqSettings::hpfHz>();   // 0 means off
    double lpfHz = defaultOf<&EqSettings::lpfHz>();   // 0 means off
    double lfGainDb = defaultOf<&EqSettings::lfGainDb>();
    double lfHz = defaultOf<&EqSettings::lfHz>();
    bool lfBell = defaultOf<&EqSettings::lfBell>();
    double lmfGainDb = defaultOf<&EqSettings::lmfGainDb>();
    double lmfHz = defaultOf<&EqSettings::lmfHz>();
    double lmfQ = defaultOf<&EqSettings::lmfQ>();
    bool lmfDiv3 = defaultOf<&EqSettings::lmfDiv3>();
    double hmfGainDb = defaultOf<&EqSettings::hmfGainDb>();
    double hmfHz = defaultOf<&EqSettings::hmfHz>();
    double hmfQ = defaultOf<&EqSettings::hmfQ>();
    bool hmfMul3 = defaultOf<&EqSettings::hmfMul3>();
    double hfGainDb = defaultOf<&EqSettings::hfGainDb>();
    double hfHz = defaultOf<&EqSettings::hfHz>();
    bool hfBell = defaultOf<&EqSettings::hfBell>();
};

// Field by field through the table's EQ rows, which cover every field; exact on
// purpose: any change, however small, must reach the filters.
inline bool operator==(const EqSettings& a, const EqSettings& b);
inline bool operator!=(const EqSettings& a, const EqSettings& b) { return ! (a == b); }

enum HitShape { kSharp = 0, kNatural = 1, kRound = 2 };

struct TransientSettings
{
    double attack = defaultOf<&TransientSettings::attack>();     // -1 .. 1
    double sustain = defaultOf<&TransientSettings::sustain>();   // -1 .. 1
    int shape = defaultOf<&TransientSettings::shape>();          // a HitShape
    double detectHpHz = defaultOf<&TransientSettings::detectHpHz>();
    double detectLpHz = defaultOf<&TransientSettings::detectLpHz>();
};

struct GateSettings
{
    bool on = defaultOf<&GateSettings::on>();
    double threshDb = defaultOf<&GateSettings::threshDb>();
    double rangeDb = defaultOf<&GateSettings::rangeDb>();
    double releaseMs = defaultOf<&GateSettings::releaseMs>();
    double hystDb = defaultOf<&GateSettings::hystDb>();
    bool fast = defaultOf<&GateSettings::fast>();
    bool key = defaultOf<&GateSettings::key>();   // the detector hears the key input
};

struct CompressorSettings
{
    bool on = defaultOf<&CompressorSettings::on>();
    bool feedForward = defaultOf<&CompressorSettings::feedForward>();
    bool autoRelease = defaultOf<&CompressorSettings::autoRelease>();
    bool slowAttack = defaultOf<&CompressorSettings::slowAttack>();
    bool makeup = defaultOf<&CompressorSettings::makeup>();
    double ratio = defaultOf<&CompressorSettings::ratio>();
    double threshDb = defaultOf<&CompressorSettings::threshDb>();
    double releaseMs = defaultOf<&CompressorSettings::releaseMs>();
    double mix = defaultOf<&CompressorSettings::mix>();        // 0 .. 1
    double link = defaultOf<&CompressorSettings::link>();      // 0 .. 1
    double hpscHz = defaultOf<&CompressorSettings::hpscHz>();  // 0 means off
    bool key = defaultOf<&CompressorSettings::key>();          // the detector hears the key input
};

struct StripSettings
{
    double inputDb = defaultOf<&StripSettings::inputDb>();
    double outputDb = defaultOf<&StripSettings::outputDb>();
    bool polarity = defaultOf<&StripSettings::polarity>();
    bool mono = defaultOf<&StripSettings::mono>();
    bool console = defaultOf<&StripSettings::console>();
    double driveDb = defaultOf<&StripSettings::driveDb>();
    EqSettings eq;
    GateSettings gate;
    TransientSettings transient;
    CompressorSettings comp;
    bool scInt = defaultOf<&StripSettings::scInt>();
    bool dynBeforeEq = defaultOf<&StripSettings::dynBeforeEq>();
    bool levelMatch = defaultOf<&StripSettings::levelMatch>();
    bool delta = defaultOf<&StripSettings::delta>();
    bool guard = defaultOf<&StripSettings::guard>();
    bool bypass = defaultOf<&StripSettings::bypass>();
};

} // namespace vaz

// The rows name the fields above, and the defaults above come from the rows: the
// table follows the records, and every user of the records gets it.
#include "ParameterTable.h"
