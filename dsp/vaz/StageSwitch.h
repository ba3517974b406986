#pragma once

#include "KeyInput.h"
#include "Ramps.h"

// How a dynamics stage (the gate, the compressor) comes and goes: its ON
// switch moves a 5 ms blend between the signal passing by (0) and the stage's
// output (1), its KEY switch the detector's cross-fade. After reset() the
// stage waits; the first set() starts it with both at their switches'
// positions, later ones move them. Switched on from fully off, the stage
// comes in from rest.

namespace vaz {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
class StageSwitch
{
public:
    void prepare(double sampleRate)
    {
        rampStep = blendStep(sampleRate);
        keyFade.prepare(sampleRate);
    }

    // Takes the two switches. Returns true for the first set() after reset(),
    // which has put the blend and the key fade at them: the stage then starts
    // its own state at its new settings.
    bool set(bool switchedOn, bool keyOn)
    {
        const bool start = starting;
        on = switchedOn;
        keyFade.set(keyOn, start);
        if (start)
            blend = on ? 1.0 : 0.0;
        starting = false;
        return start;
    }

    // The blend at the switch position, the key fade at its switch; the next
    // set() starts the stage.
    void reset()
    {
        blend = on ? 1.0 : 0.0;
        keyFade.reset();
        starting = true;
    }

    // At a block's start, given what arrives.
    void begin(const KeyInput& key) { keyFade.begin(key, blend == 0.0); }

    // Moves the blend one sample. Switched on from fully off, rest() first
    // clears the stage. Returns false when the stage is switched off and faded
    // out: it passes the rest of the block by.
    template <typename Rest>
    bool next(Rest&& rest)
    {
        if (on)
        {
            if (blend == 0.0)
                rest();
            rampToward(blend, 1.0, rampStep);
            return true;
        }
        if (blend == 0.0)
            return false;
        rampToward(blend, 0.0, rampStep);
        return true;
    }

    double amount() const { return blend; }
    bool fullyOn() const { return on && blend == 1.0; }
    // Fully on, listening to the track and not about to move.
    bool steadyOnTrack() const { return fullyOn() && keyFade.restsOnTrack(); }

    KeyFade& key() { return keyFade; }
    const KeyFade& key() const { return keyFade; }

private:
    double rampStep = blendStep(48000);
    bool on = false;
    double blend = 0;        // 0 off .. 1 on
    bool starting = true;    // reset() ran and no set() since
    KeyFade keyFade;
};
#pragma GCC diagnostic pop

} // namespace vaz
