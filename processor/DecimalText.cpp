/*
 * Writes fixed decimals with the framework's conversion, then drops a minus that precedes only
 * zeros and points.
 */
#include "DecimalText.h"

namespace vovuza {

juce::String decimalText(double value, int decimals)
{
    const auto text = juce::String(value, decimals);
    if (text.startsWithChar('-') && text.substring(1).containsOnly("0."))
        return text.substring(1);
    return text;
}

} // namespace vovuza
