#include "Parameters.h"

#include "Json.h"
#include "NumberText.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>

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
    return vovuza::parseNumber(text.toStdString());
}

// A plain number from a preset, brought into the parameter's range: it goes to
// the parameter's own conversion written out in full, so no digit is lost.
float valueFromNumber(const juce::AudioProcessorParameter& parameter, double number)
{
    if (parameter.isDiscrete())
    {
        // Switches and choices: the plain value is the index of the step.
        const int last = parameter.getNumSteps() - 1;
        const double index = std::round(juce::jlimit(0.0, static_cast<double>(last), number));
        return static_cast<float>(index / last);
    }
    return parameter.getValueForText(juce::String(numberText(number)));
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
        return valueFromNumber(parameter, *number > 0 ? 1e30 : -1e30);   // beyond any range
    return valueFromNumber(parameter, *number);
}

} // namespace

bool startsWithNumber(const juce::String& text)
{
    return text.trimCharactersAtStart("+-").substring(0, 1).containsOnly("0123456789.");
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
    if (bottom.isNotEmpty() && startsWithNumber(bottom))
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
        const auto* p = findParameter(parameters, juce::String(a.id));
        if (p == nullptr)
            return usageProblem("unknown parameter ID \"" + a.id + "\" (--list-params lists them)");
        float value = 0.0f;
        if (auto problem = readValue(*p->parameter, a.id, a.value, value))
            return problem;
        p->parameter->setValue(value);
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
                                          [&p](const Assignment& a) { return juce::String(a.id) == p.id; });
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
