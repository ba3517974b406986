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

int readSetting(std::atomic<int>& cache, const char* key, int defaultValue)
{
    const int cached = cache.load();
    if (cached >= 0)
        return cached;

    int value = defaultValue;
    {
        auto file = globalSettings();
        const juce::ScopedLock lock(file->getLock());
        if (file->containsKey(key))
            value = file->getValue(key).getIntValue();
    }
    value = value != 0 ? 1 : 0;
    cache.store(value);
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
