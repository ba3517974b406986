// The compact view's readouts and the preset button's caption show whole: the
// width of each text in the font it is drawn with, against the box it is drawn
// in, at the four corner scales and in both languages, over each knob's whole
// travel and for every factory preset's name. A picture of the compact view
// with every knob at its top lands in editor_png/.

#include "EditorTestSupport.h"

#include "CompMacro.h"
#include "CompactView.h"
#include "FactoryPresets.h"
#include "Palette.h"
#include "PresetButton.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"

#include <vector>

using namespace edtest;

namespace {

juce::Label& valueBox(juce::Slider& slider)
{
    for (auto* c : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(c))
            return *label;
    throw std::runtime_error("slider without a value box");
}

const char* const compactKnobs[] { "hpf", "lf_gain", "hf_gain", "tr_attack", "tr_sustain", "drive", "output", "comp" };

// The interface language set before the editor is built.
struct Language
{
    explicit Language(bool english) { setLanguage(english); }
    ~Language() { setLanguage(true); }
};

class ReadoutFit : public ::testing::TestWithParam<bool>
{
protected:
    Language language { GetParam() };
    VovuzaAudioProcessor processor;
    VovuzaAudioProcessorEditor editor { processor };
    VovuzaContent& content = editor.getContent();
};

TEST_P(ReadoutFit, KnobReadoutsShowWholeOverTheirWholeTravel)
{
    for (const char* id : compactKnobs)
    {
        auto& slider = child<juce::Slider>(content, id);
        auto& box = valueBox(slider);
        const auto area = box.getBorderSize().subtractedFrom(box.getLocalBounds());
        ASSERT_GT(area.getWidth(), 0) << id;
        const auto font = content.getLookAndFeel().getLabelFont(box);
        for (int step = 0; step <= 200; ++step)
        {
            slider.setValue(slider.proportionOfLengthToValue(step / 200.0), juce::sendNotificationSync);
            EXPECT_TRUE(fitsAtEveryScale(font, box.getText(), (float) area.getWidth())) << id;
        }
    }
    content.timerCallback();
    render(content, 260, 764, ui::bg, juce::String("compact-readouts-at-top-") + (GetParam() ? "en" : "es"));
}

TEST_P(ReadoutFit, CompReadoutShowsWholeAtEveryPosition)
{
    const auto box = content.compactView().compReadoutBox();
    const auto font = CompactView::compReadoutFont();
    std::vector<juce::String> texts { macro::readout(false, 1.0f, 0.0f) };
    for (int step = 0; step <= 100; ++step)
    {
        const auto t = macro::targets(step / 100.0f);
        texts.push_back(macro::readout(t.on >= 0.5f, t.ratio, t.thresholdDb));
    }
    // The large strip's own extremes: the ratio at its top, the threshold at its floor.
    texts.push_back(macro::readout(true, 100.0f, -60.0f));
    texts.push_back(macro::readout(true, 19.9f, -59.6f));
    for (const auto& text : texts)
        EXPECT_TRUE(fitsAtEveryScale(font, text, (float) box.getWidth()));
}

// Each factory preset's name with the menu arrow, in both views: whole, not
// set smaller than four fifths of the button font nor narrower than 0.7.
TEST_P(ReadoutFit, PresetButtonShowsEveryFactoryNameWithItsArrow)
{
    auto& presets = child<PresetButton>(content, "presets");
    const auto arrow = juce::String::fromUTF8("\xe2\x96\xbe");
    std::vector<juce::String> names { {} };
    for (const auto& preset : vovuza::factoryPresets())
        names.push_back(preset.name);
    ASSERT_EQ(names.size(), 17u);

    for (bool expanded : { false, true })
    {
        if (content.isExpanded() != expanded)
            content.toggleView();
        const auto base = content.getLookAndFeel().getTextButtonFont(presets, presets.getHeight());
        for (const auto& name : names)
        {
            processor.parameters.state.setProperty("presetName", name, nullptr);
            content.timerCallback();
            const auto caption = presets.getButtonText();
            EXPECT_TRUE(caption.endsWith(arrow)) << caption;
            EXPECT_TRUE(caption.startsWith(name.isEmpty() ? juce::String("Init") : name)) << caption;
            const auto font = presets.captionFont();
            EXPECT_TRUE(fitsAtEveryScale(font, caption, (float) presets.captionArea().getWidth()))
                << (expanded ? "expanded" : "compact");
            EXPECT_GE(font.getHeight(), 0.8f * base.getHeight() - 0.01f) << caption;
            EXPECT_GE(font.getHorizontalScale(), 0.7f) << caption;
        }
    }
    processor.parameters.state.setProperty("presetName", juce::String::fromUTF8("Pads & Strings \xe2\x80\x93 Backdrop"),
                                           nullptr);
    content.timerCallback();
    render(content, 560, 752, ui::bg, juce::String("expanded-long-preset-name-") + (GetParam() ? "en" : "es"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ReadoutFit, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "English" : "Spanish"; });

} // namespace
