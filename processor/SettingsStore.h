#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

// The per-user preferences shared by every instance in every host: the interface
// language and whether hover hints show. They live in ~/Vezuzuzo/Vovuza.settings
// and are cached per process, so text lookups never touch the disk.

namespace vovuza {

// The keys of the settings file.
namespace settingKeys {
inline constexpr const char* lang = "lang";
inline constexpr const char* tips = "tips";
} // namespace settingKeys

// Process-wide caches: -1 until first read, then 0 or 1.
extern std::atomic<int> currentLang;   // "lang": 1 English, 0 Spanish
extern std::atomic<int> currentTips;   // "tips": 1 hints shown

// Where the settings live: ~/Vezuzuzo/Vovuza.settings.
juce::File settingsFile();

// Opens and loads the settings file anew; destroying it writes pending changes.
// The framework reads the file as it is: writeSetting checks it first, and
// readSetting reads the file's XML itself.
std::unique_ptr<juce::PropertiesFile> globalSettings();

// The cached value of key as 0 or 1; on the first call reads the file (a missing
// key gives defaultValue, text that is not a number reads as 0).
int readSetting(std::atomic<int>& cache, const char* key, int defaultValue);

// Updates the cache at once, then writes the key through to the file. A write
// that fails is silent: the cached value holds until the library is unloaded.
void writeSetting(std::atomic<int>& cache, const char* key, bool value);

// The language default when "lang" was never written: Spanish (0) when the
// user's system language starts with "es", English (1) otherwise.
int defaultLanguage();

} // namespace vovuza
