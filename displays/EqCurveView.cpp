/*
 * update rebuilds a cached 96-point magnitude curve from an EQ snapshot and repaints only when it
 * moved. paint draws that cache together with nodes read live from their parameters. Mouse
 * handlers hit-test nodes, open a change gesture on both parameters at press, write them during
 * the drag relative to the values grabbed at press, and close the gestures at release. A
 * right-button press also starts a listen that mouseUp or the destructor ends.
 */
#include "EqCurveView.h"

#include "Fonts.h"
#include "ParameterLayout.h"
#include "Palette.h"
#include "SpectrumBackdrop.h"
#include "fj/Analog.h"
#include "vaz/EqCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// Frequency labels sit in this strip under the plot.
constexpr float labelRowHeight = 12.0f;
constexpr float hitRadius = 9.0f;
constexpr float activeHalo = 9.0f;   // the halo of a hovered or dragged node
// The axis spans 20 Hz × 1000 = 20 kHz, so positions use ln(hz / 20) / ln(1000).
const double logSpan = std::log(1000.0);   // 20 Hz to 20 kHz

// Before the host has prepared, bands are kept below 0.45 * 48 kHz = 21.6 kHz.
constexpr double unpreparedRate = 48000.0;

// Converts the normalised value back to real units (Hz, dB).
float plainValue(const juce::RangedAudioParameter& p) { return p.convertFrom0to1(p.getValue()); }

void setPlain(juce::RangedAudioParameter& p, float value)
{
    // The value is snapped to the range's legal value first, so a drag lands on the parameter's
    // limits and steps.
    p.setValueNotifyingHost(p.convertTo0to1(p.getNormalisableRange().snapToLegalValue(value)));
}

juce::String frequencyText(float hz)
{
    // 8000 gives "8.00 kHz", 440 gives "440 Hz"; 999.6 rounds to "1000 Hz".
    return hz >= 1000.0f ? juce::String(hz / 1000.0f, 2) + " kHz" : juce::String(juce::roundToInt(hz)) + " Hz";
}

} // namespace

// i = 0 gives 20 Hz and i = 95 gives 20 kHz; the midpoint, about i = 47.5, is roughly 632 Hz.
double EqCurveView::pointFrequency(int i) { return 20.0 * std::pow(1000.0, i / double(numPoints - 1)); }

bool EqCurveView::update(const vaz::EqSettings& eq, double sampleRate)
{
    // A non-positive rate falls back to 48 kHz.
    const auto bands = vaz::buildEqCurve(eq, sampleRate > 0.0 ? sampleRate : unpreparedRate);

    // dirty starts true, so the first call always repaints.
    bool changed = dirty || eq.on != eqOn;
    for (int i = 0; i < numPoints; ++i)
    {
        const auto db = (float) fj::analogMagnitudeDb(bands, pointFrequency(i));
        auto& stored = curveDb[(size_t) i];
        // Every point is still stored even after a change is found; only the comparison is
        // skipped.
        changed = changed || std::abs(db - stored) > 0.01f;
        stored = db;
    }

    dirty = false;
    eqOn = eq.on;
    if (changed)
        repaint();
    return changed;
}

EqCurveView::Scale EqCurveView::scale() const
{
    // For a 124 px view, the plot is 112, zero is at 56 and halfSpan is 52, so +18 dB lands at y
    // 4.
    const float plot = (float) getHeight() - labelRowHeight;
    if (plot <= 0.0f)
        return { plot, 0.0f, -4.0f };
    return { plot, plot / 2.0f, plot / 2.0f - 4.0f };
}

float EqCurveView::gainToY(float db) const
{
    const auto s = scale();
    // Gains beyond ±18 dB are pinned to the edge; with zero 56 and halfSpan 52, +9 dB gives y 30.
    return s.zero - s.halfSpan * std::clamp(db / rangeDb, -1.0f, 1.0f);
}

// For example, 2 kHz in a 300 px view gives 300 × ln(100) / ln(1000) = 200.
float EqCurveView::frequencyToX(double hz, float width) { return width * (float) (std::log(hz / 20.0) / logSpan); }

float EqCurveView::freqToX(float hz) const { return frequencyToX(hz, (float) getWidth()); }

juce::Point<float> EqCurveView::nodePos(int i) const
{
    const auto& node = nodes[(size_t) i];
    if (node.freq == nullptr || node.gain == nullptr)
        return {};
    return { freqToX(plainValue(*node.freq)), gainToY(plainValue(*node.gain)) };
}

juce::String EqCurveView::readout(int i) const
{
    const auto& node = nodes[(size_t) i];
    if (node.freq == nullptr || node.gain == nullptr)
        return {};
    return juce::String(node.name) + "  " + frequencyText(plainValue(*node.freq)) + "  "
         + vovuza::dbText(plainValue(*node.gain), 0);
}

int EqCurveView::nodeAt(juce::Point<float> p) const
{
    // Overlapping nodes go to the lowest slot.
    for (int i = 0; i < (int) nodes.size(); ++i)
        if (nodes[(size_t) i].freq != nullptr && nodes[(size_t) i].gain != nullptr
            && p.getDistanceFrom(nodePos(i)) <= hitRadius)
            return i;
    return -1;
}

bool EqCurveView::clearOfNodes(juce::Rectangle<int> box) const
{
    const auto area = box.toFloat();
    for (int i = 0; i < (int) nodes.size(); ++i)
        if (nodes[(size_t) i].freq != nullptr && nodes[(size_t) i].gain != nullptr)
        {
            const auto p = nodePos(i);
            // The distance runs from the node to the box's nearest point; anything within the halo
            // plus 1 px (10 px) blocks the box.
            if (p.getDistanceFrom(area.getConstrainedPoint(p)) <= activeHalo + 1.0f)
                return false;
        }
    return true;
}

juce::Rectangle<int> EqCurveView::placeClearOfNodes(int w, int h, int margin) const
{
    // Placement stays inside the plot, above the label row.
    const int plot = std::max(0, (int) scale().plotHeight);
    const int left = margin, right = getWidth() - margin - w;
    const int top = margin, bottom = plot - margin - h;
    const juce::Rectangle<int> corners[] = {
        { left, top, w, h }, { right, top, w, h }, { left, bottom, w, h }, { right, bottom, w, h },
    };
    // A box larger than the plot cannot fit anywhere.
    if (right < left || bottom < top)
        return corners[0];
    for (const auto& c : corners)
        if (clearOfNodes(c))
            return c;
    // Scans rows from the top in 2 px steps, each row left to right.
    for (int y = top; y <= bottom; y += 2)
        for (int x = left; x <= right; x += 2)
            if (clearOfNodes({ x, y, w, h }))
                return { x, y, w, h };
    return corners[0];
}

void EqCurveView::paint(juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto s = scale();
    const float plot = std::max(0.0f, s.plotHeight);

    g.setColour(ui::panel2);
    // Only the plot gets the background; the label row is left bare.
    g.fillRoundedRectangle(0.0f, 0.0f, W, plot, 3.0f);

    if (W > 0.0f)
    {
        g.setColour(ui::track);
        g.fillRect(0.0f, (float) (int) s.zero, W, 1.0f);
    }

    // Decades are drawn a little lighter than the other grid lines.
    const struct { float hz; const char* label; bool decade; } grid[] = {
        { 50, "50", false }, { 100, "100", true }, { 200, "200", false }, { 500, "500", false },
        { 1000, "1k", true }, { 2000, "2k", false }, { 5000, "5k", false }, { 10000, "10k", true },
    };
    g.setFont(ui::regular(9.0f));
    for (const auto& line : grid)
    {
        const auto x = (float) (int) freqToX(line.hz);
        g.setColour(line.decade ? ui::track.brighter(0.25f) : ui::track);
        g.fillRect(x, 0.0f, 1.0f, plot);
        g.setColour(ui::scaleText);
        g.drawText(line.label, juce::Rectangle<float>(x - 14.0f, s.plotHeight + 1.0f, 28.0f, 11.0f),
                   juce::Justification::centred, false);
    }

    // The backdrop comes after the grid and before the curve, so the curve stays on top.
    if (backdrop != nullptr)
        backdrop->paint(g, W, plot);

    juce::Path fill, line;
    // The fill runs from the 0 dB line along the curve and back to it, shading boosts above the
    // line and cuts below.
    fill.startNewSubPath(0.0f, s.zero);
    for (int i = 0; i < numPoints; ++i)
    {
        // Points are spread evenly across the width; this matches the axis because pointFrequency
        // is even in log frequency.
        const juce::Point<float> p((float) i * W / (float) (numPoints - 1), gainToY(curveDb[(size_t) i]));
        fill.lineTo(p);
        if (i == 0)
            line.startNewSubPath(p);
        else
            line.lineTo(p);
    }
    fill.lineTo(W, s.zero);
    fill.closeSubPath();
    // The curve is drawn fainter while the EQ is off.
    g.setColour(ui::eq2.withAlpha(eqOn ? 0.18f : 0.063f));
    g.fillPath(fill);
    g.setColour(ui::text.withAlpha(eqOn ? 1.0f : 0.35f));
    g.strokePath(line, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    for (int i = 0; i < (int) nodes.size(); ++i)
    {
        const auto& node = nodes[(size_t) i];
        if (node.freq == nullptr || node.gain == nullptr)
            continue;
        const bool active = i == hoverNode || i == dragNode;
        const auto p = nodePos(i);
        const float halo = active ? activeHalo : 7.0f;
        g.setColour(node.colour.withAlpha(active ? 0.35f : 0.2f));
        g.fillEllipse(p.x - halo, p.y - halo, 2.0f * halo, 2.0f * halo);
        g.setColour(node.colour);
        g.fillEllipse(p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f);
        // Only the dragged node carries the ring, and only while its listen is held.
        if (i == dragNode && listening != vaz::ListenTarget::none)
        {
            // The band being listened to: ringed in the LISTEN light's colour.
            g.setColour(ui::warn);
            g.drawEllipse(p.x - halo, p.y - halo, 2.0f * halo, 2.0f * halo, 1.5f);
        }

        if (active)
        {
            // Keep the text on the side away from the node, and out of what the owner covers.
            auto row = juce::Rectangle<float>(4.0f, 3.0f, W - 8.0f, 11.0f);
            const auto hidden = covered.toFloat();
            // If the owner's covered box overlaps the readout row, the row is trimmed on that
            // box's side: a box in the left half pushes the row's start 4 px past its right edge.
            if (hidden.intersects(row))
            {
                if (hidden.getCentreX() < W / 2.0f)
                    row.setLeft(std::max(row.getX(), hidden.getRight() + 4.0f));
                else
                    row.setRight(std::min(row.getRight(), hidden.getX() - 4.0f));
            }
            g.setColour(ui::text);
            g.setFont(ui::bold(9.0f));
            // A node left of centre gets right-aligned text, keeping the readout away from the
            // node.
            g.drawText(readout(i), row,
                       W / 2.0f > p.x ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
        }
    }
}

void EqCurveView::mouseMove(const juce::MouseEvent& e)
{
    const int hit = nodeAt(e.position);
    // Repaints only when the hovered node changes.
    if (hit == hoverNode)
        return;
    hoverNode = hit;
    setMouseCursor(hit >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void EqCurveView::mouseExit(const juce::MouseEvent&)
{
    hoverNode = -1;
    repaint();
}

void EqCurveView::mouseDown(const juce::MouseEvent& e)
{
    dragNode = nodeAt(e.position);
    // A press off every node leaves dragNode at -1, so the drag and release that follow do
    // nothing.
    if (dragNode < 0)
        return;
    const auto& node = nodes[(size_t) dragNode];
    // The start pointer and values are recorded so every drag step is measured from the press, not
    // from the last step.
    grab = { e.position, plainValue(*node.freq), plainValue(*node.gain) };
    nodeDrag.start(e.position);
    // Both gestures open even if only one axis ends up moving; mouseUp closes both.
    node.freq->beginChangeGesture();
    node.gain->beginChangeGesture();

    if (e.mods.isRightButtonDown() && audition != nullptr && node.band != vaz::ListenTarget::none)
    {
        listening = node.band;
        audition->listen(listening);
        repaint();
    }
}

void EqCurveView::mouseDrag(const juce::MouseEvent& e)
{
    if (dragNode < 0)
        return;
    const auto& node = nodes[(size_t) dragNode];
    const auto W = (float) getWidth();
    const auto s = scale();
    // The offset is the total movement since the press.
    const auto moved = nodeDrag.follow(e.position, e.mods) - grab.pointer;

    // Frequency by the distance dragged across the log axis, held within
    // 20 Hz to 20 kHz; gain by the distance up or down.
    grab.freqMoved = grab.freqMoved || ! juce::exactlyEqual(moved.x, 0.0f);
    grab.gainMoved = grab.gainMoved || ! juce::exactlyEqual(moved.y, 0.0f);
    if (grab.freqMoved && W > 0.0f)
        setPlain(*node.freq, (float) std::clamp(grab.freqHz * std::pow(1000.0, moved.x / W), 20.0, 20000.0));
    if (grab.gainMoved && s.halfSpan > 0.0f)
        setPlain(*node.gain, grab.gainDb - moved.y / s.halfSpan * rangeDb);
    repaint();
}

void EqCurveView::mouseUp(const juce::MouseEvent&)
{
    if (dragNode < 0)
        return;
    // Closes the gestures opened in mouseDown, then drops any listen.
    nodes[(size_t) dragNode].freq->endChangeGesture();
    nodes[(size_t) dragNode].gain->endChangeGesture();
    dragNode = -1;
    endListen();
    repaint();
}

void EqCurveView::endListen()
{
    // Only the view's own listen: a detector listen started since stays.
    if (audition != nullptr && listening != vaz::ListenTarget::none)
        audition->end(listening);
    // Cleared either way, so a second call sends nothing.
    listening = vaz::ListenTarget::none;
}

// Ends a listen left open if the view goes away mid-hold.
EqCurveView::~EqCurveView() { endListen(); }

void EqCurveView::mouseDoubleClick(const juce::MouseEvent& e)
{
    const int hit = nodeAt(e.position);
    if (hit < 0)
        return;
    // Resetting to 0 dB is its own gesture, separate from any drag.
    auto& gain = *nodes[(size_t) hit].gain;
    gain.beginChangeGesture();
    setPlain(gain, 0.0f);
    gain.endChangeGesture();
}
