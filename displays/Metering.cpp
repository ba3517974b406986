#include "Metering.h"

#include <cmath>

namespace meters {

float barFraction(float level)
{
    if (! (level > 0.0f))
        return 0.0f;
    const float db = 20.0f * std::log10(level);
    if (! (db > -100.0f) || db < -60.0f)
        return 0.0f;
    if (db > 6.0f)
        return 1.0f;
    return (db + 60.0f) / 66.0f;
}

juce::String holdText(float hold)
{
    if (! (hold > 0.0f))
        return "-inf";
    return juce::String(std::max(-100.0f, 20.0f * std::log10(hold)), 1);
}

} // namespace meters
