/*
 * Finds the hosted plug-in's parameters by string ID and sets them from typed assignments, preset
 * documents or an output level in dB. It also describes every parameter as a table or as JSON.
 * Each lookup is a linear scan of the list in host order. A setter stops at the first Problem and
 * leaves the earlier assignments applied. A preset document gives rows of the shared parameter
 * table, and a row the hosted plug-in does not list is skipped.
 */
#include "Parameters.h"

#include "Json.h"
#include "ParameterRange.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>

namespace render {

bool startsWithNumber(const juce::String& text)
{
    // Any run of leading signs is removed, then only the first character left is checked: "-20.0
    // dB", "--5" and ".5" start with a number, "OFF" does not.
    return text.trimCharactersAtStart("+-").substring(0, 1).containsOnly("0123456789.");
}

juce::String rangeText(const juce::AudioProcessorParameter& parameter, const std::string& id)
{
    if (parameter.isDiscrete())
    {
        juce::StringArray texts;
        // The steps are spread evenly over 0..1. With 3 steps, last is 2 and the texts are read at
        // 0, 0.5 and 1.
        const int last = parameter.getNumSteps() - 1;
        for (int i = 0; i <= last; ++i)
            texts.add(parameter.getText(static_cast<float>(i) / static_cast<float>(last), 64));
        return texts.joinIntoString(" / ");
    }
    const auto bottom = parameter.getText(0.0f, 64);
    const auto top = parameter.getText(1.0f, 64);
    const auto row = vaz::param::indexOf(id);
    // IDs not in the table (indexOf gives kCount) and rows with another mapping show only their
    // two ends.
    if (row == vaz::param::kCount || vaz::param::kFacts[row].mapping != vaz::param::Mapping::offThenLog)
        return bottom + " .. " + top;

    // A knob whose bottom is a named position (OFF): the numbers start at the
    // row's first frequency.
    const auto& facts = vaz::param::kFacts[row];
    // The row's lowest frequency is turned into the parameter's 0..1 position, so the number shown
    // after the named bottom is the plug-in's own text for it.
    return bottom + ", " + parameter.getText(vovuza::range::to0to1(facts, facts.lo), 64) + " .. " + top;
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
        // IDs must match exactly. An unknown ID stops the loop, and the assignments before it stay
        // set.
        const auto* p = findParameter(parameters, juce::String(a.id));
        if (p == nullptr)
            return usageProblem("unknown parameter ID \"" + a.id + "\" (--list-params lists them)");
        float value = 0.0f;
        // readValue turns the typed text into a normalised value. If it fails, this parameter is
        // left untouched.
        if (auto problem = readValue(*p->parameter, a.id, a.value, value))
            return problem;
        p->parameter->setValue(value);
    }
    return {};
}

Problem applyPreset(const Parameters& parameters, const juce::File& preset)
{
    return applyPresetDocument(parameters, vovuza::readPresetFile(preset.getFullPathName().toStdString()));
}

Problem applyPresetDocument(const Parameters& parameters, const vovuza::PresetDocument& preset)
{
    // A document without a root is a file the reader refused, and the reader's own message is
    // returned.
    if (! preset.root)
        return fileProblem(preset.problem);
    for (const auto& value : vovuza::presetSettings(*preset.root).values)
    {
        // Each value names its row in the parameter table. A row whose ID the host does not list
        // is skipped without a problem.
        const auto& id = vaz::param::kFacts[value.row].id;
        if (const auto* p = findParameter(parameters, juce::String::fromUTF8(id.data(), static_cast<int>(id.size()))))
            p->parameter->setValue(value.normalised);
    }
    return {};
}

std::vector<std::string> presetWarnings(const juce::File& preset)
{
    std::vector<std::string> warnings;
    // A default-constructed File means no preset was given.
    if (preset == juce::File())
        return warnings;
    const auto path = preset.getFullPathName().toStdString();
    const auto document = vovuza::readPresetFile(path);
    // A refused file gives no warnings here, because applyPresetDocument already reports it.
    if (document.root)
        for (const auto& unread : vovuza::presetSettings(*document.root).unread)
            warnings.push_back(vovuza::unreadValueWarning(path, unread));
    return warnings;
}

Problem setOutputDb(const Parameters& parameters, double db)
{
    const auto* output = findParameter(parameters, kOutputId);
    if (output == nullptr)
        return pluginProblem("the plug-in has no parameter \"output\" to reach a loudness with");
    // The dB number goes through the parameter's own text parsing, so the plug-in decides where it
    // falls in 0..1. Once the parameter exists, this always returns no problem.
    output->parameter->setValue(output->parameter->getValueForText(juce::String(numberText(db))));
    return {};
}

bool atDefault(const probe::NamedParameter& parameter)
{
    // The tolerance on the normalised scale absorbs float rounding between setValue and getValue.
    return std::abs(parameter.parameter->getValue() - parameter.parameter->getDefaultValue()) <= 1e-6f;
}

std::vector<Setting> usedSettings(const Parameters& parameters, const std::vector<Assignment>& assignments)
{
    std::vector<Setting> result;
    for (const auto& p : parameters)
    {
        const bool assigned = std::any_of(assignments.begin(), assignments.end(),
                                          [&p](const Assignment& a) { return juce::String(a.id) == p.id; });
        // A parameter assigned its default value is still listed, because it was set on the
        // command line.
        if (assigned || ! atDefault(p))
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
            w.textField("range", rangeText(*p.parameter, p.id.toStdString()).toStdString());
            w.textField("default", p.parameter->getText(p.parameter->getDefaultValue(), 64).toStdString());
            w.textField("value", p.parameter->getCurrentValueAsText().toStdString());
            w.endObject();
        }
        w.endArray();
        w.endObject();
        // The JSON object has no newline of its own, so one ends the output.
        out << "\n";
        return;
    }

    // The columns have fixed minimum widths. A longer text is not cut, so it pushes the rest of
    // its row to the right.
    out << juce::String("ID").paddedRight(' ', 15) << juce::String("Name").paddedRight(' ', 20)
        << juce::String("Range").paddedRight(' ', 28) << juce::String("Default").paddedRight(' ', 11) << "Value\n";
    for (const auto& p : parameters)
        out << p.id.paddedRight(' ', 15) << p.parameter->getName(64).paddedRight(' ', 20)
            << rangeText(*p.parameter, p.id.toStdString()).paddedRight(' ', 28)
            << p.parameter->getText(p.parameter->getDefaultValue(), 64).paddedRight(' ', 11)
            << p.parameter->getCurrentValueAsText() << "\n";
}

} // namespace render
