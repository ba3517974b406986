#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace vaz {

// Two delay lines of one fixed length sharing a write index. A sample comes
// out length - 1 samples after it went in.
class StereoDelay
{
public:
    void prepare(int length)
    {
        left.assign(static_cast<size_t>(length), 0.0);
        right.assign(static_cast<size_t>(length), 0.0);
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
        // In steps short enough that every sample read was written before the
        // step began: save what leaves, store what enters, hand out what left.
        const size_t step = std::min(left.size() - 1, kStep);
        double outL[kStep], outR[kStep];
        for (size_t done = 0, total = static_cast<size_t>(n); done < total;)
        {
            const size_t m = std::min(step, total - done);
            if (m == 0)
                return;   // a line of length 1 does not delay
            const size_t from = pos + 1 == left.size() ? 0 : pos + 1;
            readRing(left, from, outL, m);
            readRing(right, from, outR, m);
            writeRing(left, pos, l + done, m);
            writeRing(right, pos, r + done, m);
            copy(l + done, outL, m);
            copy(r + done, outR, m);
            pos = wrap(pos + m);   // m < length
            done += m;
        }
    }

    // Stores n samples of both channels without reading anything out.
    void write(const double* l, const double* r, int n)
    {
        const size_t total = static_cast<size_t>(n);
        const size_t length = left.size();
        if (total < length)
        {
            writeRing(left, pos, l, total);
            writeRing(right, pos, r, total);
            pos = wrap(pos + total);
            return;
        }
        // Only the last length samples stay; older ones would be overwritten.
        const size_t start = (pos + (total - length)) % length;
        writeRing(left, start, l + (total - length), length);
        writeRing(right, start, r + (total - length), length);
        pos = (pos + total) % length;
    }

private:
    static constexpr size_t kStep = 128;

    // An index below twice the length, brought into the line without a
    // division: a per-block modulo costs more than the short copies around it.
    size_t wrap(size_t index) const { return index >= left.size() ? index - left.size() : index; }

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

    static void readRing(const std::vector<double>& ring, size_t from, double* out, size_t m)
    {
        const size_t first = std::min(m, ring.size() - from);
        copy(out, ring.data() + from, first);
        copy(out + first, ring.data(), m - first);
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
