#pragma once

#include "ListenKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class VovuzaAudioProcessor;

// The large strip of the expanded view: a control for every parameter of the
// channel, laid out as a console channel in two columns of panels (CONSOLE,
// GATE, COMPRESSOR, TRANSIENTS and the display area on the left; FILTERS, the
// four EQ bands, EQUALIZER and MASTER on the right). Knobs and switches follow
// their parameters through attachments that record into the undo history; the
// hit-shape and FOCUS selectors are lit by a 66 ms timer that runs only while
// the strip is visible, which also dims a KEY switch that is on while the host
// sends no key (its hint then says so).
//
// Every child gets its bounds once, in the constructor, in the coordinates of
// the strip placed at (0, 44) of the expanded editor. Each knob and switch
// carries its parameter's ID as its component ID; a knob's caption carries the
// ID followed by ".caption" and its value readout the ID followed by ".value";
// the selector buttons are "tr_shape.0" to "tr_shape.2" and "focus.0" to
// "focus.3".
//
// Every knob shows its value at rest, in the strip's small type: a big knob in
// the opening of its scale above its caption, a small one under its caption
// (DRIVE, whose caption stands to its left, under that; HYST, whose caption
// stands above it, right under the knob). The value bubble
// shows only while a knob is dragged, and a knob's hint keeps clear of its
// readout.
//
// The GATE and COMPRESSOR sections each have a LISTEN switch ("gate_listen",
// "comp_listen"), which is no parameter: on, it asks the processor to play what
// that detector hears; off, it ends that listen. One listen plays at a time, so
// each switch shows whether its own is the one playing now, at once after a
// click and on every tick of the strip's timer. The EQ's knobs (HPF, LPF and
// each band's GAIN, FREQ and Q) listen to their band while held with the right
// button (ui::ListenKnob).

class WideStrip : public juce::Component, public juce::Timer
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // A knob: its caption, its slider (with fine adjustment, and the listen
    // gesture on the EQ's knobs), its value readout and its attachment.
    struct Knob
    {
        juce::Label caption;
        ui::ListenKnob slider;
        juce::Label value;
        std::unique_ptr<SliderAttachment> attachment;
    };

    // An on/off switch and its attachment.
    struct Switch
    {
        juce::TextButton button;
        std::unique_ptr<ButtonAttachment> attachment;
    };

    static constexpr int timerMs = 66;
    static constexpr float valueFontHeight = 8.0f;   // the strip's small type
    static constexpr float keyWaitingAlpha = 0.4f;   // a KEY switch on without a key input

    explicit WideStrip(VovuzaAudioProcessor&);
    ~WideStrip() override;

    // Sets up one knob: (x, y) is its centre and r its radius in editor
    // coordinates; a big knob has a scale. An ID the parameter tree does not
    // hold leaves the knob unattached.
    void knob(Knob&, const char* id, const char* label, juce::Colour colour, int x, int y, int r, bool big,
              const juce::String& tooltip);

    // Sets up one on/off switch, 17 px high, with (x, y) its top-left corner in
    // editor coordinates. An ID the parameter tree does not hold leaves it
    // unattached.
    void toggle(juce::TextButton&, std::unique_ptr<ButtonAttachment>&, const char* id, const char* label,
                juce::Colour colour, int x, int y, int w, const juce::String& tooltip);

    // The same switch without a parameter: it only toggles.
    void toggle(juce::TextButton&, const char* id, const char* label, juce::Colour colour, int x, int y, int w,
                const juce::String& tooltip);

    void paint(juce::Graphics&) override;
    void visibilityChanged() override;

    // Lights the hit-shape button of the current shape and the FOCUS button
    // whose detector band matches the current one within 2 %, none if no
    // preset matches; shows whether the KEY switches have a key to listen to
    // and which LISTEN switch, if any, is playing.
    void timerCallback() override;

    // Where a knob's value readout lies, in strip coordinates: (x, y) its
    // centre and r its radius in editor coordinates, as for knob().
    static juce::Rectangle<int> valueBox(int x, int y, int r, bool big);

private:
    static void showValue(Knob&);
    void showKeyInput();
    void showListen();
    void setPlain(const char* id, float value);

    VovuzaAudioProcessor& processor;
    std::vector<std::unique_ptr<Knob>> knobs;         // one per knob of the layout
    std::vector<std::unique_ptr<Switch>> switches;    // one per switch of the layout
    std::array<juce::TextButton, 3> shapeButtons;
    std::array<juce::TextButton, 4> focusButtons;
    std::array<juce::TextButton, 2> listenButtons;   // as strip::kListenSwitches

    JUCE_DECLARE_NON_COPYABLE(WideStrip)
};
