#pragma once

// Keeps tests away from the real home and documents folders, and simulates
// folders the process cannot write to.

#include <juce_core/juce_core.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace testing_support {

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const juce::String& value) : variable(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        ::setenv(name, value.toRawUTF8(), 1);
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv(variable, previous->toRawUTF8(), 1);
        else
            ::unsetenv(variable);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* variable;
    std::optional<juce::String> previous;
};

// A fresh, empty home folder: HOME and the XDG folders point into it while this
// lives; it is deleted afterwards.
class ScopedTempHome
{
public:
    ScopedTempHome()
        : folder(createFolder()),
          home("HOME", folder.getFullPathName()),
          documents("XDG_DOCUMENTS_DIR", folder.getChildFile("Documents").getFullPathName()),
          config("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName())
    {
    }
    ~ScopedTempHome()
    {
        ::chmod(folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }

    const juce::File& path() const { return folder; }
    ScopedTempHome(const ScopedTempHome&) = delete;
    ScopedTempHome& operator=(const ScopedTempHome&) = delete;

private:
    static juce::File createFolder()
    {
        auto f = juce::File::createTempFile("home");
        f.createDirectory();
        return f;
    }

    juce::File folder;
    ScopedEnv home, documents, config;
};

// File operations of the calling thread run as an unprivileged user while this
// lives, so permission bits apply even when the tests run as root.
class ScopedUnprivilegedFiles
{
public:
    ScopedUnprivilegedFiles()
    {
        if (::geteuid() == 0)
        {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
    }
    ~ScopedUnprivilegedFiles()
    {
        if (::geteuid() == 0)
        {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    ScopedUnprivilegedFiles(const ScopedUnprivilegedFiles&) = delete;
    ScopedUnprivilegedFiles& operator=(const ScopedUnprivilegedFiles&) = delete;
};

// A folder nobody may write into (and, with ScopedUnprivilegedFiles, not root
// either); the folders above it stay readable.
inline void makeReadOnly(const juce::File& folder, const juce::File& top)
{
    for (auto f = folder; ; f = f.getParentDirectory())
    {
        ::chmod(f.getFullPathName().toRawUTF8(), f == folder ? 0555 : 0755);
        if (f == top || f == f.getParentDirectory())
            break;
    }
}

} // namespace testing_support
