#pragma once

// Band descriptions and designed filter sections of the filter library.
// Plain value records only; the operations live in Design.h and IirEngine.h.

#include <array>

namespace fj {

// The strip's bands: two pass filters, four EQ bands and the HF shelf's companion.
constexpr int kMaxBands = 7;
constexpr int kMaxSections = 4;

// Band types.
constexpr int kBell = 0;
constexpr int kLowShelf = 1;
constexpr int kHighShelf = 2;
constexpr int kHighPass = 4;
constexpr int kLowPass = 5;

// Bells and shelves carry a gain; their on/off state is expressed by that gain.
constexpr bool isGainType(int type) { return type >= kBell && type <= kHighShelf; }

struct Band {
    bool on = false;
    int type = kBell;
    double freq = 1000.0;   // Hz
    double gainDb = 0.0;    // bells and shelves
    double q = 1.0;
    int slope = 24;         // dB per octave, pass filters (a multiple of 6)
};

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); defaults to the identity.
// A first-order section has b2 = a2 = 0.
struct Section {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Up to four cascaded sections; count == 0 means no filtering.
struct Sections {
    std::array<Section, kMaxSections> section{};
    int count = 0;
};

struct Curve {
    std::array<Band, kMaxBands> bands{};
};

} // namespace fj
