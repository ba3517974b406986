#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VovuzaAudioProcessor;

// LEARN beside INPUT: one click starts a take at the processor's sample rate,
// a second one cancels it. While the take runs the button shows a progress
// ring; the refresh timer polls the take, and a learned INPUT lands as one undo
// step. A take that heard silence, or too little, leaves INPUT as it was and
// says why in a note on the panel's title line for a few seconds. A take still
// running when the editor closes is cancelled.
//
// The button ("learn") and the note ("learn_note") are children of the editor's
// content: in the compact view on the title line of the IN · GR · OUT panel (the
// compact view has no INPUT knob; OUTPUT is its gain), in the expanded one
// between MASTER's INPUT and OUTPUT, the note on MASTER's title line.

class LearnButton : public juce::TextButton
{
public:
    // 0 .. 1 while a take runs; below 0 when none does.
    void showProgress(double fraction);
    double shownProgress() const { return progress; }

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    double progress = -1.0;
};

// The note: on the panel's colour, over the title it stands on while it shows.
class LearnNote : public juce::Label
{
public:
    void paint(juce::Graphics&) override;
};

class InputLearnControl
{
public:
    static constexpr double noteSeconds = 6.0;

    // Adds the button and the note to host.
    InputLearnControl(VovuzaAudioProcessor&, juce::Component& host);
    ~InputLearnControl();

    // Places both for the view.
    void layOut(bool expanded);

    // Refresh tick: the progress ring, the take's outcome, the note's time out.
    void refresh(double nowMs);

    // The button's caption and the note's texts in the current language.
    static juce::String caption();
    static juce::String silentNote();
    static juce::String tooShortNote();
    static juce::Font noteFont();


private:
    void clicked();
    void showNote(const juce::String& text, double nowMs);

    VovuzaAudioProcessor& processor;
    LearnButton learn;
    LearnNote noteLabel;
    double noteUntilMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE(InputLearnControl)
};
