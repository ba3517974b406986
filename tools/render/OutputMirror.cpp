/*
 * Keeps the input samples not yet matched and checks each output block against them bit for bit,
 * so a pass-through render can skip measuring its output until the first sample differs. Each
 * input block must be fed before the output it lines up with, or the output is taken to differ.
 */
#include "OutputMirror.h"

#include <cstring>

namespace render {

void OutputMirror::input(const float* interleaved, size_t frames)
{
    if (! same)
        return;
    // The used front part is erased only once it is at least half the buffer, so the cost of
    // erasing stays in proportion to what was appended.
    if (head > 0 && head >= waiting.size() / 2)
    {
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
    waiting.insert(waiting.end(), interleaved, interleaved + frames * channels);
}

bool OutputMirror::output(const float* interleaved, size_t frames)
{
    if (! same)
        return false;
    const size_t count = frames * channels;
    // Compared bit for bit: a -0 for a +0 is a different output.
    if (waiting.size() - head < count || std::memcmp(interleaved, waiting.data() + head, count * sizeof(float)) != 0)
    {
        // The mirror never turns back on, so the kept samples are freed at once.
        same = false;
        waiting = {};
        head = 0;
        return false;
    }
    head += count;
    matched += static_cast<int64_t>(frames);
    return true;
}

} // namespace render
