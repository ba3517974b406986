#pragma once

#include "vaz/StripSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

// Settings that sound but that the compact view does not show. The expand
// control carries a dot while any is active, and its hint lists them. A row is
// active while one of its parameters stands anywhere but at its default in the
// parameter table.

namespace hidden {

// One setting the compact view does not show: its key, its line of the hint in
// both languages, and when it counts as active.
struct Row
{
    const char* key;
    const char* es;   // UTF-8
    const char* en;
    bool (*active)(const vaz::StripSettings&);
};

// The keys of the active rows, in the order the hint lists them. Gains count
// even with the EQ off, compressor settings even with the compressor off.
std::vector<const char*> activeKeys(const vaz::StripSettings& s);

// The row of a key; nullptr for an unknown key.
const Row* find(const char* key);

// The bilingual hint of the expand control (Spanish, U+001F, English) for the
// current view.
juce::String expandTip(bool expanded, const std::vector<const char*>& activeKeys);

} // namespace hidden
