#include "SettingsStore.h"

#include "NumberText.h"
#include "StateIo.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace vovuza {

std::atomic<int> currentLang { -1 };
std::atomic<int> currentTips { -1 };

namespace {

// The settings file is a few hundred bytes; anything larger is something else.
constexpr juce::int64 kMaxSettingsBytes = 64 * 1024;

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vovuza";
    options.filenameSuffix = ".settings";
    options.folderName = "Vezuzuzo";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// The settings file's XML: a small regular file whose text passes the checks a
// saved state passes. The file is read inside the host's process, some
// malformed texts send the framework's XML reader into an endless loop, and a
// pipe would block it. None when there is no such file.
std::unique_ptr<juce::XmlElement> settingsXml(const juce::File& file)
{
    const auto bytes = readRegularFile(file, kMaxSettingsBytes);
    if (! bytes)
        return {};
    return parseStateText(static_cast<const char*>(bytes->getData()), bytes->getSize());
}

// Whether an element holds text and elements side by side, at any depth. The
// framework loads a value held as XML by writing that XML out as one line, and
// its writer follows a null line ending where text and elements are mixed.
bool holdsMixedContent(const juce::XmlElement& element)
{
    bool text = false, elements = false;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            text = true;
        else if (holdsMixedContent(*child))
            return true;
        else
            elements = true;
    }
    return text && elements;
}

// Whether the framework may load the file and save it again: there is none
// yet, or it is one this library reads, with no value the framework cannot
// load or save.
bool isSafeToLoad(const juce::File& file)
{
    if (! file.exists())
        return true;
    const auto xml = settingsXml(file);
    if (xml == nullptr)
        return false;
    for (const auto* value : xml->getChildIterator())
    {
        if (holdsMixedContent(*value))
            return false;
        // Saving, the framework tries every value's text as XML, with the reader
        // that loops on some malformed texts: text with markup must pass the
        // checks a state passes.
        const auto text = value->getStringAttribute("val");
        if (text.containsChar('<') && parseStateText(text.toRawUTF8(), text.getNumBytesAsUTF8()) == nullptr)
            return false;
    }
    return true;
}

// The text stored under key, read from the file's XML as the framework lays it
// out (the last value of that name wins). A value held as XML rather than as
// text is not a number this library wrote: it reads as text that is not one.
std::optional<juce::String> storedText(const juce::File& file, const char* key)
{
    if (! file.exists())
        return {};
    const auto xml = settingsXml(file);
    if (xml == nullptr || ! xml->hasTagName("PROPERTIES"))
        return {};
    std::optional<juce::String> found;
    for (const auto* value : xml->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == key)
            found = value->getFirstChildElement() != nullptr ? juce::String("<") : value->getStringAttribute("val");
    return found;
}

} // namespace

juce::File settingsFile()
{
    return settingsOptions().getDefaultFile();
}

std::unique_ptr<juce::PropertiesFile> globalSettings()
{
    return std::make_unique<juce::PropertiesFile>(settingsOptions());
}

namespace {

// Whether the stored text starts with a number whose whole part is not zero;
// text that does not start with a number reads as zero.
bool isNonZeroNumber(const juce::String& text)
{
    const auto number = parseLeadingNumber(text.toStdString());
    return number && std::abs(std::trunc(*number)) > 0.0;   // NaN compares false
}

} // namespace

int readSetting(std::atomic<int>& cache, const char* key, int defaultValue)
{
    const int cached = cache.load();
    if (cached >= 0)
        return cached;

    int value = defaultValue != 0 ? 1 : 0;
    if (const auto text = storedText(settingsFile(), key))
        value = isNonZeroNumber(*text) ? 1 : 0;

    // A write made meanwhile wins over what the file said.
    int unread = -1;
    if (! cache.compare_exchange_strong(unread, value))
        return unread;
    return value;
}

void writeSetting(std::atomic<int>& cache, const char* key, bool value)
{
    cache.store(value ? 1 : 0);
    const auto path = settingsFile();
    if (! isSafeToLoad(path))
    {
        // Nothing in it can be read, and a write replaces it whole, as the
        // framework's own write does after a failed read. A directory, pipe or
        // device in its place is left alone: the cached value holds until the
        // library is unloaded.
        std::error_code error;
        if (! std::filesystem::is_regular_file(path.getFullPathName().toStdString(), error) || ! path.deleteFile())
            return;
    }
    auto file = globalSettings();
    file->setValue(key, value ? 1 : 0);
    file->saveIfNeeded();
}

int defaultLanguage()
{
    return juce::SystemStats::getUserLanguage().startsWithIgnoreCase("es") ? 0 : 1;
}

} // namespace vovuza
