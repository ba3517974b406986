#include "Metering.h"

#include "DecimalText.h"

#include <algorithm>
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

void follow(std::array<float, 2>& levels, float& hold, const std::array<float, 2>& peaks)
{
    for (size_t c = 0; c < 2; ++c)
        levels[c] = std::max(decay * levels[c], peaks[c]);
    hold = std::max({ hold, peaks[0], peaks[1] });
}

float inputLevelDb(const std::array<float, 2>& inPeak, double inputGainDb)
{
    const float peak = std::max(inPeak[0], inPeak[1]);
    float peakDb = -100.0f;
    if (peak > 0.0f)
        peakDb = std::max(-100.0f, 20.0f * std::log10(peak));
    return (float) inputGainDb + peakDb;
}

juce::String holdText(float hold)
{
    if (! (hold > 0.0f))
        return "-inf";
    return vovuza::decimalText(std::max(-100.0f, 20.0f * std::log10(hold)), 1);
}

} // namespace meters
