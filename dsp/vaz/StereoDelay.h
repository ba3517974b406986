#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace vaz {

// Two delay lines of one fixed length sharing a write index. A sample comes
// out length - 1 samples after it went in.
//
// Each line is a ring of length - 1 samples: the slot a sample is written to
// is read again one turn later, so delaying is a swap of the block with the
// ring, two loads and two stores per sample.
class StereoDelay
{
public:
    void prepare(int length)
    {
        const size_t slots = static_cast<size_t>(std::max(1, length) - 1);
        left.assign(slots, 0.0);
        right.assign(slots, 0.0);
        pos = 0;
    }

    void reset()
    {
        std::fill(left.begin(), left.end(), 0.0);
        std::fill(right.begin(), right.end(), 0.0);
        pos = 0;
    }

    // Delays n samples of both channels in place.
    void process(double* l, double* r, int n)
    {
        const size_t slots = left.size();
        if (slots == 0)
            return;   // a line of length 1 does not delay
        for (size_t done = 0, total = static_cast<size_t>(n); done < total;)
        {
            const size_t m = std::min(slots - pos, total - done);
            swap(left.data() + pos, l + done, m);
            swap(right.data() + pos, r + done, m);
            pos = pos + m == slots ? 0 : pos + m;
            done += m;
        }
    }

    // Stores n samples of both channels without reading anything out.
    void write(const double* l, const double* r, int n)
    {
        const size_t slots = left.size();
        if (slots == 0)
            return;
        const size_t total = static_cast<size_t>(n);
        // Only the last turn's samples stay; older ones would be overwritten.
        const size_t kept = std::min(total, slots);
        const size_t start = (pos + (total - kept)) % slots;
        writeRing(left, start, l + (total - kept), kept);
        writeRing(right, start, r + (total - kept), kept);
        pos = (pos + total) % slots;
    }

private:
    // What the ring held goes out, what the block held goes in.
    static void swap(double* ring, double* block, size_t m)
    {
        for (size_t k = 0; k < m; ++k)
        {
            const double out = ring[k];
            ring[k] = block[k];
            block[k] = out;
        }
    }

    // Copies in fixed chunks of four: a copy of a few hundred bytes costs less
    // so than as one call of variable length, which may become a string
    // instruction with a long start-up.
    static void copy(double* to, const double* from, size_t m)
    {
        size_t k = 0;
        for (; k + 4 <= m; k += 4)
            std::memcpy(to + k, from + k, 4 * sizeof(double));
        for (; k < m; ++k)
            to[k] = from[k];
    }

    static void writeRing(std::vector<double>& ring, size_t at, const double* in, size_t m)
    {
        const size_t first = std::min(m, ring.size() - at);
        copy(ring.data() + at, in, first);
        copy(ring.data(), in + first, m - first);
    }

    std::vector<double> left, right;
    size_t pos = 0;
};

} // namespace vaz
