// The preset library's processor side: folder, listing, loading, Init, saving and
// the failures that must leave user files and settings as they were.
#include "PresetLibrary.h"
#include "ProcessorHelpers.h"
#include "support/TestHome.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <random>
#include <set>

namespace {

using namespace testing_support;

// Every test holds its own ScopedTempHome. The preset folder resolves under home.path(), as the
// first test checks, so files written here stay inside the fixture's home.
class Presets : public ::testing::Test
{
protected:
    // The processor is asked on each call rather than once, so a change to the home's desktop
    // settings, as in the first test, shows up in the next call.
    juce::File folder() const { return VovuzaAudioProcessor::userPresetFolder(); }

    // Creates the folder first, because this may be the first thing to touch it. Any earlier file
    // is deleted before appendData, which only appends, so the file holds exactly the given bytes.
    // Empty content gives an empty file.
    juce::File write(const juce::String& name, const std::string& content) const
    {
        folder().createDirectory();
        auto f = folder().getChildFile(name);
        f.deleteFile();
        f.create();
        f.appendData(content.data(), content.size());
        return f;
    }

    // A preset file as the plug-in writes it, with one change.
    std::string presetWith(const std::function<void(juce::XmlElement&)>& edit) const
    {
        // A default-built processor, so the text holds every parameter at its default. The single
        // edit is applied to the root STATE element.
        VovuzaAudioProcessor p;
        auto xml = p.parameters.copyState().createXml();
        edit(*xml);
        return xml->toString().toStdString();
    }

    // Loading returned false and changed nothing a user could notice.
    void expectRefused(VovuzaAudioProcessor& p, const juce::File& file, const std::string& what)
    {
        // Both the state text and the undo availability are taken before the load. A partial load,
        // or a stray undo transaction that changes no value, would still fail one of the two
        // checks afterwards.
        const auto before = stateText(p);
        const bool couldUndo = p.undoManager.canUndo();
        EXPECT_FALSE(p.loadPreset(file)) << what;
        EXPECT_EQ(stateText(p), before) << what;
        EXPECT_EQ(p.undoManager.canUndo(), couldUndo) << what;
    }

    ScopedTempHome home;
};

TEST_F(Presets, FolderIsInTheDocumentsFolderAndNotCreatedByAsking)
{
    // The default is the Documents folder of the temporary home.
    EXPECT_EQ(folder(), home.path().getChildFile("Documents/Vezuzuzo/Vovuza/Presets"));
    // Asking for the folder does not create it, and listing a folder that does not exist gives an
    // empty list rather than a failure.
    EXPECT_FALSE(folder().exists());
    EXPECT_TRUE(vovuza::listPresets(folder()).isEmpty());

    // The desktop's documents folder, when the user has one.
    home.path().getChildFile("Docs").createDirectory();
    home.path().getChildFile(".config").createDirectory();
    // An XDG user-dirs entry moves the documents folder. $HOME expands to the temporary home, so
    // the preset folder follows it to Docs.
    home.path().getChildFile(".config/user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(folder(), home.path().getChildFile("Docs/Vezuzuzo/Vovuza/Presets"));
}

TEST_F(Presets, ListsPresetFilesOfTheFolderInCaseSensitivePathOrder)
{
    // Only the three names ending exactly in .opreset should be listed. The .txt file and the
    // .opreset.bak file are left out.
    for (const auto* name : { "alpha.opreset", "Zeta.opreset", "Beta.opreset", "notes.txt", "Gamma.opreset.bak" })
        write(name, "<STATE/>");
    // A directory named like a preset, and a preset one folder down, are both left out. Listing
    // takes only plain files at the top level.
    folder().getChildFile("Folder.opreset").createDirectory();
    folder().getChildFile("Sub").createDirectory();
    folder().getChildFile("Sub/Inner.opreset").replaceWithText("<STATE/>");

    juce::StringArray names;
    for (const auto& f : vovuza::listPresets(folder()))
        names.add(f.getFileName());
    // Byte order puts upper case before lower case, so Beta and Zeta come before alpha.
    EXPECT_EQ(names.joinIntoString(","), "Beta.opreset,Zeta.opreset,alpha.opreset");
}

TEST_F(Presets, SaveNameRulesAndFileFormat)
{
    // Each case gives the typed name, the file expected and the name shown. In "Snare 2.5" the
    // ".5" counts as an extension and is replaced, giving "Snare 2.opreset". An upper-case
    // ".OPRESET" is kept as it is, and ".txt" is swapped for ".opreset".
    const struct { const char* typed; const char* file; const char* name; } cases[] = {
        { "Kick", "Kick.opreset", "Kick" },
        { "Kick.opreset", "Kick.opreset", "Kick" },
        { "Snare 2.5", "Snare 2.opreset", "Snare 2" },
        { "Loud.OPRESET", "Loud.OPRESET", "Loud" },
        { "Bass.txt", "Bass.opreset", "Bass" },
    };
    VovuzaAudioProcessor p;
    // Bypass and scopeTab are set so that the format checks below can find them in the saved text.
    setPlain(p, "bypass", 1);
    p.parameters.state.setProperty("scopeTab", 2, nullptr);
    for (const auto& c : cases)
    {
        ASSERT_TRUE(p.savePreset(folder().getChildFile(c.typed))) << c.typed;
        const auto file = folder().getChildFile(c.file);
        EXPECT_TRUE(file.existsAsFile()) << c.typed;
        EXPECT_EQ(p.parameters.state["presetName"].toString(), c.name) << c.typed;
        // The shown name is stored twice: in the live state and as an attribute on the file's
        // root.
        EXPECT_EQ(juce::parseXML(file)->getStringAttribute("presetName"), c.name) << c.typed;
    }
    // Five saves write four files, because "Kick" and "Kick.opreset" land on the same file.
    EXPECT_EQ(vovuza::listPresets(folder()).size(), 4);   // the framework matches names ignoring case
    // A default juce::File has no path, and saving to it fails.
    EXPECT_FALSE(p.savePreset(juce::File()));

    // The framework's default text layout: declaration, empty line, two-space
    // indentation, CR LF line ends.
    const auto bytes = folder().getChildFile("Kick.opreset").loadFileAsString().toStdString();
    // Calling rfind at position 0 works as a starts-with check.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<STATE ", 0), 0u) << bytes.substr(0, 60);
    // Every LF must directly follow a CR. The at > 0 test guards against an LF as the very first
    // byte.
    for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && bytes[at - 1] == '\r') << "bare LF at " << at;
    // Bypass is written to the file even though loading does not apply it, as the next test shows.
    EXPECT_NE(bytes.find("\r\n  <PARAM id=\"bypass\" value=\"1.0\"/>\r\n"), std::string::npos);

    const auto xml = juce::parseXML(bytes);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("STATE"));
    EXPECT_EQ(xml->getIntAttribute("stateVersion"), 1);
    EXPECT_EQ(xml->getIntAttribute("scopeTab"), 2);
    EXPECT_TRUE(xml->hasAttribute("expanded"));
    EXPECT_TRUE(xml->hasAttribute("uiScale"));
    std::set<juce::String> ids;
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
        ids.insert(child->getStringAttribute("id"));
    // The file holds 53 distinct PARAM ids, and the loop then checks that each of the processor's
    // parameters is among them exactly once.
    EXPECT_EQ(ids.size(), 53u);
    for (auto* parameter : p.getParameters())
        EXPECT_EQ(ids.count(dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID()), 1u);

    // No temporary file is left behind.
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 4);
    // Both counts must be 4. A hidden temporary file would raise only the second one.
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 4);
}

TEST_F(Presets, LoadSetsParameterValuesOnlyAsOneUndoStep)
{
    VovuzaAudioProcessor author;
    setPlain(author, "lf_gain", 7);
    setPlain(author, "hpf", 80);
    setPlain(author, "tr_shape", 2);
    // Bypass, delta and guard are moved off their defaults in the author. The loading instance
    // keeping its own values below shows that these three are not taken from presets.
    setPlain(author, "bypass", 1);
    setPlain(author, "delta", 1);
    setPlain(author, "guard", 0);
    // UI properties are saved with the preset, but loading must not apply them.
    author.parameters.state.setProperty("expanded", true, nullptr);
    author.parameters.state.setProperty("uiScale", 2.0, nullptr);
    ASSERT_TRUE(author.savePreset(folder().getChildFile("Warm")));

    VovuzaAudioProcessor p;
    // Drive is set only on the loading instance, so it must come back as the author's default.
    setPlain(p, "drive", 30);
    // This earlier name checks that undo does not restore the shown name.
    p.parameters.state.setProperty("presetName", "Earlier", nullptr);
    ASSERT_TRUE(p.loadPreset(folder().getChildFile("Warm.opreset")));

    for (const auto* id : { "lf_gain", "hpf", "tr_shape", "drive" })
        EXPECT_NEAR(plain(p, id), plain(author, id), 1e-4f) << id;
    EXPECT_EQ(plain(p, "bypass"), 0.0f);
    EXPECT_EQ(plain(p, "delta"), 0.0f);
    EXPECT_EQ(plain(p, "guard"), 1.0f);
    EXPECT_EQ(p.parameters.state["presetName"].toString(), "Warm");
    // The loading instance keeps its own defaults, false and 1.0, despite the file.
    EXPECT_FALSE(static_cast<bool>(p.parameters.state["expanded"]));
    EXPECT_EQ(static_cast<double>(p.parameters.state["uiScale"]), 1.0);

    // One undo brings every earlier value back, but not the earlier name.
    ASSERT_TRUE(p.undoManager.undo());
    EXPECT_EQ(plain(p, "lf_gain"), 0.0f);
    EXPECT_EQ(plain(p, "hpf"), 0.0f);
    EXPECT_EQ(plain(p, "tr_shape"), 1.0f);
    EXPECT_EQ(plain(p, "drive"), 30.0f);
    EXPECT_EQ(p.parameters.state["presetName"].toString(), "Warm");
}

TEST_F(Presets, MissingNodesGiveDefaultsAndBadValuesAreSnapped)
{
    const auto file = write("Sparse.opreset", presetWith([](juce::XmlElement& x) {
        // Each edit targets one rule of the loader: a missing node, a missing value, NaN,
        // infinities, overflowing text, a duplicate node and an element that is not a PARAM.
        x.removeChildElement(x.getChildByAttribute("id", "comp_ratio"), true);
        x.getChildByAttribute("id", "lf_freq")->removeAttribute("value");
        x.getChildByAttribute("id", "lf_gain")->setAttribute("value", "nan");
        x.getChildByAttribute("id", "hmf_gain")->setAttribute("value", "-inf");
        x.getChildByAttribute("id", "hpf")->setAttribute("value", "1e300");
        x.getChildByAttribute("id", "drive")->setAttribute("value", "24");
        x.getChildByAttribute("id", "lmf_freq")->setAttribute(
            "value", "12.0000000000000000001e999000000000000000000000000000000000000000000");
        x.getChildByAttribute("id", "hmf_freq")->setAttribute("value", "-1e99999999999999999999999999999999");
        // A second drive node, placed after the first one. The first node's 24 must win.
        auto* second = x.createNewChildElement("PARAM");
        second->setAttribute("id", "drive");
        second->setAttribute("value", "3");
        // An OTHER element carrying comp_ratio's id is ignored, so comp_ratio still falls back to
        // its default of 4.
        auto* other = x.createNewChildElement("OTHER");
        other->setAttribute("id", "comp_ratio");
        other->setAttribute("value", "50");
        // The file's own presetName attribute is ignored. The shown name comes from the file name,
        // "Sparse".
        x.setAttribute("presetName", "ignored");
    }));
    VovuzaAudioProcessor p;
    // These parameters start away from their defaults, so each expectation below can tell a reset
    // to the default from a value left untouched.
    for (const auto& [id, v] : { std::pair { "comp_ratio", 20.0f }, { "lf_freq", 200.0f }, { "lf_gain", 5.0f },
                                 { "hmf_gain", 5.0f }, { "hpf", 40.0f } })
        setPlain(p, id, v);
    ASSERT_TRUE(p.loadPreset(file));

    EXPECT_NEAR(plain(p, "comp_ratio"), 4.0f, 1e-5f);   // no parameter node: default
    EXPECT_NEAR(plain(p, "lf_freq"), 30.0f, 1e-5f);     // no value reads as 0, snapped to the range
    EXPECT_EQ(plain(p, "lf_gain"), 0.0f);                // NaN: default
    // Minus infinity snaps to the bottom of the range.
    EXPECT_EQ(plain(p, "hmf_gain"), -17.0f);
    // 1e300 snaps to the top of the range, 350.
    EXPECT_NEAR(plain(p, "hpf"), 350.0f, 1e-3f);
    EXPECT_EQ(plain(p, "drive"), 24.0f);                // the first node of two
    EXPECT_EQ(plain(p, "lmf_freq"), 2500.0f);           // an exponent beyond any accumulator: the top
    // An overflowing negative number snaps to the bottom of the range, 600.
    EXPECT_EQ(plain(p, "hmf_freq"), 600.0f);
    EXPECT_EQ(p.parameters.state["presetName"].toString(), "Sparse");
}

// A preset saved and loaded by another instance gives it exactly the values in
// the file, and that instance saves them again unchanged, whatever values the
// first instance held (bypass, delta and guard stay out of presets).
TEST_F(Presets, SavedPresetsLoadBackExactly)
{
    // Reads each PARAM's value as a double, keyed by id, and skips the three switches.
    const auto valuesIn = [](const juce::File& file) {
        std::map<juce::String, double> values;
        const auto xml = juce::parseXML(file);
        for (const auto* node : xml->getChildWithTagNameIterator("PARAM"))
            if (! juce::StringArray { "bypass", "delta", "guard" }.contains(node->getStringAttribute("id")))
                values[node->getStringAttribute("id")] = node->getDoubleAttribute("value");
        return values;
    };
    // The fixed seed gives the same 40 random settings on every run.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int setting = 0; setting < 40; ++setting)
    {
        VovuzaAudioProcessor a, b;
        // Every parameter, switches included, gets a random normalized value between 0 and 1.
        for (auto* parameter : a.getParameters())
            parameter->setValueNotifyingHost(unit(rng));
        const auto first = folder().getChildFile("First.opreset");
        const auto second = folder().getChildFile("Second.opreset");
        ASSERT_TRUE(a.savePreset(first));
        ASSERT_TRUE(b.loadPreset(first));
        // The loaded instance saves again. Comparing its file with the first one shows that the
        // round trip changes no stored value.
        ASSERT_TRUE(b.savePreset(second));

        const auto stored = valuesIn(first);
        ASSERT_EQ(stored.size(), 50u);   // every parameter but Bypass, Delta and Safety
        for (const auto& [id, value] : stored)
            EXPECT_EQ(plain(b, id), static_cast<float>(value)) << id << ", setting " << setting;
        EXPECT_EQ(valuesIn(second), stored) << "setting " << setting;
    }
}

TEST_F(Presets, PresetsAndInitLeaveTheAnalyzerChoiceAlone)
{
    VovuzaAudioProcessor p;
    p.parameters.state.setProperty("analyzer", 1, nullptr);
    p.parameters.state.setProperty("analyzerTilt", false, nullptr);
    const auto file = folder().getChildFile("Analyzed.opreset");
    ASSERT_TRUE(p.savePreset(file));

    // These values differ from the saved 1 and false. Keeping 3 and true after the load shows that
    // the analyzer settings are not taken from the file.
    p.parameters.state.setProperty("analyzer", 3, nullptr);
    p.parameters.state.setProperty("analyzerTilt", true, nullptr);
    ASSERT_TRUE(p.loadPreset(file));
    EXPECT_EQ(static_cast<int>(p.parameters.state["analyzer"]), 3);
    EXPECT_TRUE(static_cast<bool>(p.parameters.state["analyzerTilt"]));
    p.initPreset();
    EXPECT_EQ(static_cast<int>(p.parameters.state["analyzer"]), 3);
    EXPECT_TRUE(static_cast<bool>(p.parameters.state["analyzerTilt"]));
}

TEST_F(Presets, InitIsOneStepAndSparesTheOutputSwitches)
{
    VovuzaAudioProcessor p;
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost(0.8f);
    p.parameters.state.setProperty("presetName", "Busy", nullptr);
    // copyState writes pending values into the state before the history is cleared. Only Init's
    // transaction can then be undone, and the text comparison starts from settled values.
    p.parameters.copyState();
    p.undoManager.clearUndoHistory();
    const auto busy = stateText(p);

    p.initPreset();
    for (auto* parameter : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        // The three output switches keep 0.8. All others return to their normalized default.
        if (id == "bypass" || id == "delta" || id == "guard")
            EXPECT_EQ(parameter->getValue(), 0.8f) << id;
        else
            EXPECT_NEAR(parameter->getValue(), parameter->getDefaultValue(), 1e-6f) << id;
    }
    EXPECT_EQ(p.parameters.state["presetName"].toString(), "");

    ASSERT_TRUE(p.undoManager.undo());
    // Init made exactly one undo step: after undoing it, nothing is left to undo.
    EXPECT_FALSE(p.undoManager.canUndo());
    // Undo does not bring back the name, so it is set again before comparing. Everything else must
    // match the state from before Init.
    p.parameters.state.setProperty("presetName", "Busy", nullptr);
    EXPECT_EQ(stateText(p), busy);
}

TEST_F(Presets, LoadingOnBLeavesTheStoredACopyAlone)
{
    VovuzaAudioProcessor author;
    setPlain(author, "output", -9);
    ASSERT_TRUE(author.savePreset(folder().getChildFile("Quiet")));

    VovuzaAudioProcessor p;
    setPlain(p, "output", 3);
    // With slot B active, slot 0 holds a stored copy of the A state, with output at 3.
    p.selectCompare(1);
    const auto storedA = p.compareSlots()[0].toXmlString();
    ASSERT_TRUE(p.loadPreset(folder().getChildFile("Quiet.opreset")));
    EXPECT_EQ(plain(p, "output"), -9.0f);
    // The load changes only the live B state. The stored A text is unchanged byte for byte.
    EXPECT_EQ(p.compareSlots()[0].toXmlString(), storedA);
    p.selectCompare(0);
    EXPECT_EQ(plain(p, "output"), 3.0f);
    // The A copy was taken before any name existed, so switching back to it drops the name the
    // load had set.
    EXPECT_FALSE(p.parameters.state.hasProperty("presetName"));
}

TEST_F(Presets, FilesThatAreNotPresetsAreListedButInert)
{
    // A valid preset with input at 9. The Cut, Latin1 and Big files are built from it.
    const std::string good = presetWith([](juce::XmlElement& x) { x.getChildByAttribute("id", "input")->setAttribute("value", 9.0); });
    std::string big = good;
    // 3 << 20 gives 3,145,728 spaces before the root element. The document stays well-formed, and
    // only its size sets it apart from the good file.
    big.insert(big.find("<STATE"), std::string(3 << 20, ' '));
    std::string nested = "<STATE>";
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";

    // Each entry is content under a preset name that loading must refuse. It ranges from other XML
    // roots and cut-off text to wrong encodings, deep nesting, oversized files and a DOCTYPE.
    const struct { const char* name; std::string content; } files[] = {
        { "Other.opreset", "<?xml version=\"1.0\"?>\r\n<PROPERTIES><VALUE name=\"lang\" val=\"1\"/></PROPERTIES>" },
        { "Empty.opreset", "" },
        { "Words.opreset", "not xml at all" },
        { "Cut.opreset", good.substr(0, good.size() / 2) },
        { "Latin1.opreset", good.substr(0, good.find("<STATE") + 7) + "presetName=\"\xe9\" " + good.substr(good.find("<STATE") + 7) },
        { "Utf16.opreset", std::string("\xff\xfe<\0S\0T\0A\0T\0E\0/\0>\0", 18) },
        { "Deep.opreset", nested },
        { "Big.opreset", big },
        { "Entities.opreset", "<!DOCTYPE STATE [<!ENTITY x SYSTEM \"/etc/passwd\">]><STATE a=\"&x;\"><PARAM id=\"input\" value=\"9\"/></STATE>" },
    };
    for (const auto& f : files)
        write(f.name, f.content);
    folder().getChildFile("Folder.opreset").createDirectory();
    // Opening a FIFO for reading with no writer blocks. A loader that opened it would hang this
    // test.
    ASSERT_EQ(::mkfifo(folder().getChildFile("Pipe.opreset").getFullPathName().toRawUTF8(), 0644), 0);
    // The link points at a device that yields zeros without end.
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(folder().getChildFile("Device.opreset"), true));

    // Listing goes by name: the nine files plus Pipe and Device. The Folder directory is not
    // listed.
    EXPECT_EQ(vovuza::listPresets(folder()).size(), static_cast<int>(std::size(files)) + 2);

    VovuzaAudioProcessor p;
    // The instance gets a non-default value and a name, and copyState settles it, before every
    // refusal is checked against it.
    p.undoManager.beginNewTransaction();
    setPlain(p, "lf_gain", 3);
    p.parameters.state.setProperty("presetName", "Kept", nullptr);
    p.parameters.copyState();
    for (const auto& f : files)
        expectRefused(p, folder().getChildFile(f.name), f.name);
    // Targets that are not regular files, plus one that does not exist.
    for (const auto* name : { "Folder.opreset", "Pipe.opreset", "Device.opreset", "Missing.opreset" })
        expectRefused(p, folder().getChildFile(name), name);
}

// A failed write leaves the existing preset exactly as it was and the name shown
// unchanged.
TEST_F(Presets, FailedSavesLeaveTheExistingFileAndNameAlone)
{
    VovuzaAudioProcessor p;
    setPlain(p, "lf_gain", -2);
    ASSERT_TRUE(p.savePreset(folder().getChildFile("Kick")));
    const auto file = folder().getChildFile("Kick.opreset");
    const auto original = file.loadFileAsString();
    // A new value and a new name, so any save that went through would change both the file and the
    // name.
    setPlain(p, "lf_gain", 6);
    p.parameters.state.setProperty("presetName", "Shown", nullptr);

    auto expectUntouched = [&](const char* how) {
        EXPECT_EQ(file.loadFileAsString(), original) << how;
        EXPECT_EQ(p.parameters.state["presetName"].toString(), "Shown") << how;
        // A single entry in the folder means no temporary file was left behind.
        EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << how;
    };

    {
        makeReadOnly(folder(), home.path());
        const ScopedUnprivilegedFiles asUser;
        // The save runs inside asUser's scope. The block closes before chmod restores write
        // access, so the check after it can read and count the files.
        EXPECT_FALSE(p.savePreset(file));
    }
    ::chmod(folder().getFullPathName().toRawUTF8(), 0755);
    expectUntouched("read-only folder");

    // The disk fills up part way through the file: the process may write no more
    // than 1000 bytes per file, so the write comes up short.
    {
        rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Without this, passing the size limit raises SIGXFSZ, which ends the process. Ignored,
        // the write instead fails with an error.
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = old;
        // Only the soft limit is lowered. The file written with this instance's parameters is
        // longer than 1000 bytes.
        tiny.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const bool saved = p.savePreset(file);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(saved);
    }
    expectUntouched("disk full");

    // The folder cannot be created: a file stands where it should be.
    const auto blocked = home.path().getChildFile("blocked");
    blocked.replaceWithText("x");
    // Here "blocked" is a regular file, so the Presets folder below it cannot be created.
    EXPECT_FALSE(p.savePreset(blocked.getChildFile("Presets/Snare")));
    expectUntouched("no folder");

    // And the same save, allowed, goes through.
    EXPECT_TRUE(p.savePreset(file));
    // The name comes from the file name. The content changes because lf_gain is now 6, not the
    // saved -2.
    EXPECT_EQ(p.parameters.state["presetName"].toString(), "Kick");
    EXPECT_NE(file.loadFileAsString(), original);
}

} // namespace
