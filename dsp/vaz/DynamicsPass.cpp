/*
 * Runs the gate, transient shaper and compressor over one block in one of two ways. The plain way
 * runs each stage over the whole block in turn. The fused way makes one shaper pass whose
 * per-sample callback pushes the gate a shaper chunk ahead and feeds the compressor's feedback
 * loop one sample behind. Both ways return the gate's smallest gain of the block and the
 * compressor's gain, in dB.
 */
#include "DynamicsPass.h"

#include <algorithm>

namespace vaz {

DynamicsGains runInOrder(Gate& gate, TransientShaper& shaper, CompressorStage& compressor, double* left, double* right,
                         const double* sidechainL, const double* sidechainR, int n, const KeyInput& key)
{
    DynamicsGains gains;
    gains.gateDb = gate.process(left, right, n, key);
    shaper.process(left, right, n);
    gains.compDb = compressor.process(left, right, sidechainL, sidechainR, n, key);
    return gains;
}

DynamicsGains runFused(Gate& gate, TransientShaper& shaper, CompressorStage& compressor, double* left, double* right, int n,
                       const KeyInput& key)
{
    constexpr int kGateAhead = TransientShaper::kChunk;
    constexpr int kLag = 1;   // the compressor's samples behind the shaper's
    DynamicsGains gains;
    // The gate rides along only when it may share the pass and the block is longer than one chunk.
    // Otherwise process() runs it over the whole block here.
    const bool gateAlong = gate.sharesPass() && n > kGateAhead;
    gains.gateDb = gate.process(left, right, gateAlong ? kGateAhead : n, key);
    CompressorStage::Feedback loop(compressor);
    shaper.process(left, right, n, [&](int i) {
        // While the shaper is at i, the gate handles sample i + kGateAhead. The gate's minimum
        // also takes in the first chunk's result from process() above.
        if (gateAlong && i + kGateAhead < n)
            gains.gateDb = std::min(gains.gateDb, gate.sample(left[i + kGateAhead], right[i + kGateAhead]));
        // The compressor stays kLag samples behind the shaper's index.
        if (i >= kLag)
            loop.sample(left[i - kLag], right[i - kLag]);
    });
    // The callback fed the compressor only up to n - kLag - 1, so the last kLag samples follow
    // here. For n = 64 that is sample 63.
    for (int i = std::max(0, n - kLag); i < n; ++i)
        loop.sample(left[i], right[i]);
    gains.compDb = loop.finish();
    return gains;
}

} // namespace vaz
