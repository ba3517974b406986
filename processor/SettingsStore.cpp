#include "SettingsStore.h"

#include "NumberText.h"
#include "StateIo.h"

#include <cmath>
#include <filesystem>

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

// Whether the framework may read the settings file: there is none yet, or it is
// a small regular file whose text passes the checks a saved state passes. The
// file is read inside the host's process, and some malformed texts send the
// framework's XML reader into an endless loop; a pipe would block it.
bool isSafeToRead(const juce::File& file)
{
    if (! file.exists())
        return true;
    const auto bytes = readRegularFile(file, kMaxSettingsBytes);
    if (! bytes)
        return false;
    const auto xml = parseStateText(static_cast<const char*>(bytes->getData()), bytes->getSize());
    if (xml == nullptr)
        return false;
    // Values are written as attributes. The framework reads a value held as
    // child XML by writing that XML out as one line, and its writer follows a
    // null line ending where text and elements are mixed: refuse any such child.
    for (const auto* value : xml->getChildIterator())
        if (value->getFirstChildElement() != nullptr)
            return false;
    return true;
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
    if (isSafeToRead(settingsFile()))
    {
        auto file = globalSettings();
        const juce::ScopedLock lock(file->getLock());
        if (file->containsKey(key))
            value = isNonZeroNumber(file->getValue(key)) ? 1 : 0;
    }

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
    if (! isSafeToRead(path))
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
