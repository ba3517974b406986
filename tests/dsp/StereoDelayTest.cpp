#include "vaz/StereoDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A line of length L hands out each sample L - 1 samples after it went in,
// whether the blocks before were delayed or only stored, and whatever their
// sizes: shorter than the line, as long, or several times longer.
struct DelayCase { int length; std::vector<int> blocks; };

class StereoDelayCases : public ::testing::TestWithParam<DelayCase> {};

TEST_P(StereoDelayCases, EverySampleComesOutLengthMinusOneLater)
{
    const auto& [length, blocks] = GetParam();
    vaz::StereoDelay delay;
    delay.prepare(length);

    const int delaySamples = length - 1;
    auto inputL = [](int i) { return 1.0 + i; };
    auto inputR = [](int i) { return -0.5 - 3.0 * i; };

    int at = 0, checked = 0;
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k < blocks.size(); ++k)
        {
            const int n = blocks[k];
            std::vector<double> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
            {
                l[static_cast<size_t>(i)] = inputL(at + i);
                r[static_cast<size_t>(i)] = inputR(at + i);
            }
            // Every other block is only stored: the next delayed one must still
            // find it in the line.
            if ((k + static_cast<size_t>(round)) % 2 == 1)
                delay.write(l.data(), r.data(), n);
            else
            {
                delay.process(l.data(), r.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const int from = at + i - delaySamples;
                    ASSERT_EQ(l[static_cast<size_t>(i)], from < 0 ? 0.0 : inputL(from)) << "sample " << at + i;
                    ASSERT_EQ(r[static_cast<size_t>(i)], from < 0 ? 0.0 : inputR(from)) << "sample " << at + i;
                    ++checked;
                }
            }
            at += n;
        }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, StereoDelayCases,
                         ::testing::Values(DelayCase { 1, { 5, 1, 7 } },
                                           DelayCase { 2, { 1, 3, 1, 2, 4 } },
                                           DelayCase { 73, { 32, 72, 73, 74, 1, 200, 64, 146, 147, 512 } },
                                           DelayCase { 300, { 512, 299, 300, 301, 7, 128, 129, 900 } }));

} // namespace
