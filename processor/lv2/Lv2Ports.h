#pragma once

// The LV2 plug-in's ports, built from the parameter table: the audio ports,
// the latency and enable ports, then one control input per parameter row in
// row order, Bypass excepted (the host's enable switch is the LV2's bypass).
// The bundle's description and the plug-in's code both read this layout, so a
// row added to the table gets its port in both. Plain C++.

#include "vaz/ParameterTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vovuza::lv2 {

// The plug-in's identity and the state property of the framework's LV2 client
// it replaces; sessions saved by either name them, so they never change.
inline constexpr std::string_view kPluginUri = "urn:vezuzuzo:vovuza";
inline constexpr std::string_view kUiUri = "urn:vezuzuzo:vovuza:UI";
inline constexpr std::string_view kStateUri = "urn:vezuzuzo:vovuza:StateString";
inline constexpr std::string_view kBinary = "libVovuza.so";

enum class PortKind
{
    audioIn,
    keyIn,       // the Key input: optional, the host's sidechain
    audioOut,
    latency,     // control output, the plug-in's latency in samples
    enabled,     // control input designated lv2:enabled
    parameter,   // control input of one parameter row
};

struct FixedPort
{
    PortKind kind;
    std::string_view symbol, name;
};

// The ports before the parameters, in index order. The audio ports keep the
// indices and symbols (and so the connections hosts save) of the framework's
// client, which the LV2 had before.
inline constexpr FixedPort kFixedPorts[] = {
    { PortKind::audioIn, "audio_in_1", "In L" },
    { PortKind::audioIn, "audio_in_2", "In R" },
    { PortKind::keyIn, "audio_in_3", "Key L" },
    { PortKind::keyIn, "audio_in_4", "Key R" },
    { PortKind::audioOut, "audio_out_1", "Out L" },
    { PortKind::audioOut, "audio_out_2", "Out R" },
    { PortKind::latency, "latency", "Latency" },
    { PortKind::enabled, "enabled", "Enabled" },
};

inline constexpr std::uint32_t kInL = 0, kInR = 1, kKeyL = 2, kKeyR = 3, kOutL = 4, kOutR = 5, kLatency = 6,
                               kEnabled = 7;
inline constexpr std::uint32_t kFirstParameterPort = std::size(kFixedPorts);

// The row whose place the enable port takes.
inline constexpr std::size_t kBypassRow = vaz::param::indexOf("bypass");
static_assert(kBypassRow < vaz::param::kCount);

inline constexpr std::size_t kParameterPorts = vaz::param::kCount - 1;
inline constexpr std::uint32_t kPortCount = kFirstParameterPort + kParameterPorts;

// The parameter row of each parameter port, in port order.
inline constexpr std::array<std::size_t, kParameterPorts> kPortRows = [] {
    std::array<std::size_t, kParameterPorts> rows {};
    std::size_t next = 0;
    for (std::size_t row = 0; row < vaz::param::kCount; ++row)
        if (row != kBypassRow)
            rows[next++] = row;
    return rows;
}();

// The port of a parameter row; kPortCount for Bypass.
constexpr std::uint32_t portOfRow(std::size_t row)
{
    if (row == kBypassRow || row >= vaz::param::kCount)
        return kPortCount;
    return kFirstParameterPort + static_cast<std::uint32_t>(row < kBypassRow ? row : row - 1);
}

// The row of a port; kCount for a port that is no parameter's.
constexpr std::size_t rowOfPort(std::uint32_t port)
{
    return port >= kFirstParameterPort && port < kPortCount ? kPortRows[port - kFirstParameterPort]
                                                            : vaz::param::kCount;
}

// The lowest and highest plain values a row's control takes. A filter with an
// OFF position spans 0 (OFF) to its highest frequency, whichever end that is.
constexpr float lowest(const vaz::param::Facts& f)
{
    return f.mapping == vaz::param::Mapping::offThenLog ? 0.0f : (f.lo < f.hi ? f.lo : f.hi);
}

constexpr float highest(const vaz::param::Facts& f) { return f.lo < f.hi ? f.hi : f.lo; }

} // namespace vovuza::lv2
