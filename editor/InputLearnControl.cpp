/*
 * Drives the LEARN button and its note from the processor's input-learn take. A click starts or
 * cancels the take. On each timer tick, refresh keeps the caption in the current language and
 * turns a silent or too-short result from pollInputLearn into a timed note. It also redraws the
 * progress ring and hides the note once noteUntilMs passes. showNote and refresh share
 * noteUntilMs, which uses the same millisecond clock the caller passes as nowMs.
 */
#include "InputLearnControl.h"

#include "Fonts.h"
#include "Hints.h"
#include "Palette.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"

#include <cmath>

void LearnButton::showProgress(double fraction)
{
    // Changes under 0.004 are ignored, so per-tick polling repaints only when the ring visibly
    // moves; going to or from -1 always differs by at least 1 and passes.
    if (std::abs(fraction - progress) < 0.004)
        return;
    progress = fraction;
    repaint();
}

void LearnButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // A negative progress means no take runs, so the button draws as a plain text button with its
    // caption.
    if (progress < 0.0)
    {
        juce::TextButton::paintButton(g, highlighted, down);
        return;
    }

    // Measuring: the pill, and a ring in it that closes as the take fills.
    getLookAndFeel().drawButtonBackground(g, *this, {}, highlighted, down);
    const auto area = getLocalBounds().toFloat();
    // The ring sits 3.5 px inside half the pill's height; the 17 px tall button gives a radius of
    // 5.
    const float radius = 0.5f * area.getHeight() - 3.5f;
    const auto centre = area.getCentre();
    g.setColour(ui::textDim.withAlpha(0.5f));
    g.drawEllipse(juce::Rectangle<float>(2 * radius, 2 * radius).withCentre(centre), 1.5f);
    juce::Path arc;
    // Progress is clamped to 0..1 before it becomes an angle, so the arc runs from none to a full
    // turn; 0.25 draws a quarter turn.
    const float end = juce::MathConstants<float>::twoPi * static_cast<float>(juce::jlimit(0.0, 1.0, progress));
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, 0.0f, end, true);
    g.setColour(ui::text);
    g.strokePath(arc, juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void LearnNote::paint(juce::Graphics& g)
{
    // The panel colour goes down before the label's text so the note covers the title it stands
    // on.
    g.fillAll(ui::panel);
    juce::Label::paint(g);
}

InputLearnControl::InputLearnControl(VovuzaAudioProcessor& p, juce::Component& host) : processor(p)
{
    learn.setComponentID("learn");
    learn.setButtonText(caption());
    learn.setTooltip(ui::hint("learn"));
    learn.onClick = [this] { clicked(); };
    host.addAndMakeVisible(learn);

    noteLabel.setComponentID("learn_note");
    noteLabel.setFont(noteFont());
    noteLabel.setColour(juce::Label::textColourId, ui::text);
    noteLabel.setBorderSize({ 0, 2, 0, 2 });
    // The note lets clicks through to whatever lies beneath it.
    noteLabel.setInterceptsMouseClicks(false, false);
    noteLabel.setTooltip(ui::hint("learn"));
    // Added hidden; only showNote makes it visible.
    host.addChildComponent(noteLabel);
}

// Cancelling here keeps a take from running on once the editor that polls it is gone.
InputLearnControl::~InputLearnControl() { processor.inputLearn().cancel(); }

juce::String InputLearnControl::caption() { return ui::langEn() ? "LEARN" : "MEDIR"; }

juce::String InputLearnControl::silentNote()
{
    return ui::langEn() ? "Silence: INPUT unchanged" : "Silencio: INPUT sin cambios";
}

juce::String InputLearnControl::tooShortNote()
{
    return ui::langEn() ? "Too short: INPUT unchanged" : "Toma corta: INPUT sin cambios";
}

juce::Font InputLearnControl::noteFont() { return juce::Font(ui::bold(9.0f)); }

void InputLearnControl::layOut(bool expanded)
{
    if (expanded)
    {
        learn.setBounds(396, 668, 42, 17);
        noteLabel.setBounds(360, 619, 180, 14);
        noteLabel.setJustificationType(juce::Justification::centredRight);
    }
    else
    {
        learn.setBounds(198, 463, 44, 17);
        noteLabel.setBounds(16, 464, 178, 14);
        noteLabel.setJustificationType(juce::Justification::centredLeft);
    }
}

void InputLearnControl::clicked()
{
    // Any note from the previous take is hidden as soon as the button is clicked.
    noteLabel.setVisible(false);
    auto& take = processor.inputLearn();
    if (take.measuring())
        take.cancel();
    else
        take.start(processor.getSampleRate());
    // The ring updates at once rather than on the next tick; after a cancel, -1 restores the plain
    // caption.
    learn.showProgress(take.measuring() ? take.progress() : -1.0);
}

void InputLearnControl::showNote(const juce::String& text, double nowMs)
{
    noteLabel.setText(text, juce::dontSendNotification);
    noteLabel.setVisible(true);
    // With noteSeconds at 6, a note shown at nowMs 1000 lasts until 7000.
    noteUntilMs = nowMs + noteSeconds * 1000.0;
}

void InputLearnControl::refresh(double nowMs)
{
    // Checked every tick so a language change reaches the caption without rebuilding the button.
    if (learn.getButtonText() != caption())
        learn.setButtonText(caption());

    using Result = vovuza::InputLearn::Result;
    switch (processor.pollInputLearn(nowMs).result)
    {
        case Result::silent: showNote(silentNote(), nowMs); break;
        case Result::tooShort: showNote(tooShortNote(), nowMs); break;
        case Result::learned:
        // A learned take and no result need no note.
        case Result::none: break;
    }
    const auto& take = processor.inputLearn();
    learn.showProgress(take.measuring() ? take.progress() : -1.0);
    // The >= hides the note on the first tick at or after its end time.
    if (noteLabel.isVisible() && nowMs >= noteUntilMs)
        noteLabel.setVisible(false);
}
