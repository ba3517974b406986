#pragma once

#include "Audition.h"
#include "vaz/Listen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

// The header's LISTEN light: while a band or a detector is listened to, a lit
// pill over the title names what plays ("LISTEN" over "LMF", or over "GATE
// DETECTOR"; "ESCUCHA" in Spanish), and the content is framed in its colour; a
// click on it ends the listen. Hidden while nothing is listened to. The refresh
// timer brings it in line with the listen request; the button text holds both
// lines joined by " · ".

class ListenLight : public juce::Button
{
public:
    static constexpr float padding = 6.0f;   // on each side of the text

    explicit ListenLight(vovuza::Audition&);

    // Shows what the request plays now, in the interface language, or hides;
    // true when what it shows changed.
    bool refresh();

    vaz::ListenTarget shown() const { return shownTarget; }

    // Its two lines: the heading and what plays.
    static juce::String heading(bool english);
    static juce::String subject(vaz::ListenTarget, bool english);
    static juce::Font headingFont();
    static juce::Font subjectFont();

    // The width the two lines have inside the pill.
    float textWidth() const { return std::max(0.0f, (float) getWidth() - 2.0f * padding); }

    // The frame around the content while a listen plays.
    static void paintFrame(juce::Graphics&, juce::Rectangle<int> content);

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    void clicked() override;

private:
    vovuza::Audition& audition;
    vaz::ListenTarget shownTarget = vaz::ListenTarget::none;
    bool shownEnglish = true;

    JUCE_DECLARE_NON_COPYABLE(ListenLight)
};
