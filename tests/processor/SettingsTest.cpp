// The per-user settings file and its process-wide caches. Every test runs in a
// fresh temporary home and starts as a freshly loaded library would (caches unread).
#include "SettingsStore.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace testing_support;
using vovuza::currentLang;
using vovuza::currentTips;
using vovuza::readSetting;
using vovuza::writeSetting;

class Settings : public ::testing::Test
{
protected:
    Settings() { reloadLibrary(); }
    ~Settings() override { reloadLibrary(); }

    // What a new load of the library starts with: nothing cached.
    static void reloadLibrary()
    {
        currentLang.store(-1);
        currentTips.store(-1);
    }

    juce::File settingsFile() const { return home.path().getChildFile("Vezuzuzo/Vovuza.settings"); }

    void writeFile(const juce::String& xml) const
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE(settingsFile().replaceWithText(xml));
    }

    juce::String fileValue(const char* key) const
    {
        const auto xml = juce::parseXML(settingsFile());
        if (xml == nullptr)
            return "<no file>";
        const auto* value = xml->getChildByAttribute("name", key);
        return value == nullptr ? juce::String("<no key>") : value->getStringAttribute("val");
    }

    ScopedTempHome home;
};

// Locales are generated from the system's locale sources into the test's home, so
// the test does not depend on which locales the machine has installed.
juce::File generateLocales(const juce::File& folder, std::initializer_list<const char*> names)
{
    folder.createDirectory();
    for (const auto* name : names)
    {
        const auto command = juce::String("localedef -i ") + name + " -f UTF-8 '"
                           + folder.getChildFile(juce::String(name) + ".UTF-8").getFullPathName() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.toRawUTF8());
    }
    return folder;
}

TEST_F(Settings, DefaultsFollowTheUserLanguageAndReadingWritesNothing)
{
    const struct { const char* locale; int lang; } cases[] = {
        { "es_ES.UTF-8", 0 }, { "de_DE.UTF-8", 1 }, { "C", 1 },
    };
    const auto locales = generateLocales(home.path().getChildFile("locales"), { "es_ES", "de_DE" });
    const ScopedEnv path("LOCPATH", locales.getFullPathName());
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.locale[0] == 'C' || locales.getChildFile(c.locale).isDirectory())
            << "could not generate " << c.locale << " (localedef and the locales package are needed)";
        const ScopedEnv locale("LC_ALL", c.locale);
        reloadLibrary();
        EXPECT_EQ(vovuza::defaultLanguage(), c.lang) << c.locale;
        EXPECT_EQ(readSetting(currentLang, "lang", vovuza::defaultLanguage()), c.lang) << c.locale;
        EXPECT_EQ(readSetting(currentTips, "tips", 1), 1) << c.locale;
    }
    EXPECT_FALSE(settingsFile().exists());
    EXPECT_FALSE(settingsFile().getParentDirectory().exists());
}

TEST_F(Settings, StoredTextIsReducedToZeroOrOne)
{
    const struct { const char* stored; int value; } cases[] = {
        { "7", 1 },   { "yes", 0 },    { "1", 1 },   { "0", 0 },           { "-3", 1 }, { " 2", 1 },
        { "00", 0 },  { "", 0 },       { "0.9", 0 }, { "4294967296", 1 },  { "1x", 1 }, { "x1", 0 },
        { "1e9977777777777777777777777777777777777777777777777777779", 1 },        { "nan", 0 },
        { "0.5e999999999999999999999999999", 1 },   { "-1e-99999999999999999999", 0 },  { "0x1", 0 },
    };
    for (const auto& c : cases)
    {
        writeFile(juce::String("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"lang\" val=\"") + c.stored
                  + "\"/><VALUE name=\"tips\" val=\"" + c.stored + "\"/></PROPERTIES>");
        reloadLibrary();
        EXPECT_EQ(readSetting(currentLang, "lang", 1 - c.value), c.value) << '"' << c.stored << '"';
        EXPECT_EQ(readSetting(currentTips, "tips", 1 - c.value), c.value) << '"' << c.stored << '"';
    }
}

TEST_F(Settings, AFileThatIsNotASettingsFileReadsAsEmpty)
{
    const struct { const char* name; std::function<void(const juce::File&)> make; } cases[] = {
        { "garbage", [](const juce::File& f) { f.replaceWithText("\x01\x02 not a settings file"); } },
        { "other XML", [](const juce::File& f) { f.replaceWithText("<STATE><VALUE name=\"lang\" val=\"0\"/></STATE>"); } },
        { "a directory", [](const juce::File& f) { f.createDirectory(); } },
        // Text that sends the framework's XML reader into an endless loop.
        { "looping XML", [](const juce::File& f) { f.replaceWithText(juce::String::fromUTF8(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE nam expanded=\"e=\"lan<?"
            "xml version=\"1.0\" encoding=g\xfb\" \x8d" "al=\"779e717977\"U777TF-8\"?>\n<PROPERTIES><\n "
            " <VALUE name=\"l-->\" val=\"1e9")); } },
        // A value whose text the framework's writer tries as XML, and which
        // sends its XML reader into an endless loop.
        { "looping XML in a value's text", [](const juce::File& f) { f.replaceWithText(juce::String::fromUTF8(
              "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"other\" val=\"&lt;state&gt;&gt;&lt;STATE&gt;"
              "\xef\xbb\xbf&gt;&lt;?&lt;?&gt;&gt;na\xc3\xa9TATE&gt;&gt;\"/></PROPERTIES>")); } },
        { "a pipe", [](const juce::File& f) { ASSERT_EQ(mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "too large", [](const juce::File& f) {
              f.replaceWithText("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"lang\" val=\"0\"/>"
                                + juce::String::repeatedString("<!-- padding -->", 8192) + "</PROPERTIES>"); } },
    };
    for (const auto& c : cases)
    {
        settingsFile().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();
        c.make(settingsFile());
        const std::filesystem::path path(settingsFile().getFullPathName().toStdString());
        const bool regular = std::filesystem::is_regular_file(path);
        reloadLibrary();
        EXPECT_EQ(readSetting(currentLang, "lang", 1), 1) << c.name;
        EXPECT_EQ(readSetting(currentTips, "tips", 1), 1) << c.name;
        writeSetting(currentTips, "tips", false);
        EXPECT_EQ(readSetting(currentTips, "tips", 1), 0) << c.name;

        // A file of the wrong content is replaced by the write; anything else stays.
        if (regular)
            EXPECT_EQ(fileValue("tips"), "0") << c.name;
        else
            EXPECT_FALSE(std::filesystem::is_regular_file(path)) << c.name;
    }
}

// A value held as XML, text and elements mixed, which the framework would turn
// back into text through a null line ending (a crash): read as text that is
// not a number, and the file replaced whole by the next write.
TEST_F(Settings, AValueHeldAsXmlReadsAsNoNumberAndIsReplacedByAWrite)
{
    settingsFile().getParentDirectory().createDirectory();
    settingsFile().replaceWithText("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"lang\"><a>text<b/></a></VALUE>"
                                   "<VALUE name=\"tips\" val=\"0\"/></PROPERTIES>");
    reloadLibrary();
    EXPECT_EQ(readSetting(currentLang, "lang", 1), 0);
    EXPECT_EQ(readSetting(currentTips, "tips", 1), 0);

    writeSetting(currentTips, "tips", true);
    EXPECT_EQ(fileValue("tips"), "1");
    EXPECT_EQ(settingsFile().loadFileAsString().indexOf("<a>"), -1) << settingsFile().loadFileAsString();
    reloadLibrary();
    EXPECT_EQ(readSetting(currentTips, "tips", 0), 1);
}

TEST_F(Settings, WritesGoThroughAtOnceAndKeepOtherKeys)
{
    writeFile("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"lang\" val=\"1\"/>"
              "<VALUE name=\"other\" val=\"kept\"/></PROPERTIES>");
    EXPECT_EQ(readSetting(currentLang, "lang", 0), 1);

    writeSetting(currentLang, "lang", false);
    EXPECT_EQ(currentLang.load(), 0);
    EXPECT_EQ(fileValue("lang"), "0");
    EXPECT_EQ(fileValue("other"), "kept");

    // Another process adds a key meanwhile; the next write keeps it.
    auto text = settingsFile().loadFileAsString().replace("</PROPERTIES>", "<VALUE name=\"late\" val=\"9\"/></PROPERTIES>");
    settingsFile().replaceWithText(text);
    writeSetting(currentTips, "tips", false);
    EXPECT_EQ(fileValue("tips"), "0");
    EXPECT_EQ(fileValue("late"), "9");
    EXPECT_EQ(fileValue("lang"), "0");

    // The file is the framework's XML property file.
    const auto xml = juce::parseXML(settingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    EXPECT_TRUE(settingsFile().loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST_F(Settings, TheCacheHoldsUntilTheLibraryIsLoadedAgain)
{
    writeSetting(currentLang, "lang", false);

    // Every instance in the process sees the value; the file is not read again.
    settingsFile().deleteFile();
    EXPECT_EQ(readSetting(currentLang, "lang", 1), 0);
    writeFile("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"lang\" val=\"1\"/></PROPERTIES>");
    EXPECT_EQ(readSetting(currentLang, "lang", 0), 0);

    reloadLibrary();
    EXPECT_EQ(readSetting(currentLang, "lang", 0), 1);
}

TEST_F(Settings, AReadOnlyHomeKeepsTheChangeOnlyUntilTheLibraryIsUnloaded)
{
    writeSetting(currentTips, "tips", true);
    ASSERT_EQ(fileValue("tips"), "1");
    reloadLibrary();

    makeReadOnly(settingsFile().getParentDirectory(), home.path());
    {
        const ScopedUnprivilegedFiles asUser;
        writeSetting(currentTips, "tips", false);
        EXPECT_EQ(readSetting(currentTips, "tips", 1), 0);
    }
    EXPECT_EQ(fileValue("tips"), "1");

    reloadLibrary();
    EXPECT_EQ(readSetting(currentTips, "tips", 0), 1);

    // A home in which the folder cannot even be created behaves the same.
    settingsFile().getParentDirectory().deleteRecursively();
    makeReadOnly(home.path(), home.path());
    {
        const ScopedUnprivilegedFiles asUser;
        writeSetting(currentLang, "lang", false);
        EXPECT_EQ(readSetting(currentLang, "lang", 1), 0);
    }
    EXPECT_FALSE(settingsFile().getParentDirectory().exists());
    reloadLibrary();
    EXPECT_EQ(readSetting(currentLang, "lang", 1), 1);
}

} // namespace
