#pragma once

#include "Audition.h"
#include "FineAdjust.h"
#include "vaz/Listen.h"

#include <string_view>

// Listening to an EQ control's band from its knob: held with the right button,
// a knob asks to hear what its band works on (the HPF and LPF: what the filter
// removes) until the button comes up, and turns meanwhile exactly as a left
// drag turns it. The framework's slider already drags with either button (its
// popup menu is off and no host menu is attached), so the hold only adds the
// listen.

namespace ui {

// The band a parameter's control belongs to: "hpf" and "lpf" their filters,
// each band's GAIN, FREQ and Q its band ("lmf_q" -> lmf); none for every other
// ID. The one table of it, for the knobs, the EQ circles and the hints.
vaz::ListenTarget listenTargetOf(std::string_view parameterId);

// A knob with fine adjustment that listens to a band while held with the right
// button; inert until listenTo() gives it a band.
class ListenKnob : public FineSlider
{
public:
    ~ListenKnob() override;

    // Where a right-button hold asks to listen, and to what; a target of none
    // leaves the knob a plain FineSlider.
    void listenTo(vovuza::Audition&, vaz::ListenTarget);

    vaz::ListenTarget band() const { return target; }
    // The band the knob is listening to while held with the right button;
    // none otherwise. The look-and-feel rings the knob while it is set.
    vaz::ListenTarget heldListen() const { return listening; }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

private:
    // Ends only the knob's own listen: one started since (a detector, another
    // band) plays on.
    void endListen();

    vovuza::Audition* audition = nullptr;
    vaz::ListenTarget target = vaz::ListenTarget::none;
    vaz::ListenTarget listening = vaz::ListenTarget::none;
};

} // namespace ui
