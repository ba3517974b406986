#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// The hover hints of the editor's controls, both views, in one table. A hint is
// a bilingual tooltip (Texts.h). Each is found by the parameter ID of its
// control, or, for a control without a parameter, by its component ID ("comp",
// "meters", "eq_curve", "led_column", "learn", "presets", "undo", "redo", "copy",
// "language", "hints", the LISTEN switches "gate_listen" and "comp_listen",
// the header's LISTEN light "listen"); the hit-shape buttons share "tr_shape", the FOCUS
// buttons "focus", the A and B buttons "a_b". "key_missing" is the note a
// KEY switch adds while no key input is connected. The hint of every EQ knob
// that listens to its band (ui::listenTargetOf) ends with how, in both views.

namespace ui {

// The hint of a control in the large strip, and of the controls only one view has.
juce::String hint(std::string_view id);

// The hint of a compact view control: where its quick control stands for more
// than the large strip's (LOW, HIGH, OUTPUT, ...) it says so; otherwise the same
// as hint().
juce::String compactHint(std::string_view id);

// Whether the table has a hint for id.
bool hasHint(std::string_view id);

// The hint of a KEY switch (gate_key, comp_key) that is on while the host sends
// no key: first that no key input is connected, then the switch's own hint.
juce::String keyWithoutInputHint(std::string_view id);

} // namespace ui
