#pragma once

#include <juce_core/juce_core.h>

// Bilingual texts. A tooltip carries both languages in one string, Spanish
// first, then the unit separator U+001F, then English; the tooltip window
// shows the half of the current language. Other texts are chosen with
// langEn() when they are drawn.

namespace ui {

inline constexpr juce::juce_wchar tipSeparator = 0x1f;

// es + U+001F + en; both arguments are UTF-8.
juce::String tip(const char* es, const char* en);

// The interface language: true for English, false for Spanish. A user setting
// shared by every instance in the process.
bool langEn();

// The half of a bilingual tooltip in the given language; a tooltip without the
// separator is the same in both.
juce::String tipHalf(const juce::String& tooltip, bool english);

} // namespace ui
