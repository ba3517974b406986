#include "SettingsStore.h"

namespace vovuza {

std::atomic<int> currentLang { -1 };
std::atomic<int> currentTips { -1 };

std::unique_ptr<juce::PropertiesFile> globalSettings()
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
    return std::make_unique<juce::PropertiesFile>(options);
}

namespace {

// Whether text starts with a number other than zero: optional white space and
// sign, then decimal digits. Only zero-ness matters, so no digit count can
// overflow ("4294967296" is not zero); text that is not a number reads as zero.
bool isNonZeroNumber(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (*p != '0')
            return true;
    return false;
}

} // namespace

int readSetting(std::atomic<int>& cache, const char* key, int defaultValue)
{
    const int cached = cache.load();
    if (cached >= 0)
        return cached;

    int value = defaultValue != 0 ? 1 : 0;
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
    auto file = globalSettings();
    file->setValue(key, value ? 1 : 0);
    file->saveIfNeeded();
}

int defaultLanguage()
{
    return juce::SystemStats::getUserLanguage().startsWithIgnoreCase("es") ? 0 : 1;
}

} // namespace vovuza
