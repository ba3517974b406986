/*
 * Shows and changes the analyzer mode and tilt, which live in the parameters' state tree rather
 * than in the button. The mode and tilt fields are only a cached copy for painting. A click first
 * re-reads the tree, then writes the next value back, then re-reads again, so the cache always
 * comes from the tree and another view's change is never overwritten by a stale copy. hitTest lets
 * presses fall through wherever an EQ curve below has a node.
 */
#include "AnalyzerSelector.h"

#include "EqCurveView.h"
#include "Fonts.h"
#include "Palette.h"
#include "StateIo.h"
#include "Texts.h"

#include <algorithm>

using vovuza::AnalyzerMode;

// Mode and tilt start from the tree, so the first paint already matches the stored choice.
AnalyzerSelector::AnalyzerSelector(juce::AudioProcessorValueTreeState& p)
    : juce::Button("analyzer"),
      parameters(p),
      mode(storedMode(p.state)),
      tilt(storedTilt(p.state))
{
    setTooltip(ui::tip(
        "Analizador detrás de la curva del EQ: POST, la salida; PRE, la entrada antes de todo el proceso; PRE+POST, "
        "las dos (la entrada más tenue, detrás); OFF, nada. Un clic cambia. Clic derecho: inclinación sí o no (la "
        "marca antes del nombre): +4,5 dB por octava alrededor de 1 kHz, que sube a la vista los agudos de una "
        "mezcla; sin ella, niveles reales (el ruido rosa se ve plano).",
        "Analyzer behind the EQ curve: POST, the output; PRE, the input before any processing; PRE+POST, both (the "
        "input dimmer, behind); OFF, nothing. Click to change. Right-click: tilt on or off (the mark before the "
        "name): +4.5 dB per octave around 1 kHz, which lifts the highs of a mix into view; off, true levels (pink "
        "noise reads flat)."));
}

AnalyzerMode AnalyzerSelector::storedMode(const juce::ValueTree& state)
{
    const int stored = state.getProperty(vovuza::props::analyzer, static_cast<int>(defaultMode));
    // Any stored value outside the four modes is pinned to the nearest end, e.g. 7 becomes 3 and
    // -2 becomes 0, so a bad tree cannot produce an invalid enum.
    return static_cast<AnalyzerMode>(std::clamp(stored, 0, 3));
}

bool AnalyzerSelector::storedTilt(const juce::ValueTree& state)
{
    // The tilt defaults to on when the property is absent.
    return state.getProperty(vovuza::props::analyzerTilt, true);
}

void AnalyzerSelector::storeMode(juce::ValueTree& state, AnalyzerMode m)
{
    state.setProperty(vovuza::props::analyzer, static_cast<int>(m), nullptr);
}

void AnalyzerSelector::storeTilt(juce::ValueTree& state, bool on)
{
    state.setProperty(vovuza::props::analyzerTilt, on, nullptr);
}

const char* AnalyzerSelector::caption(AnalyzerMode m)
{
    switch (m)
    {
        case AnalyzerMode::off: return "OFF";
        case AnalyzerMode::pre: return "PRE";
        case AnalyzerMode::post: return "POST";
        case AnalyzerMode::prePost: return "PRE+POST";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// Wraps around the four modes: 3 gives (3 + 1) % 4 = 0.
AnalyzerMode AnalyzerSelector::next(AnalyzerMode m) { return static_cast<AnalyzerMode>((static_cast<int>(m) + 1) % 4); }

void AnalyzerSelector::refresh()
{
    const auto stored = storedMode(parameters.state);
    const bool storedOn = storedTilt(parameters.state);
    // Nothing changed, so there is no repaint.
    if (stored == mode && storedOn == tilt)
        return;
    mode = stored;
    tilt = storedOn;
    repaint();
}

void AnalyzerSelector::clicked(const juce::ModifierKeys& modifiers)
{
    // Re-read first so the toggle and the step start from the tree's current value.
    refresh();
    if (modifiers.isPopupMenu())
        storeTilt(parameters.state, ! tilt);
    else
        storeMode(parameters.state, next(mode));
    // Picks up the value just written and repaints.
    refresh();
}

bool AnalyzerSelector::hitTest(int x, int y)
{
    // With no curve beneath, the whole button takes presses.
    if (over == nullptr)
        return true;
    // The point is converted into the curve's coordinates; only where nodeAt finds no node (-1)
    // does the button accept the press.
    return over->nodeAt(over->getLocalPoint(this, juce::Point<int>(x, y)).toFloat()) < 0;
}

void AnalyzerSelector::paintButton(juce::Graphics& g, bool isOver, bool isDown)
{
    const auto bounds = getLocalBounds().toFloat();
    auto base = ui::track;
    // Pressed is brighter than hovered.
    if (isDown)
        base = base.brighter(0.15f);
    else if (isOver)
        base = base.brighter(0.07f);
    g.setColour(base);
    g.fillRoundedRectangle(bounds, 3.0f);

    // The tilt mark: a short stroke, rising with the tilt, level without.
    const float h = bounds.getHeight();
    // The mark runs from cy + rise to cy - rise, so with tilt on it climbs 5 px left to right;
    // without tilt it is flat.
    const float markX = 5.0f, markW = 7.0f, cy = h / 2.0f, rise = tilt ? 2.5f : 0.0f;
    const auto colour = mode == AnalyzerMode::off ? ui::textDim : ui::text;
    g.setColour(colour.withAlpha(0.8f));
    g.drawLine(markX, cy + rise, markX + markW, cy - rise, 1.2f);

    g.setColour(colour);
    // Text height is 60% of the button, capped at 9: a 12 px button gives 7.2, a 20 px one gives
    // 9.
    g.setFont(juce::Font(ui::bold(std::min(h * 0.6f, 9.0f)).withKerningFactor(0.04f)));
    // The caption starts 15 px in (5 + 7 + 3), just past the mark.
    g.drawText(caption(mode), bounds.withTrimmedLeft(markX + markW + 3.0f).withTrimmedRight(4.0f),
               juce::Justification::centred, false);
}
