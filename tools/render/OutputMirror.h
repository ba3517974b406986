#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether a render's output is, so far, its input sample for sample (as at
// default settings, where the plug-in passes the audio through unchanged). Such
// an output measures exactly as the input did, so its meter can wait: only when
// an output sample first differs does the output need measuring, from its start.
// The input samples not yet matched (the plug-in's latency and one block) are
// kept until the output they line up with comes out.

namespace render {

class OutputMirror
{
public:
    // on: false where the output is measured in any case.
    OutputMirror(int channels, bool on) : channels(static_cast<size_t>(channels)), same(on) {}

    bool holds() const { return same; }
    // The output frames that were the input's until it stopped matching.
    int64_t matchedFrames() const { return matched; }

    void input(const float* interleaved, size_t frames);
    // Whether these output frames are the input's next ones; once one differs,
    // false from then on.
    bool output(const float* interleaved, size_t frames);

private:
    const size_t channels;
    bool same;
    int64_t matched = 0;
    std::vector<float> waiting;   // input samples, from head on, not yet lined up with output
    size_t head = 0;
};

} // namespace render
