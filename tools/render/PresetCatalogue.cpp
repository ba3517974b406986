#include "PresetCatalogue.h"

#include "FactoryPresetFiles.h"
#include "Json.h"
#include "PresetPlaces.h"

namespace render {
namespace {

// A name as the command line may spell it: lower case, no spaces, every dash a
// hyphen.
juce::String nameKey(const juce::String& name)
{
    juce::String key;
    for (auto c : name.toLowerCase())
    {
        if (juce::CharacterFunctions::isWhitespace(c))
            continue;
        const bool dash = (c >= 0x2010 && c <= 0x2015) || c == 0x2212;
        key += dash ? juce::juce_wchar('-') : c;
    }
    return key;
}

const FactoryPreset* findFactory(const std::vector<FactoryPreset>& presets, const juce::String& key)
{
    for (const auto& p : presets)
        if (nameKey(p.name) == key)
            return &p;
    return nullptr;
}

} // namespace

std::vector<FactoryPreset> factoryPresets()
{
    std::vector<FactoryPreset> presets;
    for (std::size_t i = 0; i < resources::factoryPresetCount(); ++i)
    {
        const auto file = resources::factoryPresetFile(i);
        const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(file.bytes), static_cast<int>(file.size));
        const auto root = juce::XmlDocument::parse(text);
        if (root == nullptr)
            continue;
        presets.push_back({ root->getStringAttribute("presetName"), root->getStringAttribute("descriptionEn"),
                            root->getStringAttribute("descriptionEs"), text });
    }
    return presets;
}

juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile(vovuza::kUserPresetFolder);
}

juce::Array<juce::File> userPresets()
{
    auto files = userPresetFolder().findChildFiles(juce::File::findFiles, false,
                                                   juce::String("*") + vovuza::kPresetExtension);
    files.sort();
    return files;
}

Problem choosePreset(const std::string& value, juce::File& file, juce::String& factoryName)
{
    const auto typed = juce::String::fromUTF8(value.c_str());
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile(typed);
    file = juce::File();
    factoryName.clear();
    if (path.exists())
    {
        file = path;
        return {};
    }

    const auto key = nameKey(typed);
    const auto factory = factoryPresets();
    if (const auto* preset = findFactory(factory, key))
    {
        factoryName = preset->name;
        return {};
    }
    for (const auto& user : userPresets())
        if (nameKey(user.getFileNameWithoutExtension()) == key)
        {
            file = user;
            return {};
        }

    if (typed.containsChar('/') || typed.endsWithIgnoreCase(vovuza::kPresetExtension))
    {
        file = path;
        return {};
    }
    return fileProblem("no preset named \"" + value + "\": neither a file, a factory preset nor one of yours"
                       " (--list-presets lists them)");
}

Problem applyFactoryPreset(const Parameters& parameters, const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (preset.name == name)
            return applyPresetText(parameters, preset.text, "\"" + name.toStdString() + "\" (factory)");
    return fileProblem("no factory preset named \"" + name.toStdString() + "\"");
}

void listPresets(bool json, std::ostream& out)
{
    const auto factory = factoryPresets();
    const auto user = userPresets();
    const auto folder = userPresetFolder().getFullPathName().toStdString();

    if (json)
    {
        JsonWriter w(out);
        w.beginObject();
        w.key("factory");
        w.beginArray();
        for (const auto& p : factory)
        {
            w.beginObject();
            w.textField("name", p.name.toStdString());
            w.textField("description_en", p.descriptionEn.toStdString());
            w.textField("description_es", p.descriptionEs.toStdString());
            w.endObject();
        }
        w.endArray();
        w.textField("user_folder", folder);
        w.key("user");
        w.beginArray();
        for (const auto& f : user)
        {
            w.beginObject();
            w.textField("name", f.getFileNameWithoutExtension().toStdString());
            w.textField("file", f.getFullPathName().toStdString());
            w.endObject();
        }
        w.endArray();
        w.endObject();
        out << "\n";
        return;
    }

    int width = 0;
    for (const auto& p : factory)
        width = std::max(width, p.name.length());
    out << "Factory presets:\n";
    for (const auto& p : factory)
        out << "  " << p.name.paddedRight(' ', width + 2) << p.descriptionEn << "\n";
    out << "\nYour presets, in " << folder << ":\n";
    if (user.isEmpty())
        out << "  (none yet)\n";
    for (const auto& f : user)
        out << "  " << f.getFileNameWithoutExtension() << "\n";
}

} // namespace render
