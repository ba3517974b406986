// The factory presets through vovuza-render, called by name as a user calls them:
// each renders a synthetic stand-in for its source within the bounds a starting
// point must keep (true peak, loudness, audible, changed); names are found with
// case, spaces and dashes aside, and --list-presets lists them with the user's own.
#include "RenderHarness.h"

// The test meter is written plainly; this binary builds with the plug-in's warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wfloat-equal"
#include "../TruePeakMeter.h"
#pragma GCC diagnostic pop

#include "FactoryPresets.h"
#include "PresetLibrary.h"
#include "SourceSignals.h"
#include "VovuzaAudioProcessor.h"

#include <cctype>
#include <map>
#include <set>

namespace {

using namespace rendertest;

// One row of the preset table: a factory preset's exact name and the function that builds the
// track it is rendered with; several rows may share a function, as the two that use spokenVoice
// do.
struct Case
{
    const char* preset;
    // Also the key of the inputs map in the first test, so each distinct source is built and
    // written to disk once however many presets use it.
    sources::Track (*source)();
};

// Which source each preset is rendered with.
const Case kCases[] = {
    { "Vocal \xe2\x80\x93 Lead", sources::leadVocal },
    { "Vocal \xe2\x80\x93 Backing", sources::backingVocals },
    { "Voice \xe2\x80\x93 Podcast", sources::spokenVoice },
    { "Drums \xe2\x80\x93 Kick", sources::kickTrack },
    { "Drums \xe2\x80\x93 Snare", sources::snareTrack },
    { "Drums \xe2\x80\x93 Toms", sources::tomTrack },
    { "Drums \xe2\x80\x93 Overheads", sources::overheads },
    { "Drums \xe2\x80\x93 Room Crush", sources::drumRoom },
    { "Drums \xe2\x80\x93 Bus", sources::drumKit },
    { "Bass \xe2\x80\x93 DI", sources::bassDi },
    { "Guitar \xe2\x80\x93 Electric", sources::electricGuitar },
    { "Guitar \xe2\x80\x93 Acoustic", sources::acousticGuitar },
    { "Piano \xe2\x80\x93 Clear", sources::piano },
    { "Pads & Strings \xe2\x80\x93 Backdrop", sources::pad },
    { "Mix Bus \xe2\x80\x93 Gentle Glue", sources::mix },
    { "Any Track \xe2\x80\x93 Clean-Up", sources::spokenVoice },
};

// The true peak wherever it can reach full scale. The meter rebuilds each point
// from 64 samples with coefficients whose magnitudes add up to 2.93, so a point
// whose 64 samples all stay at or under 0.3 (-10.5 dBFS) stays under 0.88: only
// the stretches around louder samples are measured, which keeps the test fast.
double truePeak(const Sound& sound)
{
    // Samples at or below this magnitude cannot lift a rebuilt point to full scale, by the bound
    // above; any louder sample opens a measured stretch.
    constexpr float loud = 0.3f;
    // How far the meter reaches on each side of a point; stretches are widened by this much so
    // every rebuilt point near a loud sample sees all of its inputs.
    constexpr size_t reach = 64;
    const tptest::TruePeakMeter meter;
    double peak = 0.0;
    for (int ch = 0; ch < sound.channels; ++ch)
    {
        // Deinterleaves one channel: for stereo, ch 0 collects samples 0, 2, 4… and ch 1 collects
        // 1, 3, 5….
        std::vector<float> x;
        for (size_t i = static_cast<size_t>(ch); i < sound.samples.size(); i += static_cast<size_t>(sound.channels))
            x.push_back(sound.samples[i]);
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (std::abs(x[i]) <= loud)
                continue;
            // Grows the stretch while another loud sample lies within reach of the last one, so
            // loud samples 50 apart join one stretch while samples 100 apart make two.
            size_t last = i;
            for (size_t j = i; j < x.size() && j <= last + reach; ++j)
                if (std::abs(x[j]) > loud)
                    last = j;
            // Measures from reach samples before the first loud sample, clamped at 0, to reach
            // samples past the last: loud samples at 100 and 130 give the range 36 to 194.
            peak = std::max(peak, meter.peak(x, i > reach ? i - reach : 0, last + reach));
            // Jumps past the measured stretch; the loop's ++i resumes the scan at last + reach +
            // 1, since earlier points were already covered.
            i = last + reach;
        }
    }
    // Stays 0 when no sample exceeds 0.3, which by the bound above means the true peak is under
    // full scale.
    return peak;
}

// The names in the order factoryPresets returns them, converted from juce::String.
std::vector<std::string> factoryNames()
{
    std::vector<std::string> names;
    for (const auto& p : vovuza::factoryPresets())
        names.push_back(p.name.toStdString());
    return names;
}

TEST(FactoryPresetRender, EveryPresetRendersItsSourceWithinBounds)
{
    std::set<std::string> cased;
    for (const auto& c : kCases)
        cased.insert(c.preset);
    const auto names = factoryNames();
    // Compares as sets, so the table must name every factory preset and nothing else; a preset
    // listed twice in kCases would not be caught here.
    EXPECT_EQ(cased, std::set<std::string>(names.begin(), names.end())) << "one case for every factory preset";

    TempFolder folder;
    std::map<sources::Track (*)(), std::string> inputs;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.preset);
        // operator[] inserts an empty path for a source not yet seen, which is what the empty
        // check below detects.
        auto& input = inputs[c.source];
        if (input.empty())
        {
            // Numbered by the map's size after the insertion, so the first new source becomes
            // source-1.wav and the second source-2.wav.
            input = folder / ("source-" + std::to_string(inputs.size()) + ".wav");
            Sound sound;
            // Only the samples come from the track; rate, channels and format keep the Sound
            // defaults.
            sound.samples = c.source().interleaved();
            ASSERT_TRUE(writeSound(input, sound));
        }
        // Every case overwrites this one file; it is read back before the next case runs.
        const auto output = folder / "out.wav";
        const auto run = runTool({ "--bundle", kBundle, "--json", "--quiet", "--preset", c.preset, input, output });
        ASSERT_EQ(run.exitCode, 0) << run.err;

        Sound in, out;
        ASSERT_TRUE(readSound(input, in));
        ASSERT_TRUE(readSound(output, out));
        ASSERT_EQ(out.samples.size(), in.samples.size());
        EXPECT_NE(out.samples, in.samples) << "the preset changes the sound";

        // max_element with an absolute-value comparison picks the sample of largest magnitude,
        // negative or positive; abs of it is the sample peak.
        const auto samplePeak = std::abs(*std::max_element(out.samples.begin(), out.samples.end(),
                                                           [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_GT(samplePeak, 0.05f) << "not silent";
        // Measures the written file with the test's own meter, independent of the tool's report
        // checked on the next line.
        EXPECT_LE(tptest::TruePeakMeter::toDb(truePeak(out)), 0.0) << "true peak, dBTP";
        EXPECT_LE(jsonNumber(run.out, "output", "true_peak_dbtp"), 0.0) << "true peak in the report, dBTP";

        const double inLoudness = jsonNumber(run.out, "input", "integrated_lufs");
        const double outLoudness = jsonNumber(run.out, "output", "integrated_lufs");
        ASSERT_TRUE(std::isfinite(outLoudness)) << run.out;
        // A wide bound: a starting point may move loudness by up to 6 LU either way.
        EXPECT_NEAR(outLoudness, inLoudness, 6.0) << "loudness, LUFS";
        // Keeps only the name's ASCII letters and digits, so the Bass DI case records
        // loudness_change_BassDI; its true-peak property below reuses that suffix.
        std::string key = "loudness_change_";
        for (const char* ch = c.preset; *ch != '\0'; ++ch)
            if (std::isalnum(static_cast<unsigned char>(*ch)))
                key += *ch;
        // Recorded with one decimal place, as output minus input loudness.
        RecordProperty(key, juce::String(outLoudness - inLoudness, 1).toStdString());
        RecordProperty("true_peak_" + key.substr(std::string("loudness_change_").size()),
                       juce::String(jsonNumber(run.out, "output", "true_peak_dbtp"), 1).toStdString());
    }
}

// The parameters as --list-params reports them after loading a preset.
Outcome listedAfter(const std::string& preset, const std::string& home = {})
{
    // home is passed on to runTool so that user presets under that folder take part in the name
    // lookup.
    const auto run = runTool({ "--bundle", kBundle, "--list-params", "--json", "--preset", preset }, home);
    // EXPECT rather than ASSERT, so a failed run is recorded and its outcome still returned to the
    // caller.
    EXPECT_EQ(run.exitCode, 0) << preset << ": " << run.err;
    return run;
}

// The text a parameter shows for the value a preset stores.
std::string shownFor(const vovuza::FactoryPreset& preset, const char* id)
{
    // A fresh processor, used only for the parameter's range and text formatting.
    VovuzaAudioProcessor processor;
    auto* parameter = processor.parameters.getParameter(id);
    // The preset stores plain values in parameter units under a child whose id property matches;
    // convertTo0to1 maps it into the normalised range that getText expects.
    const auto stored = preset.state.getChildWithProperty("id", id)["value"].toString().getFloatValue();
    return parameter->getText(parameter->convertTo0to1(stored), 64).toStdString();
}

TEST(FactoryPresetRender, NamesAreFoundWithCaseSpacesAndDashesAside)
{
    // The spellings below must all resolve to this same preset for their listings to match.
    const auto preset = vovuza::factoryPresets().at(3);
    TempFolder folder;
    const auto file = folder / "copy.opreset";
    // Saving the preset's state as a file lets loading by path serve as the reference for loading
    // by name.
    writeText(file, preset.state.toXmlString().toStdString());

    const auto byFile = listedAfter(file);
    for (const char* id : { "hpf", "lf_gain", "gate_on", "comp_thresh", "drive" })
        EXPECT_EQ(listedValue(byFile, id), shownFor(preset, id)) << id;
    // Whole outputs are compared, so each spelling must load every parameter identically.
    for (const auto& spelling : { preset.name.toStdString(), std::string("drums-kick"), std::string("DRUMS - KICK"),
                                  std::string("  drums\xe2\x80\x94kick ") })
        EXPECT_EQ(listedAfter(spelling).out, byFile.out) << spelling;
}

TEST(FactoryPresetRender, AUsersPresetIsFoundByNameAndAFactoryNameComesFirst)
{
    TempFolder home;
    // The user preset folder as the tool finds it under the given home, in its Documents folder.
    const auto folder = juce::File(home.path).getChildFile("Documents").getChildFile(vovuza::kUserPresetFolder);
    VovuzaAudioProcessor processor;
    auto* lfGain = processor.parameters.getParameter("lf_gain");
    // A value chosen to differ from what the factory preset stores, so the checks below show which
    // preset was loaded.
    lfGain->setValueNotifyingHost(lfGain->convertTo0to1(-7.5f));
    ASSERT_TRUE(processor.savePreset(folder.getChildFile("My Kick")));
    const auto factory = vovuza::factoryPresets().at(3);
    // A user preset with exactly the factory preset's name, to test which one a name lookup picks.
    ASSERT_TRUE(processor.savePreset(folder.getChildFile(factory.name)));

    // A lowercase name still finds the user's preset.
    EXPECT_EQ(listedValue(listedAfter("my kick", home.path), "lf_gain"), "-7.5 dB");
    // For a name both share, the factory preset wins.
    EXPECT_EQ(listedValue(listedAfter(factory.name.toStdString(), home.path), "lf_gain"), shownFor(factory, "lf_gain"));
    // A full path skips the name lookup and loads that exact file.
    const auto usersOwn = folder.getChildFile(factory.name + ".opreset").getFullPathName().toStdString();
    EXPECT_EQ(listedValue(listedAfter(usersOwn, home.path), "lf_gain"), "-7.5 dB")
        << "the path reaches the user's preset of the same name";

    // An unknown name fails with exit code 2 and quotes the name back in the error.
    const auto unknown = runTool({ "--bundle", kBundle, "--list-params", "--preset", "Vocal - Nothing" }, home.path);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("no preset named \"Vocal - Nothing\""), std::string::npos) << unknown.err;
}

// Every factory preset answers to its file's name ("pads-strings-backdrop" for
// "Pads & Strings – Backdrop"), and sets what the plug-in's menu sets.
TEST(FactoryPresetRender, EveryFactoryPresetAnswersToItsFileName)
{
    TempFolder home;
    // The preset files in the source tree, which the test expects to match the built-in factory
    // list one for one.
    const auto folder = juce::File(VOVUZA_SOURCE_DIR).getChildFile("resources/presets");
    const auto files = folder.findChildFiles(juce::File::findFiles, false, "*.opreset");
    ASSERT_EQ(static_cast<std::size_t>(files.size()), vovuza::factoryPresets().size());
    for (const auto& file : files)
    {
        const auto stem = file.getFileNameWithoutExtension().toStdString();
        const auto run = runTool({ "--bundle", kBundle, "--list-params", "--json", "--preset", stem }, home.path);
        ASSERT_EQ(run.exitCode, 0) << stem << ": " << run.err;

        VovuzaAudioProcessor processor;
        // Loading the file directly gives the reference texts that --list-params must reproduce
        // for each parameter.
        ASSERT_TRUE(vovuza::loadPreset(processor.parameters, file));
        for (auto* p : processor.getParameters())
        {
            // The parameter ID is the key under which --list-params reports the parameter.
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID().toStdString();
            EXPECT_EQ(listedValue(run, id), p->getCurrentValueAsText().toStdString()) << stem << ": " << id;
        }
    }
}

TEST(FactoryPresetRender, ListPresetsShowsTheFactoryOnesThenTheUsers)
{
    TempFolder home;
    const auto folder = juce::File(home.path).getChildFile("Documents").getChildFile(vovuza::kUserPresetFolder);
    VovuzaAudioProcessor processor;
    // Saved with beta first, so the listing's order cannot simply follow the order of saving.
    for (const char* name : { "beta", "Alpha" })
        ASSERT_TRUE(processor.savePreset(folder.getChildFile(name)));

    const auto presets = vovuza::factoryPresets();
    // A bundle path that does not exist, to show that listing presets never loads the plug-in.
    const auto json = runTool({ "--list-presets", "--json", "--bundle", "/nonexistent" }, home.path);
    ASSERT_EQ(json.exitCode, 0) << json.err << " (it needs no bundle)";
    // Each search starts after the previous match, so the entries must appear in factoryPresets
    // order.
    size_t at = 0;
    for (const auto& p : presets)
    {
        const auto entry = "{\"name\":\"" + p.name.toStdString() + "\",\"description_en\":\""
                           + p.descriptionEn.toStdString() + "\",\"description_es\":\"" + p.descriptionEs.toStdString()
                           + "\"}";
        const auto found = json.out.find(entry, at);
        ASSERT_NE(found, std::string::npos) << p.name << " in order in " << json.out;
        at = found + entry.size();
    }
    EXPECT_EQ(jsonText(json.out, "", "user_folder"), folder.getFullPathName().toStdString());
    const auto alpha = json.out.find("{\"name\":\"Alpha\",\"file\":\""
                                     + folder.getChildFile("Alpha.opreset").getFullPathName().toStdString() + "\"}");
    // Only the start of beta's entry is matched; its file path is not checked.
    const auto beta = json.out.find("{\"name\":\"beta\",\"file\":\"");
    EXPECT_NE(alpha, std::string::npos) << json.out;
    EXPECT_LT(alpha, beta) << "the user's presets in the menu's order";
    // Alpha must come after the end of the last factory entry.
    EXPECT_GT(alpha, at) << "after the factory presets";

    const auto text = runTool({ "--list-presets" }, home.path);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Advances to each name in turn, so the text listing must keep the factory order too.
    size_t line = 0;
    for (const auto& p : presets)
    {
        line = text.out.find(p.name.toStdString(), line);
        ASSERT_NE(line, std::string::npos) << p.name;
        // The English description must appear before the next newline, on the same line as the
        // name.
        EXPECT_LT(text.out.find(p.descriptionEn.toStdString(), line), text.out.find('\n', line)) << p.name;
    }
    // Alpha, ending its line, must follow the last factory name.
    EXPECT_GT(text.out.find("Alpha\n", line), line);
    EXPECT_NE(text.out.find(folder.getFullPathName().toStdString()), std::string::npos);
}

} // namespace
