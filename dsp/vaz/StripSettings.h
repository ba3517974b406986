#pragma once

// The plain-value snapshot of every parameter that drives the strip. The audio
// thread takes one per host block; the editor builds its own for the displays.

namespace vaz {

struct EqSettings
{
    bool on = true;
    double hpfHz = 0;   // 0 means off
    double lpfHz = 0;   // 0 means off
    double lfGainDb = 0;
    double lfHz = 100;
    bool lfBell = false;
    double lmfGainDb = 0;
    double lmfHz = 1000;
    double lmfQ = 1.5;
    bool lmfDiv3 = false;
    double hmfGainDb = 0;
    double hmfHz = 3000;
    double hmfQ = 1.5;
    bool hmfMul3 = false;
    double hfGainDb = 0;
    double hfHz = 8000;
    bool hfBell = false;
};

// Every field takes part: a field added above belongs here too. The values
// are compared exactly on purpose: any change, however small, must reach the
// filters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
inline bool operator==(const EqSettings& a, const EqSettings& b)
{
    return a.on == b.on && a.hpfHz == b.hpfHz && a.lpfHz == b.lpfHz && a.lfGainDb == b.lfGainDb && a.lfHz == b.lfHz
           && a.lfBell == b.lfBell && a.lmfGainDb == b.lmfGainDb && a.lmfHz == b.lmfHz && a.lmfQ == b.lmfQ
           && a.lmfDiv3 == b.lmfDiv3 && a.hmfGainDb == b.hmfGainDb && a.hmfHz == b.hmfHz && a.hmfQ == b.hmfQ
           && a.hmfMul3 == b.hmfMul3 && a.hfGainDb == b.hfGainDb && a.hfHz == b.hfHz && a.hfBell == b.hfBell;
}
#pragma GCC diagnostic pop

inline bool operator!=(const EqSettings& a, const EqSettings& b) { return ! (a == b); }

enum HitShape { kSharp = 0, kNatural = 1, kRound = 2 };

struct TransientSettings
{
    double attack = 0;    // -1 .. 1
    double sustain = 0;   // -1 .. 1
    int shape = kNatural;
    double detectHpHz = 20;
    double detectLpHz = 20000;
};

struct GateSettings
{
    bool on = false;
    double threshDb = -20;
    double rangeDb = 40;
    double releaseMs = 100;
    double hystDb = 0;
    bool fast = false;
};

struct CompressorSettings
{
    bool on = false;
    bool feedForward = false;
    bool autoRelease = false;
    bool slowAttack = false;
    bool makeup = false;
    double ratio = 4;
    double threshDb = 0;
    double releaseMs = 100;
    double mix = 1;      // 0 .. 1
    double link = 1;     // 0 .. 1
    double hpscHz = 0;   // 0 means off
};

struct StripSettings
{
    double inputDb = 0;
    double outputDb = 0;
    bool polarity = false;
    bool mono = false;
    bool console = false;
    double driveDb = 12;
    EqSettings eq;
    GateSettings gate;
    TransientSettings transient;
    CompressorSettings comp;
    bool scInt = false;
    bool dynBeforeEq = false;
    bool levelMatch = false;
    bool delta = false;
    bool guard = true;
    bool bypass = false;
};

} // namespace vaz
