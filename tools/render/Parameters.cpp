#include "Parameters.h"

#include "Json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace render {
namespace {

// A preset is a few kilobytes; a file this large is something else.
constexpr juce::int64 kMaxPresetBytes = 1 << 20;

// A preset never changes these: they belong to the session, not to the sound.
const char* const kSessionParameters[] = { "bypass", "delta", "guard" };

bool isSessionParameter(const juce::String& id)
{
    return std::any_of(std::begin(kSessionParameters), std::end(kSessionParameters),
                       [&id](const char* session) { return id == session; });
}

// The number a whole text spells, if it does (infinities and NaN included).
std::optional<double> numberIn(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const char* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<double> plainNumber(const juce::String& text)
{
    const auto number = numberIn(text);
    return number && std::isfinite(*number) ? number : std::nullopt;
}

// number is text read as a plain number; the text itself goes to the parameter's
// own conversion, so no digit is lost on the way.
float valueFromNumber(const juce::AudioProcessorParameter& parameter, double number, const juce::String& text)
{
    if (parameter.isDiscrete())
    {
        // Switches and choices: the plain value is the index of the step.
        const int last = parameter.getNumSteps() - 1;
        const double index = std::round(juce::jlimit(0.0, static_cast<double>(last), number));
        return static_cast<float>(index / last);
    }
    return parameter.getValueForText(text.trim());
}

// A value stored in a preset, read as the plug-in reads it: NaN stands for the
// default, an infinity for the end of the range it points to.
std::optional<float> valueFromPreset(const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto number = numberIn(text);
    if (! number)
        return std::nullopt;
    if (std::isnan(*number))
        return parameter.getDefaultValue();
    if (std::isinf(*number))
    {
        const juce::String beyondAnyRange = *number > 0 ? "1e30" : "-1e30";
        return valueFromNumber(parameter, *number > 0 ? 1e30 : -1e30, beyondAnyRange);
    }
    return valueFromNumber(parameter, *number, text);
}

juce::String rangeText(const juce::AudioProcessorParameter& parameter)
{
    if (parameter.isDiscrete())
    {
        juce::StringArray texts;
        const int last = parameter.getNumSteps() - 1;
        for (int i = 0; i <= last; ++i)
            texts.add(parameter.getText(static_cast<float>(i) / static_cast<float>(last), 64));
        return texts.joinIntoString(" / ");
    }
    const auto bottom = parameter.getText(0.0f, 64);
    const auto top = parameter.getText(1.0f, 64);
    const auto startsWithNumber = bottom.trimCharactersAtStart("+-").substring(0, 1).containsOnly("0123456789.");
    if (bottom.isNotEmpty() && startsWithNumber)
        return bottom + " .. " + top;

    // A knob whose bottom is a named position (OFF): find where the numbers start.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 24; ++i)
    {
        const float mid = 0.5f * (lo + hi);
        (parameter.getText(mid, 64) == bottom ? lo : hi) = mid;
    }
    return bottom + ", " + parameter.getText(hi, 64) + " .. " + top;
}

} // namespace

Problem parseAssignment(const std::string& text, Assignment& assignment)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return usageProblem("--set expects ID=VALUE, got \"" + text + "\"");
    assignment.id = juce::String(text.substr(0, equals)).trim();
    assignment.value = juce::String(text.substr(equals + 1)).trim();
    return {};
}

std::optional<float> valueFromText(const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    if (const auto number = plainNumber(text))
        return valueFromNumber(parameter, *number, text);

    const auto wanted = text.trim();
    if (wanted.isEmpty())
        return std::nullopt;
    if (parameter.isDiscrete())
    {
        const int last = parameter.getNumSteps() - 1;
        for (int i = 0; i <= last; ++i)
        {
            const float value = static_cast<float>(i) / static_cast<float>(last);
            if (parameter.getText(value, 64).equalsIgnoreCase(wanted))
                return value;
        }
        return std::nullopt;
    }
    // A text is taken only when the parameter reads it back the same, so that a
    // misread unit ("8 kHz" parsed as 8) is refused rather than applied.
    const float value = parameter.getValueForText(wanted);
    if (parameter.getText(value, 64).equalsIgnoreCase(wanted))
        return value;
    return std::nullopt;
}

const probe::NamedParameter* findParameter(const Parameters& parameters, const juce::String& id)
{
    for (const auto& p : parameters)
        if (p.id == id)
            return &p;
    return nullptr;
}

Problem applyAssignments(const Parameters& parameters, const std::vector<Assignment>& assignments)
{
    for (const auto& a : assignments)
    {
        const auto* p = findParameter(parameters, a.id);
        if (p == nullptr)
            return usageProblem("unknown parameter ID \"" + a.id.toStdString() + "\" (--list-params lists them)");
        const auto value = valueFromText(*p->parameter, a.value);
        if (! value)
            return usageProblem("cannot read \"" + a.value.toStdString() + "\" as a value of " + a.id.toStdString()
                                + " (use a plain number in its unit, or one of its texts: "
                                + rangeText(*p->parameter).toStdString() + ")");
        p->parameter->setValue(*value);
    }
    return {};
}

Problem applyPreset(const Parameters& parameters, const juce::File& preset)
{
    const auto path = preset.getFullPathName().toStdString();
    if (preset.isDirectory())
        return fileProblem("cannot read preset " + path + ": it is a folder");
    juce::FileInputStream stream(preset);
    if (stream.failedToOpen())
        return fileProblem("cannot read preset " + path + ": " + stream.getStatus().getErrorMessage().toStdString());
    if (stream.getTotalLength() > kMaxPresetBytes)
        return fileProblem("malformed preset " + path + ": larger than a preset can be");

    return applyPresetText(parameters, stream.readEntireStreamAsString(), path);
}

Problem applyPresetText(const Parameters& parameters, const juce::String& text, const std::string& path)
{
    // Presets never carry a document type declaration; one could define entities
    // that expand without bound, so such a file is refused before it is parsed.
    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
        return fileProblem("malformed preset " + path + ": it declares a document type, which a preset never does");

    juce::XmlDocument document(text);
    const auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        const auto reason = document.getLastParseError();
        return fileProblem("malformed preset " + path + ": "
                           + (reason.isEmpty() ? std::string("no XML element") : reason.toStdString()));
    }
    if (! root->getTagName().equalsIgnoreCase("STATE"))
        return fileProblem("malformed preset " + path + ": the root element is <" + root->getTagName().toStdString()
                           + ">, not <STATE>");

    // Read every value before changing any, so a bad file changes nothing.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> values;
    for (const auto& p : parameters)
    {
        if (isSessionParameter(p.id))
            continue;
        float value = p.parameter->getDefaultValue();
        for (const auto* node : root->getChildWithTagNameIterator("PARAM"))
        {
            if (node->getStringAttribute("id") != p.id)
                continue;
            const auto text = node->getStringAttribute("value", "0");
            const auto stored = valueFromPreset(*p.parameter, text);
            if (! stored)
                return fileProblem("malformed preset " + path + ": " + p.id.toStdString() + " has the value \""
                                   + text.toStdString() + "\"");
            value = *stored;
            break;
        }
        values.emplace_back(p.parameter, value);
    }
    for (const auto& [parameter, value] : values)
        parameter->setValue(value);
    return {};
}

std::vector<Setting> usedSettings(const Parameters& parameters, const std::vector<Assignment>& assignments)
{
    std::vector<Setting> result;
    for (const auto& p : parameters)
    {
        const bool assigned = std::any_of(assignments.begin(), assignments.end(),
                                          [&p](const Assignment& a) { return a.id == p.id; });
        if (assigned || std::abs(p.parameter->getValue() - p.parameter->getDefaultValue()) > 1e-6f)
            result.push_back({ p.id, p.parameter->getName(64), p.parameter->getCurrentValueAsText() });
    }
    return result;
}

void listParameters(const Parameters& parameters, bool json, std::ostream& out)
{
    if (json)
    {
        JsonWriter w(out);
        w.beginObject();
        w.key("parameters");
        w.beginArray();
        for (const auto& p : parameters)
        {
            w.beginObject();
            w.textField("id", p.id.toStdString());
            w.textField("name", p.parameter->getName(64).toStdString());
            w.textField("range", rangeText(*p.parameter).toStdString());
            w.textField("default", p.parameter->getText(p.parameter->getDefaultValue(), 64).toStdString());
            w.textField("value", p.parameter->getCurrentValueAsText().toStdString());
            w.endObject();
        }
        w.endArray();
        w.endObject();
        out << "\n";
        return;
    }

    out << juce::String("ID").paddedRight(' ', 15) << juce::String("Name").paddedRight(' ', 20)
        << juce::String("Range").paddedRight(' ', 28) << juce::String("Default").paddedRight(' ', 11) << "Value\n";
    for (const auto& p : parameters)
        out << p.id.paddedRight(' ', 15) << p.parameter->getName(64).paddedRight(' ', 20)
            << rangeText(*p.parameter).paddedRight(' ', 28)
            << p.parameter->getText(p.parameter->getDefaultValue(), 64).paddedRight(' ', 11)
            << p.parameter->getCurrentValueAsText() << "\n";
}

} // namespace render
