#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours: a dark console with muted section colours. Every
// component draws with these and only these.

namespace ui {

inline const juce::Colour bg { 0xFF121614 };       // window; text of a switch that is on
inline const juce::Colour panel { 0xFF1A201D };    // panels, menus, alert windows
inline const juce::Colour panel2 { 0xFF232A26 };   // raised: knob body, text editors, tooltips
inline const juce::Colour track { 0xFF2B332F };    // knob track, switch that is off, outlines
inline const juce::Colour text { 0xFFECE6DA };     // main text, knob pointer, switch that is on
inline const juce::Colour textDim { 0xFF8A948E };  // captions, scales, text of a switch that is off
inline const juce::Colour eq1 { 0xFFC98A72 };
inline const juce::Colour eq2 { 0xFF93C9A0 };
inline const juce::Colour eq3 { 0xFF8FB0C8 };
inline const juce::Colour eq4 { 0xFFCBB79A };
inline const juce::Colour dyn { 0xFFD9B45A };      // transients and compressor (brass)
inline const juce::Colour gate { 0xFFB7A6D9 };     // gate (lilac)
inline const juce::Colour cons { 0xFFC9905E };     // console saturation (copper)
inline const juce::Colour warn { 0xFFE5534B };     // overloads and warnings

// Small numbers on scales (knobs, meters): the main text at 72 %, brighter
// than captions, so that thin strokes such as a minus sign stay visible.
inline const juce::Colour scaleText = text.withAlpha(0.72f);

} // namespace ui
