/*
 * Maps parameter IDs to EQ bands and lets a right-button hold on a knob start a listen on its
 * Audition. The listen ends on mouse-up, when listenTo() sets a new target, or when the knob is
 * destroyed. The slider's own mouse handling runs in every case.
 */
#include "ListenKnob.h"

namespace ui {

vaz::ListenTarget listenTargetOf(std::string_view id)
{
    using vaz::ListenTarget;
    // Linear search over twelve rows; an ID that matches no row falls through to none.
    static constexpr struct { std::string_view id; ListenTarget band; } table[] = {
        { "hpf", ListenTarget::hpf },           { "lpf", ListenTarget::lpf },
        { "lf_gain", ListenTarget::lf },        { "lf_freq", ListenTarget::lf },
        { "lmf_gain", ListenTarget::lmf },      { "lmf_freq", ListenTarget::lmf },
        { "lmf_q", ListenTarget::lmf },         { "hmf_gain", ListenTarget::hmf },
        { "hmf_freq", ListenTarget::hmf },      { "hmf_q", ListenTarget::hmf },
        { "hf_gain", ListenTarget::hf },        { "hf_freq", ListenTarget::hf },
    };
    for (const auto& row : table)
        if (row.id == id)
            return row.band;
    return ListenTarget::none;
}

ListenKnob::~ListenKnob() { endListen(); }

void ListenKnob::listenTo(vovuza::Audition& request, vaz::ListenTarget band)
{
    // Ends any listen still held before the pointer and band change, so end() reaches the same
    // Audition that received listen().
    endListen();
    audition = &request;
    target = band;
}

void ListenKnob::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && isEnabled() && audition != nullptr && target != vaz::ListenTarget::none)
    {
        // listening keeps the band that was actually started, so the listen that ends is the one
        // begun here, even if target later changes.
        listening = target;
        audition->listen(listening);
        repaint();
    }
    FineSlider::mouseDown(e);
}

void ListenKnob::mouseUp(const juce::MouseEvent& e)
{
    FineSlider::mouseUp(e);
    endListen();
}

void ListenKnob::endListen()
{
    // Also guards audition: listening is set only in mouseDown, after audition was checked to be
    // non-null.
    if (listening == vaz::ListenTarget::none)
        return;
    audition->end(listening);
    listening = vaz::ListenTarget::none;
    repaint();
}

} // namespace ui
