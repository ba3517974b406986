// The LV2's control ports on their way to the parameters (processor/lv2/HostControls.h),
// with a plain array standing for the parameters.
#include "HostControls.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Controls = vovuza::lv2::HostControls<3>;

struct Host
{
    Controls controls;
    std::array<float, 3> parameter { 0, 0, 0 };   // what the parameters hold
    std::array<float, 3> port { 0, 0, 0 };        // what the host's ports hold

    // One block: the ports read (doubling stands for the legal value), then the
    // values the audio runs at.
    std::array<float, 3> block(bool restored = false)
    {
        std::array<float, 3> heard {};
        for (std::size_t row = 0; row < 3; ++row)
        {
            if (restored)
                controls.takeAsRead(row, port[row]);
            else
                controls.read(row, port[row], [](float v) { return 2 * v; });
            heard[row] = controls.value(row, parameter[row]);
        }
        return heard;
    }
    int handOver()
    {
        return controls.handOver([this](std::size_t row, float v) { parameter[row] = v; });
    }
};

TEST(HostControls, AMovedPortCountsAtOnceAndReachesItsParameterWhenHandedOver)
{
    Host h;
    h.block();
    EXPECT_EQ(h.handOver(), 3) << "the first block takes every port";
    h.port[1] = 5;
    EXPECT_EQ(h.block(), (std::array<float, 3> { 0, 10, 0 })) << "the host's value, before the parameter has it";
    EXPECT_EQ(h.parameter[1], 0);
    EXPECT_EQ(h.handOver(), 1);
    EXPECT_EQ(h.parameter[1], 10);
    EXPECT_EQ(h.handOver(), 0) << "nothing moved since";
    EXPECT_EQ(h.block(), (std::array<float, 3> { 0, 10, 0 }));
}

TEST(HostControls, APortTheHostLeavesAloneNeverOverridesTheParameter)
{
    Host h;
    h.block();
    h.handOver();
    h.parameter[2] = 7;   // the editor, a preset
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.block()[2], 7);
    EXPECT_EQ(h.handOver(), 0);
    EXPECT_EQ(h.parameter[2], 7);
}

TEST(HostControls, TheHostsValueWinsOverAnEditWhileItIsOnItsWay)
{
    Host h;
    h.block();
    h.handOver();
    h.port[0] = 3;
    h.block();
    h.parameter[0] = 1;   // an edit before the hand-over
    EXPECT_EQ(h.block()[0], 6);
    h.handOver();
    EXPECT_EQ(h.parameter[0], 6);
    EXPECT_EQ(h.block()[0], 6);
}

TEST(HostControls, AfterARestoreThePortsCountAsReadAndPendingValuesAreDropped)
{
    Host h;
    h.block();
    h.handOver();
    h.port[0] = 4;
    h.block();                 // taken, not handed over yet
    h.controls.forgetPending();
    h.parameter = { 1, 2, 3 };   // the restored state
    EXPECT_EQ(h.block(true), (std::array<float, 3> { 1, 2, 3 }));
    EXPECT_EQ(h.handOver(), 0);
    EXPECT_EQ(h.block(), (std::array<float, 3> { 1, 2, 3 })) << "ports the host left alone override the state";
    h.port[2] = 1;
    EXPECT_EQ(h.block(), (std::array<float, 3> { 1, 2, 2 }));
}

} // namespace
