/*
 * Keeps the LISTEN pill in step with the audition request. refresh compares the request's current
 * target and the interface language with what it last showed. Only on a change does it rewrite the
 * button text, show or hide the pill and repaint. paintButton draws from the stored target and
 * language, not from the button text, and a click ends the audition.
 */
#include "ListenLight.h"

#include "Fonts.h"
#include "Hints.h"
#include "Palette.h"
#include "Texts.h"

ListenLight::ListenLight(vovuza::Audition& request) : juce::Button("listen"), audition(request)
{
    setComponentID("listen");
    setTooltip(ui::hint("listen"));
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Hidden until refresh finds something playing.
    setVisible(false);
}

bool ListenLight::refresh()
{
    const auto playing = audition.current();
    const bool english = ui::langEn();
    // Nothing changed, so the caller can skip relaying out or repainting.
    if (playing == shownTarget && english == shownEnglish)
        return false;
    shownTarget = playing;
    shownEnglish = english;
    const bool on = playing != vaz::ListenTarget::none;
    // For example "LISTEN · LMF"; with nothing playing the text is emptied along with hiding the
    // pill.
    setButtonText(on ? heading(english) + juce::String::fromUTF8(" \xc2\xb7 ") + subject(playing, english)
                     : juce::String());
    setVisible(on);
    repaint();
    return true;
}

juce::String ListenLight::heading(bool english) { return english ? "LISTEN" : "ESCUCHA"; }

juce::String ListenLight::subject(vaz::ListenTarget t, bool english)
{
    using vaz::ListenTarget;
    switch (t)
    {
        case ListenTarget::hpf: return "HPF";
        case ListenTarget::lf: return "LF";
        case ListenTarget::lmf: return "LMF";
        case ListenTarget::hmf: return "HMF";
        case ListenTarget::hf: return "HF";
        case ListenTarget::lpf: return "LPF";
        case ListenTarget::gateDetector: return english ? "GATE DETECTOR" : "DETECTOR PUERTA";
        case ListenTarget::compDetector: return english ? "COMP DETECTOR" : "DETECTOR COMP";
        // none has no subject and falls through to the empty string.
        case ListenTarget::none: break;
    }
    return {};
}

juce::Font ListenLight::headingFont() { return juce::Font(ui::bold(11.0f).withKerningFactor(0.12f)); }

juce::Font ListenLight::subjectFont() { return juce::Font(ui::bold(8.5f).withKerningFactor(0.04f)); }

void ListenLight::paintFrame(juce::Graphics& g, juce::Rectangle<int> content)
{
    g.setColour(ui::warn);
    g.drawRoundedRectangle(content.toFloat().reduced(1.0f), 4.0f, 2.0f);
}

void ListenLight::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto area = getLocalBounds().toFloat();
    // Darker while pressed, brighter while hovered, else the plain warning colour.
    g.setColour(down ? ui::warn.darker(0.2f) : highlighted ? ui::warn.brighter(0.12f) : ui::warn);
    g.fillRoundedRectangle(area, 5.0f);

    // Text keeps padding on each side and 3 px top and bottom, matching textWidth().
    const auto text = area.reduced(padding, 3.0f);
    g.setColour(ui::bg);
    g.setFont(headingFont());
    // The heading takes the top 55% of the text area; the subject takes the rest below it.
    g.drawText(heading(shownEnglish), text.withHeight(text.getHeight() * 0.55f), juce::Justification::centred, false);
    g.setFont(subjectFont());
    g.drawText(subject(shownTarget, shownEnglish), text.withTrimmedTop(text.getHeight() * 0.55f),
               juce::Justification::centred, false);
}

void ListenLight::clicked() { audition.end(); }
