/*
 * Resolves what --preset names and lists the presets available: factory presets from the list
 * built into the program, and user presets from the user folder. Typed names are matched loosely
 * through presetNameKey. applyFactoryPreset then compares the exact name that choosePreset stored.
 */
#include "PresetCatalogue.h"

#include "Json.h"

namespace render {
namespace {

juce::String juceText(const std::string& text)
{
    // The explicit length makes the conversion take the whole UTF-8 text, without relying on a
    // terminator.
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

std::string nameKey(const juce::String& name)
{
    return vovuza::presetNameKey(name.toStdString());
}

} // namespace

juce::File userPresetFolder()
{
    return juce::File(juceText(vovuza::userPresetFolder()));
}

juce::Array<juce::File> userPresets()
{
    // Only the folder itself is searched, not its subfolders, and only files ending in the preset
    // extension.
    auto files = userPresetFolder().findChildFiles(juce::File::findFiles, false,
                                                   juce::String("*") + vovuza::kPresetExtension);
    // All files share one folder, so sorting by full path orders them by file name.
    files.sort();
    return files;
}

Problem choosePreset(const std::string& value, juce::File& file, juce::String& factoryName)
{
    const auto typed = juce::String::fromUTF8(value.c_str());
    // A relative value resolves against the working directory. An absolute one stays as typed.
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile(typed);
    // Both outputs are cleared first, so on success exactly one is set and on failure neither is.
    file = juce::File();
    factoryName.clear();
    // An existing path wins over a preset name, even one that matches a factory preset.
    if (path.exists())
    {
        file = path;
        return {};
    }

    const auto key = nameKey(typed);
    // Factory presets are searched first, so a user preset with the same key as a factory one is
    // never chosen by name.
    for (const auto& preset : vovuza::factoryPresetFiles())
        if (nameKey(juceText(preset.name)) == key)
        {
            factoryName = juceText(preset.name);
            return {};
        }
    for (const auto& user : userPresets())
        if (nameKey(user.getFileNameWithoutExtension()) == key)
        {
            file = user;
            return {};
        }

    // A value that looks like a path is kept even if nothing exists there, so the error comes from
    // reading that file rather than from the name lookup.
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
    for (const auto& preset : vovuza::factoryPresetFiles())
        if (juceText(preset.name) == name)
            return applyPresetDocument(parameters, { preset.root, {} });
    return fileProblem("no factory preset named \"" + name.toStdString() + "\"");
}

void listPresets(bool json, std::ostream& out)
{
    const auto factory = vovuza::factoryPresetFiles();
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
            w.textField("name", p.name);
            w.textField("description_en", p.descriptionEn);
            w.textField("description_es", p.descriptionEs);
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

    // The column is as wide as the longest factory name, plus two spaces.
    int width = 0;
    for (const auto& p : factory)
        width = std::max(width, juceText(p.name).length());
    out << "Factory presets:\n";
    for (const auto& p : factory)
        out << "  " << juceText(p.name).paddedRight(' ', width + 2) << juceText(p.descriptionEn) << "\n";
    out << "\nYour presets, in " << folder << ":\n";
    // An empty folder still gets a line, so the heading is never left bare.
    if (user.isEmpty())
        out << "  (none yet)\n";
    for (const auto& f : user)
        out << "  " << f.getFileNameWithoutExtension() << "\n";
}

} // namespace render
