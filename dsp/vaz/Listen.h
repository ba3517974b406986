#pragma once

// What the output plays instead of the strip's result while the user auditions
// a part of it: what one EQ band works on, or what one detector hears. One
// target at a time; none is the strip's own output.

namespace vaz {

enum class ListenTarget : int
{
    none = 0,
    hpf,            // what the high-pass removes
    lf,             // the region the low shelf moves, or the LF bell's band
    lmf,            // the LMF bell's band
    hmf,            // the HMF bell's band
    hf,             // the region the high shelf moves, or the HF bell's band
    lpf,            // what the low-pass removes
    gateDetector,   // what the gate's detector hears
    compDetector,   // what the compressor's detector hears
};

constexpr bool isBandListen(ListenTarget t) { return t >= ListenTarget::hpf && t <= ListenTarget::lpf; }
constexpr bool isDetectorListen(ListenTarget t) { return t == ListenTarget::gateDetector || t == ListenTarget::compDetector; }

} // namespace vaz
