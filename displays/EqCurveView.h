#pragma once

#include "Audition.h"
#include "FineAdjust.h"
#include "vaz/Listen.h"
#include "vaz/StripSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class SpectrumBackdrop;

// What the EQ section does: the summed magnitude of the pass filters and the
// four bands from 20 Hz to 20 kHz on a +-18 dB scale, filled against the 0 dB
// line, with draggable nodes for the bands the owner assigns (frequency
// sideways, gain up and down, a tenth as fast with Shift or Ctrl held;
// double-click returns the gain to 0 dB). A node is grabbed where it was
// pressed: it keeps its offset from the pointer, stays put until the pointer
// moves and then moves by the drag's own amount. Held with the right button, a
// node moves the same way and its band is listened to until the button comes
// up (the owner gives the listen request and each node's band).
//
// The curve is rebuilt from a settings snapshot with the band list the audio
// path uses and the bands' analog prototype magnitudes; the nodes read their
// parameters directly, so they follow every change at once.

class EqCurveView : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Node
    {
        juce::RangedAudioParameter* freq = nullptr;   // null: no node in this slot
        juce::RangedAudioParameter* gain = nullptr;
        juce::Colour colour;
        const char* name = "";
        vaz::ListenTarget band = vaz::ListenTarget::none;   // what a right-button hold listens to
    };

    static constexpr int numPoints = 96;
    static constexpr float rangeDb = 18.0f;

    // Filled once by the owner after construction; the view never owns the parameters.
    std::array<Node, 4> nodes {};

    // Where a right-button hold on a node asks to listen to its band; none
    // when null.
    vovuza::Audition* audition = nullptr;

    // Drawn behind the curve when set by the owner (the spectrum analyzer).
    const SpectrumBackdrop* backdrop = nullptr;

    // Recomputes the curve for the snapshot (sampleRate 0 before the host has
    // prepared) and repaints when the EQ switch changed, on the first call, or
    // when some point moved by more than 0.01 dB. Returns whether it repainted.
    bool update(const vaz::EqSettings& eq, double sampleRate);

    // Node i's centre in local coordinates; (0, 0) for a slot without parameters.
    juce::Point<float> nodePos(int i) const;

    // The node a press at p takes (within 9 px of its centre, the first slot
    // first), or -1.
    int nodeAt(juce::Point<float> p) const;

    // Where a box of w x h can lie in the plot, margin px from its edges,
    // clear of every node with its halo: the first free one of the plot's top
    // left, top right, bottom left and bottom right corners, else the free
    // place nearest the top (then the left); the top left corner when the
    // nodes leave no room at all.
    juce::Rectangle<int> placeClearOfNodes(int w, int h, int margin) const;

    // A part of the view that the owner covers with a control of its own (the
    // analyzer's selector): a node's readout keeps out of it.
    juce::Rectangle<int> covered;

    // The text shown for node i while it is hovered or dragged, e.g.
    // "HF  8.00 kHz  +3.5 dB".
    juce::String readout(int i) const;

    // Display frequency of curve point i: 20 Hz to 20 kHz, even in log frequency.
    static double pointFrequency(int i);

    // Where a frequency lies across a view of the given width: 20 Hz at 0, 20 kHz
    // at the width.
    static float frequencyToX(double hz, float width);

    const std::array<float, numPoints>& curve() const { return curveDb; }
    int hoveredNode() const { return hoverNode; }
    int draggedNode() const { return dragNode; }
    // The band the view is listening to while a node is held with the right
    // button; none otherwise.
    vaz::ListenTarget heldListen() const { return listening; }

    ~EqCurveView() override;

    void paint(juce::Graphics&) override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

private:
    struct Scale
    {
        float plotHeight, zero, halfSpan;
    };
    Scale scale() const;
    float gainToY(float db) const;
    float freqToX(float hz) const;
    bool clearOfNodes(juce::Rectangle<int> box) const;
    void endListen();

    std::array<float, numPoints> curveDb {};
    bool eqOn = true;
    bool dirty = true;
    int hoverNode = -1;
    int dragNode = -1;
    vaz::ListenTarget listening = vaz::ListenTarget::none;

    // The drag under way: where it started and the node's values then, and
    // whether each axis has moved yet (an axis the pointer has not moved along
    // is never written).
    struct Grab
    {
        juce::Point<float> pointer;
        float freqHz = 0.0f, gainDb = 0.0f;
        bool freqMoved = false, gainMoved = false;
    };
    Grab grab;
    ui::FineDrag nodeDrag;
};
