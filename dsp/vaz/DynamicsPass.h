#pragma once

#include "CompressorStage.h"
#include "Gate.h"
#include "TransientShaper.h"

// The dynamics stages in signal order, gate, transient shaper and compressor,
// two ways that give the same samples: the plain order, one stage over the
// whole block after the other, and one fused pass for the compressor in
// feedback, where the compressor must go sample by sample and the other two
// stages fill its waits.

namespace vaz {

// The gains the editor's meters show: the smallest of the block in dB.
struct DynamicsGains
{
    double gateDb = 0;
    double compDb = 0;
};

// Each stage over the whole block before the next. Every stage is causal and
// reads only its own input (and the key), so this equals running the three
// sample by sample. sidechainL/R are the equalised copies the compressor
// detects on, or nullptr; key is what the gate and the compressor hear with
// KEY.
DynamicsGains runInOrder(Gate& gate, TransientShaper& shaper, CompressorStage& compressor, double* left, double* right,
                         const double* sidechainL, const double* sidechainR, int n, const KeyInput& key = {});

// The same for a compressor that runsFeedback(false), in one pass: the
// shaper's gains are worked out a sample ahead of the compressor, so that the
// compressor does not wait for them, and a gate that sharesPass() runs a
// shaper chunk ahead of the shaper, which detects each chunk before it
// applies its gains (any other gate runs over the whole block first).
DynamicsGains runFused(Gate& gate, TransientShaper& shaper, CompressorStage& compressor, double* left, double* right, int n,
                       const KeyInput& key = {});

} // namespace vaz
