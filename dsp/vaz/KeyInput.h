#pragma once

#include "Ramps.h"
#include "StripSettings.h"

// The external key: a second signal that the gate's and the compressor's
// detectors hear in place of the track while their KEY switch is on (ducking
// under a kick, gating a room mic from its close mic). It steers detection
// only; nothing of it reaches the output.

namespace vaz {

// One sub-block of the key, sample for sample with the track: both channels
// (a mono key in both), or none when the host sends no key.
struct KeyInput
{
    const double* left = nullptr;
    const double* right = nullptr;

    bool present() const { return left != nullptr; }
};

// The settings the stages run with: a KEY switch counts only while the host
// sends a key. Without one, the stage listens to its own track.
inline void keepKeyOnlyIfConnected(StripSettings& s, bool keyConnected)
{
    s.gate.key = s.gate.key && keyConnected;
    s.comp.key = s.comp.key && keyConnected;
}

// What one detector hears: 0 the track, 1 the key, and a 5 ms cross-fade
// between the two when the switch moves. The fade lands exactly on 0 and 1,
// so its ends are compared exactly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
class KeyFade
{
public:
    void prepare(double sampleRate) { rampStep = blendStep(sampleRate); }

    // The switch; the first set() after reset() puts the fade there at once.
    void set(bool on, bool starting)
    {
        wanted = on;
        if (starting)
            value = on ? 1.0 : 0.0;
    }

    void reset() { value = target = wanted ? 1.0 : 0.0; }

    // At a block's start, given what arrives. Where the stage is silent (fully
    // off) or no key arrives there is nothing to fade from: the fade stands at
    // its target.
    void begin(const KeyInput& key, bool stageSilent)
    {
        target = wanted && key.present() ? 1.0 : 0.0;
        if (stageSilent || ! key.present())
            value = target;
    }

    bool hearsTrack() const { return value == 0.0 && target == 0.0; }
    bool hearsKey() const { return value == 1.0 && target == 1.0; }
    // Listens to the track and is not about to move: the switch is off too.
    bool restsOnTrack() const { return value == 0.0 && ! wanted; }

    // The next sample's position of the fade.
    double next()
    {
        rampToward(value, target, rampStep);
        return value;
    }

    // What the detector hears at fade position k: exactly own at 0, exactly
    // key at 1.
    static double mix(double own, double key, double k) { return (1.0 - k) * own + k * key; }

    double position() const { return value; }

private:
    double rampStep = blendStep(48000);
    double value = 0, target = 0;
    bool wanted = false;
};
#pragma GCC diagnostic pop

} // namespace vaz
