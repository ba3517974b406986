#pragma once

#include "Ramps.h"

#include <vector>

// Console saturation: a level-compensated tanh channel stage whose amount DRIVE
// sets, the output fader, then a very light fixed bus stage. Both stages are
// odd-symmetric (odd harmonics only) and alias-reduced with first-order
// antiderivative anti-aliasing instead of oversampling, so the console adds no
// latency. Off, it is bypassed exactly.

namespace vaz {

// The saturator sat(x) = tanh(s·x) / s: unit slope at 0, saturating at ±1/s.
double saturate(double x, double shape);

// Antiderivative of the residual sat(x) - x: ln(cosh(s·x)) / s² - x² / 2,
// with a series for small |s·x| that avoids cancellation.
double residualAntiderivative(double x, double shape);

// Level compensation of a stage of shape s: (s/8) / tanh(s/8), so that a
// -18 dBFS sample (1/8) keeps its level.
double compensation(double shape);

// One stage's memory for antiderivative anti-aliasing on one channel.
struct AdaaMemory
{
    double previous = 0.0;      // previous input
    double previousF = 0.0;     // its residual antiderivative, for previousShape
    double previousShape = 0.0;
    bool hasPrevious = false;

    // The anti-aliased saturation of x with the given shape.
    double process(double x, double shape);
};

class Console
{
public:
    static constexpr double kChannelBase = 0.05457;
    static constexpr double kBusShape = 0.087;

    // The 5 ms blend and the 20 ms drive smoothing for the sample rate, and
    // the largest block; then reset().
    void prepare(double sampleRate, int maxBlock);

    // CONSOLE on or off and DRIVE. The blend and the drive move toward them,
    // except in the first set() after reset(), which puts them there at once.
    void set(bool on, double driveDb);

    // Clears the four memories and invalidates the cached channel shape; the
    // blend and the drive stand at their targets.
    void reset();

    // Runs n <= maxBlock samples of both channels in place; fader[i] is the
    // output fader's gain at sample i, applied between the two stages
    // (nullptr: unity).
    void process(double* left, double* right, const double* fader, int n);

    double blend() const { return onBlend; }
    double driveDb() const { return driveSmoothedDb; }
    double channelShape() const { return shape; }

private:
    void clearMemories();
    void updateChannelShape();
    bool steady() const;
    void processSteady(double* left, double* right, const double* fader, int n);

    int maxBlock = 512;
    double rampStep = blendStep(48000);
    double smoothCoef = smoothingCoef(48000);
    bool starting = true;   // reset() ran and no set() since

    bool target = false;
    double driveTargetDb = 12.0;
    double onBlend = 0.0;
    double driveSmoothedDb = 12.0;

    double shape = kChannelBase;
    double shapeDriveDb = -1.0e300;   // drive the shape was computed for; none yet
    double channelComp = 1.0;
    double busComp = 1.0;
    double channelInverseSquare = 1.0, busInverseSquare = 1.0;   // 1/s² of each stage's shape

    AdaaMemory channelL, channelR, busL, busR;
    std::vector<double> pairs;   // a block's inputs and antiderivatives, both channels side by side
};

} // namespace vaz
