#pragma once

// The values an LV2 host sets on the plug-in's control ports, on their way to
// the parameters. The audio thread reads the ports each block and takes a
// value only when the host has moved it (a port the host leaves alone never
// overrides the editor, a preset or a restored state). A taken value counts
// for the audio at once; the parameter itself, which notifies its listeners
// (the editor, the tree), takes it later on another thread (handOver). Until
// it has, the audio keeps hearing the host's value instead of the parameter's.
// Lock-free on the audio thread; handOver and forgetPending are called from
// one non-audio thread at a time. Plain C++.

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vovuza::lv2 {

template <std::size_t rows>
class HostControls
{
public:
    // Audio thread: the port of row holds portValue. When the host has moved it
    // since the last block, the row takes legal(portValue), the value its
    // parameter will hold. Returns whether it moved.
    template <typename Legal>
    bool read(std::size_t row, float portValue, Legal&& legal)
    {
        // NaN (never read) differs from every value: the first block takes them all.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
        if (portValue == lastRead[row])
            return false;
#pragma GCC diagnostic pop
        lastRead[row] = portValue;
        hostValue[row].store(legal(portValue), std::memory_order_relaxed);
        hostSerial[row].fetch_add(1, std::memory_order_release);
        hostOwns[row] = true;
        return true;
    }

    // Audio thread: after a state was restored, the ports' present values count
    // as read: the restored values stand until the host moves a port.
    void takeAsRead(std::size_t row, float portValue)
    {
        lastRead[row] = portValue;
        hostOwns[row] = false;
    }

    // Audio thread: the value row runs at: the host's while its parameter has
    // not yet taken it, the parameter's otherwise.
    float value(std::size_t row, float parameterValue)
    {
        if (hostOwns[row]
            && handedOver[row].load(std::memory_order_acquire) == hostSerial[row].load(std::memory_order_relaxed))
            hostOwns[row] = false;
        return hostOwns[row] ? hostValue[row].load(std::memory_order_relaxed) : parameterValue;
    }

    // Non-audio thread: gives each value the host set since the last call to
    // apply(row, value), which sets the parameter. Returns how many it gave.
    template <typename Apply>
    int handOver(Apply&& apply)
    {
        int count = 0;
        for (std::size_t row = 0; row < rows; ++row)
        {
            const auto serial = hostSerial[row].load(std::memory_order_acquire);
            if (serial == handedOver[row].load(std::memory_order_relaxed))
                continue;
            apply(row, hostValue[row].load(std::memory_order_relaxed));
            handedOver[row].store(serial, std::memory_order_release);
            ++count;
        }
        return count;
    }

    // Non-audio thread, while the audio thread is not running (a state restore):
    // values not yet handed over are dropped.
    void forgetPending()
    {
        for (std::size_t row = 0; row < rows; ++row)
            handedOver[row].store(hostSerial[row].load(std::memory_order_acquire), std::memory_order_release);
    }

private:
    // Audio thread only.
    std::array<float, rows> lastRead = filled(std::numeric_limits<float>::quiet_NaN());
    std::array<bool, rows> hostOwns {};
    // Written by the audio thread, read by the other.
    std::array<std::atomic<float>, rows> hostValue {};
    std::array<std::atomic<std::uint32_t>, rows> hostSerial {};
    // Written by the other thread, read by the audio thread.
    std::array<std::atomic<std::uint32_t>, rows> handedOver {};

    static std::array<float, rows> filled(float x)
    {
        std::array<float, rows> a {};
        a.fill(x);
        return a;
    }
};

} // namespace vovuza::lv2
