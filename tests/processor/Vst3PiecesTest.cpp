// The VST3 client's guard against host blocks longer than the host announced:
// the pieces it hands on cover the block exactly once, in order, on every bus.
// The SDK's headers are not written for this project's warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "Vst3Pieces.h"
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Steinberg::Vst::AudioBusBuffers;
using Steinberg::Vst::ProcessData;

struct Piece
{
    int numSamples;
    std::vector<std::ptrdiff_t> offsets;   // of every channel pointer, all buses, inputs first
};

TEST(Vst3Pieces, LongBlocksAreHandedOnInConsecutivePieces)
{
    std::vector<float> left(100), right(100), mono(100);
    std::array<float*, 2> stereoIn { left.data(), right.data() };
    std::array<float*, 1> monoOut { mono.data() };

    const struct { int numSamples, maxSamples; std::vector<int> pieces; } cases[] = {
        { 64, 64, { 64 } },            // as announced: passed on whole
        { 10, 64, { 10 } },
        { 65, 64, { 64, 1 } },
        { 100, 32, { 32, 32, 32, 4 } },
        { 7, 1, { 1, 1, 1, 1, 1, 1, 1 } },
        { 50, 0, { 50 } },             // nothing announced: passed on whole
    };
    for (const auto& k : cases)
    {
        AudioBusBuffers in[2], out[1];
        in[0].numChannels = 2;
        in[0].channelBuffers32 = stereoIn.data();
        in[1].numChannels = 0;         // a bus without channels
        out[0].numChannels = 1;
        out[0].channelBuffers32 = monoOut.data();
        ProcessData data;
        data.numSamples = k.numSamples;
        data.numInputs = 2;
        data.inputs = in;
        data.numOutputs = 1;
        data.outputs = out;

        std::vector<Piece> seen;
        vovuza::processInPieces<float>(data, k.maxSamples, [&](ProcessData& piece) {
            Piece p { piece.numSamples, {} };
            EXPECT_EQ(piece.numInputs, 2);
            EXPECT_EQ(piece.numOutputs, 1);
            EXPECT_EQ(piece.inputs[1].numChannels, 0);
            for (int c = 0; c < 2; ++c)
                p.offsets.push_back(piece.inputs[0].channelBuffers32[c] - stereoIn[static_cast<size_t>(c)]);
            p.offsets.push_back(piece.outputs[0].channelBuffers32[0] - mono.data());
            seen.push_back(p);
        });

        ASSERT_EQ(seen.size(), k.pieces.size()) << k.numSamples << " in " << k.maxSamples;
        std::ptrdiff_t start = 0;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ(seen[i].numSamples, k.pieces[i]) << k.numSamples << " in " << k.maxSamples << ", piece " << i;
            for (const auto offset : seen[i].offsets)
                EXPECT_EQ(offset, start) << k.numSamples << " in " << k.maxSamples << ", piece " << i;
            start += seen[i].numSamples;
        }
        // The host's own tables are left as they were.
        EXPECT_EQ(in[0].channelBuffers32, stereoIn.data());
        EXPECT_EQ(stereoIn[0], left.data());
        EXPECT_EQ(monoOut[0], mono.data());
    }
}

// Null channel pointers (an inactive bus) stay null in every piece.
TEST(Vst3Pieces, NullChannelsStayNull)
{
    std::vector<float> a(40);
    std::array<float*, 2> channels { a.data(), nullptr };
    AudioBusBuffers in[1], out[1];
    in[0].numChannels = 2;
    in[0].channelBuffers32 = channels.data();
    out[0].numChannels = 2;
    out[0].channelBuffers32 = nullptr;
    ProcessData data;
    data.numSamples = 40;
    data.numInputs = 1;
    data.inputs = in;
    data.numOutputs = 1;
    data.outputs = out;

    int pieces = 0;
    vovuza::processInPieces<float>(data, 16, [&](ProcessData& piece) {
        EXPECT_EQ(piece.inputs[0].channelBuffers32[0], a.data() + 16 * pieces);
        EXPECT_EQ(piece.inputs[0].channelBuffers32[1], nullptr);
        EXPECT_EQ(piece.outputs[0].channelBuffers32, nullptr);
        ++pieces;
    });
    EXPECT_EQ(pieces, 3);
}

} // namespace
