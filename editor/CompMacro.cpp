/*
 * Maps the COMP knob's 0..1 position to compressor settings and back, and formats its texts. For
 * example, v = 0.5 gives a threshold of -10 dB and a ratio of 2.75:1, with makeup 1 and on 1.
 * position(true, -10) returns 0.5 again.
 */
#include "CompMacro.h"

#include <algorithm>

namespace macro {

Targets targets(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    // Makeup is always written as 1, and the compressor is on only for v above 0.
    return { -20.0f * v, 1.5f + 2.5f * v, 1.0f, v > 0.0f ? 1.0f : 0.0f };
}

double position(bool compOn, float thresholdDb)
{
    return compOn ? std::clamp(-thresholdDb / 20.0, 0.0, 1.0) : 0.0;
}

juce::String valueText(double v) { return juce::String(juce::roundToInt(v * 100.0)) + " %"; }

juce::String readout(bool compOn, float ratio, float thresholdDb)
{
    if (! compOn)
        return "OFF";
    // Ratios below 99.5 show one decimal, for example 4 -> "4.0".
    const auto ratioText = ratio >= 99.5f ? juce::String::fromUTF8("\xe2\x88\x9e") : juce::String(ratio, 1);
    return ratioText + juce::String::fromUTF8(":1  \xc2\xb7  ") + juce::String(juce::roundToInt(thresholdDb))
         + " dB";
}

} // namespace macro
