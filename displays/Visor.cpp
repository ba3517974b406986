/*
 * Builds the expanded view's display. Three tab buttons choose one of the gate, compressor and EQ
 * views, and the analyzer selector shows only with the EQ. Two stereo peak meters are painted
 * directly on the component. The chosen tab lives in the parameter state: tab() reads it, setTab
 * writes it and then brings the buttons and views into line, and feed compares the two on every
 * tick. resized derives every bound from the component's size, and placeAnalyzerSelector runs from
 * both resized and spectrumChanged.
 */
#include "Visor.h"

#include "Fonts.h"
#include "ListenKnob.h"
#include "Palette.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the Tab values, so the order here must stay gate, compressor, EQ.
const char* const names[] = { "GATE", "COMP", "EQ" };

const juce::Identifier scopeTab { "scopeTab" };

// A peak meter's colour: red above 0 dBFS, brass in the top 6 dB, green below.
juce::Colour levelColour(float level)
{
    // A level of zero or below has no logarithm and is pinned to -200 dB instead. Worked values:
    // 1.2 gives about +1.6 dB (warn), 0.7 about -3.1 dB (dyn), 0.25 about -12 dB (eq2).
    const float db = level > 0.0f ? 20.0f * std::log10(level) : -200.0f;
    // Written as a negated comparison so that a NaN level, which fails every comparison, falls
    // here too, along with the -200 of silence.
    if (! (db > -100.0f))
        return ui::eq2;
    if (db > 0.0f)
        return ui::warn;
    return db > -6.0f ? ui::dyn : ui::eq2;
}

} // namespace

Visor::Visor(VovuzaAudioProcessor& p) : processor(p), analyzerSelector(p.parameters)
{
    // Each of these arrays lines up with names[] and the Tab values by index.
    const juce::Colour colours[] = { ui::gate, ui::dyn, ui::eq2 };
    const juce::String tips[] = {
        ui::tip("Puerta: el nivel de entrada de los últimos 4 s (gris), el umbral (línea discontinua) y lo que deja "
                "pasar (lila).",
                "Gate: the input level over the last 4 s (grey), the threshold (dashed line) and what it lets "
                "through (lilac)."),
        ui::tip("Compresor: su curva (entrada abajo, salida a la izquierda, en dBFS), el umbral y el punto de la "
                "señal ahora.",
                "Compressor: its curve (input at the bottom, output on the left, in dBFS), the threshold and the "
                "signal right now."),
        ui::tip("EQ: la curva entera; arrastra los círculos de las cuatro bandas (frecuencia a los lados, ganancia "
                "arriba o abajo). Arrastra un círculo con el botón derecho para escuchar su banda.",
                "EQ: the whole curve; drag the circles of the four bands (frequency sideways, gain up or down). "
                "Right-drag a circle to listen to its band."),
    };
    for (int i = 0; i < 3; ++i)
    {
        auto& button = tabs[(size_t) i];
        button.setButtonText(names[i]);
        button.setClickingTogglesState(true);
        button.setColour(juce::TextButton::buttonOnColourId, colours[i]);
        button.setTooltip(tips[i]);
        // Clicking the lit tab turns it off; setTab lights it again in the same click.
        button.onClick = [this, i] { setTab(i); };
        addAndMakeVisible(button);
    }

    addAndMakeVisible(gateView);
    addAndMakeVisible(compView);
    addAndMakeVisible(eqView);
    analyzerSelector.setComponentID("analyzer");
    analyzerSelector.over = &eqView;
    // Added hidden; setTab alone decides when it shows.
    addChildComponent(analyzerSelector);

    const struct { const char *freq, *gain; juce::Colour colour; const char* name; } bands[] = {
        { "lf_freq", "lf_gain", ui::eq4, "LF" },
        { "lmf_freq", "lmf_gain", ui::eq3, "LMF" },
        { "hmf_freq", "hmf_gain", ui::eq2, "HMF" },
        { "hf_freq", "hf_gain", ui::eq1, "HF" },
    };
    // Reads bands[i] for every node, so eqView.nodes must hold no more than the four entries
    // listed.
    for (size_t i = 0; i < eqView.nodes.size(); ++i)
        eqView.nodes[i] = { processor.parameters.getParameter(bands[i].freq),
                            processor.parameters.getParameter(bands[i].gain), bands[i].colour, bands[i].name,
                            ui::listenTargetOf(bands[i].freq) };
    eqView.audition = &processor.audition();

    // Runs last, after every child exists, so a tab restored with the project is shown from the
    // start.
    setTab(tab());
}

int Visor::tab() const
{
    // A stored value out of range is pulled into range, so 7 reads as the EQ tab; a missing
    // property reads as eqTab.
    return std::clamp(static_cast<int>(processor.parameters.state.getProperty(scopeTab, (int) eqTab)), 0, 2);
}

void Visor::setTab(int t)
{
    t = std::clamp(t, 0, 2);
    processor.parameters.state.setProperty(scopeTab, t, nullptr);
    for (int i = 0; i < 3; ++i)
        tabs[(size_t) i].setToggleState(i == t, juce::dontSendNotification);
    gateView.setVisible(t == gateTab);
    compView.setVisible(t == compTab);
    eqView.setVisible(t == eqTab);
    // The selector follows the EQ view, since it sits over that view's plot.
    analyzerSelector.setVisible(t == eqTab);
}

void Visor::showSpectrum(const SpectrumBackdrop& backdrop) { eqView.backdrop = &backdrop; }

void Visor::spectrumChanged(bool pictureChanged)
{
    analyzerSelector.refresh();
    placeAnalyzerSelector();
    // A picture change repaints the curve only while the EQ tab is showing; a hidden view is left
    // alone.
    if (pictureChanged && eqView.isVisible())
        eqView.repaint();
}

void Visor::feed(const MeterReading& reading, const vaz::StripSettings& settings)
{
    meters::follow(inLevels, reading.inPeak);
    meters::follow(outLevels, reading.outPeak);
    hold->take(reading);

    gateView.feed(reading, settings);
    compView.feed(reading, settings);
    eqView.update(settings.eq, processor.getSampleRate());

    // The tab the buttons show now. When the stored property has moved underneath them, for
    // example the buttons show EQ while "scopeTab" is 0, setTab(0) brings the buttons and views
    // back to the state.
    const int lit = tabs[0].getToggleState() ? gateTab : tabs[1].getToggleState() ? compTab : eqTab;
    if (tab() != lit)
        setTab(tab());

    // Only the meters are repainted here; the views received their own data above.
    repaint(meterArea());
}

juce::Rectangle<int> Visor::meterZone(juce::Rectangle<int> meter) { return meter.expanded(2, 14); }

juce::Rectangle<int> Visor::meterArea() const
{
    // Before the first layout outRect is empty; its zone is then left out of the union.
    return outRect.isEmpty() ? meterZone(inRect) : meterZone(inRect).getUnion(meterZone(outRect));
}

void Visor::resized()
{
    // a and b are the inner width and height inside a 6 px margin, never negative.
    const int a = std::max(0, getWidth() - 12);
    const int b = std::max(0, getHeight() - 12);

    // The meters leave 26 px at the bottom for the tab row.
    const int mh = std::max(0, b - 26);
    const int iw = std::min(a, 16);
    // ow takes only what iw leaves, so at a width of 20 the input meter gets 8 px and the output
    // meter 0.
    const int ow = std::min(a - iw, 16);
    inRect = { 6, 6, iw, mh };
    outRect = { 6 + a - ow, 6, ow, mh };

    // Each meter's scale lies between it and the views.
    const int sw = std::min((int) meters::scaleWidth, std::max(0, a - iw - ow) / 2);
    const int x0 = iw + sw + 10;
    const int cw = std::max(0, a - iw - ow - 2 * sw - 8);

    const int th = std::min(b, 18);
    // Two 4 px gaps come out of cw before it is split. With cw = 200, each button is 64 px wide:
    // 64 + 4 + 64 + 4 + 64 = 200.
    const int tw = (cw - 8) / 3;
    int x = x0;
    int remaining = cw;
    for (auto& button : tabs)
    {
        // remaining stops the buttons running past cw when the width is small; the last buttons
        // shrink to zero instead.
        const int w = std::max(0, std::min(remaining, tw));
        button.setBounds(x, 6 + b - th, w, th);
        remaining -= w;
        const int gap = std::max(0, std::min(remaining, 4));
        x += w + gap;
        remaining -= gap;
    }

    // The views end 6 px above the tab row, or at the row itself when b - th is under 6.
    const juce::Rectangle<int> views(x0, 6, cw, (b - th) - std::min(b - th, 6));
    gateView.setBounds(views);
    compView.setBounds(views);
    eqView.setBounds(views);
    placeAnalyzerSelector();
}

void Visor::placeAnalyzerSelector()
{
    const auto spot = eqView.placeClearOfNodes(68, 14, 3);
    eqView.covered = spot;
    // The spot is in eqView's coordinates, so it is moved by eqView's position, then cut to
    // eqView's bounds so the selector never reaches beyond the plot.
    analyzerSelector.setBounds(spot.translated(eqView.getX(), eqView.getY()).getIntersection(eqView.getBounds()));
}

void Visor::paint(juce::Graphics& g)
{
    g.setColour(ui::panel2);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);
    paintMeter(g, inRect, inLevels, hold->input, "IN", true);
    paintMeter(g, outRect, outLevels, hold->output, "OUT", false);
}

void Visor::shareHold(meters::PeakHold& shared)
{
    hold.share(shared);
    repaint(meterArea());
}

void Visor::paintMeter(juce::Graphics& g, juce::Rectangle<int> r, const std::array<float, 2>& levels, float held,
                       const char* name, bool scaleOnTheRight) const
{
    const float top = (float) r.getY() + 12.0f;
    const float bh = std::max(0.0f, (float) r.getHeight() - 12.0f);
    for (size_t c = 0; c < 2; ++c)
    {
        // The two channel bars are 6 px wide and start 9 px apart, 15 px in all; the scale is
        // drawn only when the meter is at least that wide.
        const float x = (float) r.getX() + 9.0f * (float) c;
        g.setColour(ui::track);
        g.fillRoundedRectangle(x, top, 6.0f, bh, 1.5f);
        const float lit = bh * meters::barFraction(levels[c]);
        g.setColour(levelColour(levels[c]));
        g.fillRoundedRectangle(x, top + bh - lit, 6.0f, lit, 1.5f);
    }
    if (r.getWidth() >= 15)
        meters::drawScale(g, { (float) r.getX(), top, 15.0f, bh }, scaleOnTheRight);

    g.setColour(ui::textDim);
    g.setFont(ui::bold(8.0f));
    g.drawText(name, juce::Rectangle<int>(r.getX() - 6, r.getY(), r.getWidth() + 12, 11), juce::Justification::centred,
               false);

    // A held peak above 1.0, i.e. over 0 dBFS, takes the same warning colour as an over in
    // levelColour.
    g.setColour(held > 1.0f ? ui::warn : ui::text);
    g.setFont(ui::regular(9.0f));
    g.drawText(meters::holdText(held), juce::Rectangle<int>(r.getX() - 8, r.getBottom() + 3, r.getWidth() + 16, 12),
               juce::Justification::centred, false);
}

void Visor::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (! meterZone(inRect).contains(p) && ! meterZone(outRect).contains(p))
        return;
    // A click on either meter clears both holds, which are the shared ones once shareHold has run.
    hold->reset();
    repaint();
}
