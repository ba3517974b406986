/*
 * Builds the four Turtle files of the LV2 bundle as strings from the port tables, the parameter
 * facts and a list of presets. describeBundle is the only entry point here that produces files; it
 * calls one writer per file, and each writer starts with the same prefix block so every file
 * parses on its own. pluginDescription walks every port index and hands it to the audio,
 * fixed-control or parameter writer. Each preset is named twice under the same URI from presetUri:
 * in the manifest, so hosts find it, and in presets.ttl with its port values. Every number goes
 * through turtleNumber.
 */
#include "Lv2Description.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace vovuza::lv2 {
namespace {

using vaz::param::Facts;
using vaz::param::Mapping;
using vaz::param::Text;

// Each generated file begins with these prefixes, so any prefix used in a triple below must be
// declared here.
constexpr const char* kPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "\n";

// Copies a view into a std::string so it can be joined with operator+.
std::string text(std::string_view s) { return std::string(s); }

// A Turtle string literal.
std::string quoted(std::string_view s)
{
    // Quotes and backslashes get a backslash and a newline becomes the two characters \n, so a"b
    // is written as "a\"b".
    std::string out = "\"";
    for (const char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
        {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The plug-in's subject, written as a full URI in angle brackets.
std::string plugin() { return "<" + text(kPluginUri) + ">"; }
// Port groups share the plug-in URI with a suffix, for example "key" becomes <plugin-uri:key>.
std::string group(const char* name) { return "<" + text(kPluginUri) + ":" + name + ">"; }
// A preset's URI adds ":preset:" and its name, so the name must be usable inside a URI.
std::string presetUri(const PresetDescription& p) { return "<" + text(kPluginUri) + ":preset:" + p.name + ">"; }

// The ratio's notation: the framework's units have none.
constexpr const char* kRatioUnit = "[ a units:Unit ; rdfs:label \"ratio\" ; units:symbol \":1\" ; units:render \"%.1f:1\" ]";

void writeAudioPort(std::ostringstream& out, std::uint32_t index, const FixedPort& port)
{
    const bool output = port.kind == PortKind::audioOut;
    // The channel is taken from the name's last letter: a name ending in 'R' is the right channel,
    // and any other ending is the left.
    const bool right = port.name.back() == 'R';
    out << "        a lv2:" << (output ? "OutputPort" : "InputPort") << ", lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.name) << " ;\n"
        << "        pg:group " << group(port.kind == PortKind::keyIn ? "key" : output ? "out" : "in") << " ;\n"
        << "        lv2:designation pg:" << (right ? "right" : "left");
    // The key ports are marked side-chain and optional, which lets a host leave them unconnected.
    if (port.kind == PortKind::keyIn)
        out << " ;\n        lv2:portProperty lv2:isSideChain, lv2:connectionOptional";
}

void writeFixedControlPort(std::ostringstream& out, std::uint32_t index, const FixedPort& port)
{
    const bool latency = port.kind == PortKind::latency;
    // The latency port is the only fixed control port that is an output; every other one written
    // here is the enable switch.
    out << "        a lv2:" << (latency ? "OutputPort" : "InputPort") << ", lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.name) << " ;\n";
    // Latency is reported as a whole number of frames from 0 to 192000 and is kept off generic
    // editors.
    if (latency)
        out << "        lv2:designation lv2:latency ;\n"
            << "        lv2:portProperty lv2:reportsLatency, lv2:integer, pprops:notOnGUI ;\n"
            << "        lv2:minimum 0 ;\n        lv2:maximum 192000 ;\n        units:unit units:frame";
    else
        out << "        lv2:designation lv2:enabled ;\n"
            << "        lv2:portProperty lv2:toggled ;\n"
            << "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1";
}

void writeParameterPort(std::ostringstream& out, std::uint32_t index, const Facts& f)
{
    // Every parameter port is an input control port whose symbol is the parameter's id, with its
    // range taken from lowest and highest.
    out << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(f.id) << " ;\n"
        << "        lv2:name " << quoted(f.name) << " ;\n"
        << "        lv2:default " << turtleNumber(f.defaultValue) << " ;\n"
        << "        lv2:minimum " << turtleNumber(lowest(f)) << " ;\n"
        << "        lv2:maximum " << turtleNumber(highest(f));
    switch (f.mapping)
    {
        case Mapping::toggle:
            out << " ;\n        lv2:portProperty lv2:toggled";
            break;
        case Mapping::choice:
            out << " ;\n        lv2:portProperty lv2:integer, lv2:enumeration";
            // Choices are numbered 0 to hi inclusive, so hi = 3 writes four scale points valued
            // 0.0 to 3.0; choices must hold at least hi + 1 labels.
            for (int i = 0; i <= static_cast<int>(f.hi); ++i)
                out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(f.choices[i]) << " ; rdf:value "
                    << turtleNumber(static_cast<float>(i)) << " ]";
            break;
        case Mapping::logarithmic:
            out << " ;\n        lv2:portProperty pprops:logarithmic";
            break;
        case Mapping::offThenLog:
            // LV2 describes neither an OFF position below a frequency scale nor a
            // scale that falls: the control is linear, with OFF named.
            out << " ;\n        lv2:scalePoint [ rdfs:label \"OFF\" ; rdf:value 0.0 ]";
            break;
        case Mapping::linear:
            break;
    }
    // The ratio has no unit in the units vocabulary, so it gets the inline unit above instead of a
    // URI; unitUri returns empty for it in any case.
    if (f.text == Text::ratio)
        out << " ;\n        units:unit " << kRatioUnit;
    else if (const auto unit = unitUri(f.text); ! unit.empty())
        out << " ;\n        units:unit <" << unit << ">";
}

std::string manifest(const std::vector<PresetDescription>& presets)
{
    std::ostringstream out;
    out << kPrefixes;
    // The manifest names the plug-in and its binary and points to dsp.ttl for the rest of its
    // description.
    out << plugin() << "\n    a lv2:Plugin ;\n    lv2:binary <" << kBinary << "> ;\n    rdfs:seeAlso <dsp.ttl> .\n\n";
    // The window follows the editor's own size (EXPAND, MINIMIZE), never the user's
    // drag. Said here rather than in ui.ttl: hosts ask lilv's world for it without
    // loading the interface's own file (Ardour's LV2Plugin::ui_is_resizable), and a
    // GTK2 window Ardour keeps resizable only grows with the editor, never shrinks.
    out << "<" << kUiUri << ">\n    a ui:X11UI ;\n    ui:binary <" << kBinary << "> ;\n"
        << "    lv2:optionalFeature ui:noUserResize ;\n    rdfs:seeAlso <ui.ttl> .\n";
    // Each preset is listed under the same URI presetDescriptions uses, with rdfs:seeAlso pointing
    // hosts to presets.ttl for its values.
    for (const auto& p : presets)
        out << "\n" << presetUri(p) << "\n    a pset:Preset ;\n    lv2:appliesTo " << plugin()
            << " ;\n    rdfs:label " << quoted(p.label) << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    return out.str();
}

std::string pluginDescription(int minorVersion, int microVersion)
{
    std::ostringstream out;
    out << kPrefixes;
    // The key group is declared as the side chain of the main input, and the output group takes
    // its source from that input.
    out << group("in") << "\n    a pg:InputGroup, pg:StereoGroup ;\n    lv2:symbol \"in\" ;\n    rdfs:label \"Input\" .\n\n"
        << group("key") << "\n    a pg:InputGroup, pg:StereoGroup ;\n    lv2:symbol \"key\" ;\n    rdfs:label \"Key\" ;\n"
        << "    pg:sideChainOf " << group("in") << " .\n\n"
        << group("out") << "\n    a pg:OutputGroup, pg:StereoGroup ;\n    lv2:symbol \"out\" ;\n"
        << "    rdfs:label \"Output\" ;\n    pg:source " << group("in") << " .\n\n";

    out << plugin() << "\n"
        << "    a lv2:Plugin, lv2:DynamicsPlugin, doap:Project ;\n"
        << "    doap:name \"Vovuza\" ;\n"
        << "    rdfs:comment \"Console channel strip: filters, four-band EQ, gate, transient shaper, compressor, "
           "console saturation and output stage.\" ;\n"
        << "    doap:maintainer [ a foaf:Person ; foaf:name \"Vezuzuzo\" ] ;\n"
        << "    lv2:minorVersion " << minorVersion << " ;\n"
        << "    lv2:microVersion " << microVersion << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, urid:map, opts:options, bufsz:boundedBlockLength ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    ui:ui <" << kUiUri << "> ;\n"
        << "    pg:mainInput " << group("in") << " ;\n"
        << "    pg:mainOutput " << group("out") << " ;\n"
        << "    lv2:port [\n";
    // Port indices run from 0 to kPortCount - 1; the blocks are separated by "] , [" so that every
    // port becomes one entry of a single lv2:port list.
    for (std::uint32_t index = 0; index < kPortCount; ++index)
    {
        if (index > 0)
            out << "\n    ] , [\n";
        // Indices from kFirstParameterPort onwards are parameters, found through rowOfPort;
        // indices below it come from kFixedPorts and are either control or audio ports.
        if (index >= kFirstParameterPort)
            writeParameterPort(out, index, vaz::param::kFacts[rowOfPort(index)]);
        else if (const auto& port = kFixedPorts[index]; port.kind == PortKind::latency || port.kind == PortKind::enabled)
            writeFixedControlPort(out, index, port);
        else
            writeAudioPort(out, index, port);
    }
    out << "\n    ] .\n";
    return out.str();
}

std::string uiDescription()
{
    std::ostringstream out;
    out << kPrefixes;
    // The editor needs the host's parent window, idle calls and direct access to the instance,
    // while resizing, options and URID mapping are optional.
    out << "<" << kUiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:parent, ui:idleInterface, <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "    lv2:optionalFeature ui:resize, opts:options, urid:map ;\n"
        << "    lv2:extensionData ui:idleInterface .\n";
    return out.str();
}

std::string presetDescriptions(const std::vector<PresetDescription>& presets)
{
    std::ostringstream out;
    out << kPrefixes;
    for (const auto& p : presets)
    {
        // The preset's subject, type and label are always written; the comment is only added when
        // it is not empty.
        out << presetUri(p) << "\n    a pset:Preset ;\n    lv2:appliesTo " << plugin() << " ;\n"
            << "    rdfs:label " << quoted(p.label);
        if (! p.comment.empty())
            out << " ;\n    rdfs:comment " << quoted(p.comment);
        bool first = true;
        for (std::size_t row = 0; row < vaz::param::kCount; ++row)
        {
            // Rows the preset leaves unset, and the Bypass row, are skipped, so loading a preset
            // never changes the bypass state.
            if (! p.values[row] || row == kBypassRow)
                continue;
            // The first value that is written opens the lv2:port list, and each later one adds " ,
            // [" to it; a preset without any values ends right after its label or comment.
            out << (first ? " ;\n    lv2:port [\n" : " , [\n")
                << "        lv2:symbol " << quoted(vaz::param::kFacts[row].id) << " ;\n"
                << "        pset:value " << turtleNumber(*p.values[row]) << "\n    ]";
            first = false;
        }
        out << " .\n\n";
    }
    return out.str();
}

} // namespace

std::string turtleNumber(float value)
{
    // Nine significant digits give back the same float.
    char buffer[48];
    // Nine significant digits are enough for any float to read back to the same value, as the
    // comment above says.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    std::string s = buffer;
    // Turtle reads a number without a point or exponent as an integer, so 1.0f, formatted as "1",
    // becomes "1.0"; "0.5" and "1e+20" are left as they are.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string unitUri(Text t)
{
    constexpr const char* units = "http://lv2plug.in/ns/extensions/units#";
    // dB, Hz (including the Hz notation with an OFF position) and milliseconds map to their units,
    // and both kinds of percent map to pc; the remaining notations fall through to an empty
    // string.
    switch (t)
    {
        case Text::db: return std::string(units) + "db";
        case Text::hz:
        case Text::offHz: return std::string(units) + "hz";
        case Text::ms: return std::string(units) + "ms";
        case Text::signedPercent:
        case Text::percent: return std::string(units) + "pc";
        case Text::q:
        case Text::ratio:
        case Text::onOff:
        case Text::choice: break;
    }
    return {};
}

std::vector<BundleFile> describeBundle(const std::vector<PresetDescription>& presets, int minorVersion,
                                       int microVersion)
{
    // The names are fixed because the manifest refers to dsp.ttl, ui.ttl and presets.ttl through
    // rdfs:seeAlso.
    return { { "manifest.ttl", manifest(presets) },
             { "dsp.ttl", pluginDescription(minorVersion, microVersion) },
             { "ui.ttl", uiDescription() },
             { "presets.ttl", presetDescriptions(presets) } };
}

} // namespace vovuza::lv2
