// The editor's side of listening: the header's LISTEN light in both views and
// both languages (what it names, where it sits, that its texts show whole at
// every scale, that a click on it ends the listen), the frame around the
// content, and a listen that never outlives the editor. The README's picture
// of the light is rendered here.

#include "EditorTestSupport.h"

#include "ListenLight.h"
#include "Palette.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "WideStrip.h"

#include <memory>

using namespace edtest;
using vaz::ListenTarget;

namespace {

const ListenTarget everyTarget[] { ListenTarget::hpf, ListenTarget::lf, ListenTarget::lmf, ListenTarget::hmf,
                                   ListenTarget::hf, ListenTarget::lpf, ListenTarget::gateDetector,
                                   ListenTarget::compDetector };

class Listening : public ::testing::Test
{
protected:
    void SetUp() override { setLanguage(true); }
    void TearDown() override { setLanguage(true); }

    void open(bool expanded, double scale = 1.0)
    {
        editor.reset();
        processor.parameters.state.setProperty("expanded", expanded, nullptr);
        processor.parameters.state.setProperty("uiScale", scale, nullptr);
        editor = std::make_unique<VovuzaAudioProcessorEditor>(processor);
    }

    VovuzaContent& content() { return editor->getContent(); }
    ListenLight& light() { return child<ListenLight>(content(), "listen"); }

    juce::Image renderContent(const juce::String& pngName = {})
    {
        const auto size = content().getLocalBounds();
        return render(content(), size.getWidth(), size.getHeight(), ui::bg, pngName);
    }

    VovuzaAudioProcessor processor;
    std::unique_ptr<VovuzaAudioProcessorEditor> editor;
};

// What the light says for each listen, in each language: the heading over
// what plays, the two joined in its text.
TEST_F(Listening, TheLightNamesWhatPlaysInBothLanguages)
{
    const struct { ListenTarget target; const char *en, *es; } cases[] = {
        { ListenTarget::hpf, "LISTEN \xc2\xb7 HPF", "ESCUCHA \xc2\xb7 HPF" },
        { ListenTarget::lf, "LISTEN \xc2\xb7 LF", "ESCUCHA \xc2\xb7 LF" },
        { ListenTarget::lmf, "LISTEN \xc2\xb7 LMF", "ESCUCHA \xc2\xb7 LMF" },
        { ListenTarget::hmf, "LISTEN \xc2\xb7 HMF", "ESCUCHA \xc2\xb7 HMF" },
        { ListenTarget::hf, "LISTEN \xc2\xb7 HF", "ESCUCHA \xc2\xb7 HF" },
        { ListenTarget::lpf, "LISTEN \xc2\xb7 LPF", "ESCUCHA \xc2\xb7 LPF" },
        { ListenTarget::gateDetector, "LISTEN \xc2\xb7 GATE DETECTOR", "ESCUCHA \xc2\xb7 DETECTOR PUERTA" },
        { ListenTarget::compDetector, "LISTEN \xc2\xb7 COMP DETECTOR", "ESCUCHA \xc2\xb7 DETECTOR COMP" },
    };
    open(false);
    content().timerCallback();
    EXPECT_FALSE(light().isVisible()) << "nothing listened to";
    for (const bool english : { true, false })
    {
        setLanguage(english);
        for (const auto& c : cases)
        {
            processor.audition().listen(c.target);
            content().timerCallback();
            EXPECT_TRUE(light().isVisible());
            EXPECT_EQ(light().shown(), c.target);
            EXPECT_EQ(light().getButtonText(), utf8(english ? c.en : c.es));
        }
    }
    processor.audition().end();
    content().timerCallback();
    EXPECT_FALSE(light().isVisible());
    EXPECT_EQ(light().getButtonText(), "");
}

// Both lines show whole in the light's width at 0.75x to 2x, for every listen,
// in both languages and both views.
TEST_F(Listening, EveryTextOfTheLightFitsAtEveryScale)
{
    for (const bool expanded : { false, true })
    {
        open(expanded);
        processor.audition().listen(ListenTarget::lmf);
        content().timerCallback();
        const float width = light().textWidth();
        ASSERT_GT(width, 80.0f) << "the light spans the title";
        for (const bool english : { true, false })
        {
            SCOPED_TRACE(juce::String(expanded ? "expanded, " : "compact, ") + (english ? "EN" : "ES"));
            EXPECT_TRUE(fits(ListenLight::headingFont(), ListenLight::heading(english), width));
            for (const auto target : everyTarget)
            {
                EXPECT_TRUE(ListenLight::subject(target, english).isNotEmpty());
                EXPECT_TRUE(fits(ListenLight::subjectFont(), ListenLight::subject(target, english), width));
            }
        }
    }
}

// The light lies over the title in both views, lit in the warning colour,
// and the content is framed in it; both go with the listen.
TEST_F(Listening, TheLightCoversTheTitleAndTheContentIsFramedWhileAListenPlays)
{
    for (const bool expanded : { false, true })
    {
        SCOPED_TRACE(expanded ? "expanded" : "compact");
        open(expanded);
        const auto title = child<juce::Component>(content(), "title").getBounds();
        EXPECT_EQ(light().getBounds(), title);
        const int midY = content().getHeight() / 2;

        content().timerCallback();
        auto image = renderContent();
        EXPECT_TRUE(pixelIs(image, 1, midY, ui::bg)) << "no frame without a listen";
        EXPECT_FALSE(sameColour(image.getPixelAt(title.getX() + 3, title.getCentreY()), ui::warn, 40))
            << "the title as ever";

        processor.audition().listen(ListenTarget::compDetector);
        content().timerCallback();
        image = renderContent(expanded ? "listen-expanded" : "listen-compact");
        EXPECT_TRUE(pixelIs(image, title.getX() + 3, title.getCentreY(), ui::warn)) << "the lit pill";
        EXPECT_TRUE(pixelIs(image, title.getRight() - 3, title.getCentreY(), ui::warn));
        EXPECT_TRUE(pixelIs(image, 1, midY, ui::warn, 8)) << "the frame, left";
        EXPECT_TRUE(pixelIs(image, content().getWidth() - 2, midY, ui::warn, 8)) << "the frame, right";
        // The dark text on it: some of the pill's pixels are far darker than the pill.
        int dark = 0;
        for (int y = title.getY() + 4; y < title.getBottom() - 4; ++y)
            for (int x = title.getX() + 6; x < title.getRight() - 6; ++x)
                dark += image.getPixelAt(x, y).getBrightness() < 0.3f ? 1 : 0;
        EXPECT_GT(dark, 60) << "two lines of text";

        processor.audition().end();
        content().timerCallback();
        image = renderContent();
        EXPECT_TRUE(pixelIs(image, 1, midY, ui::bg)) << "the frame goes with the listen";
    }
}

// A click on the light ends the listen, whichever it is; it hides at once.
TEST_F(Listening, AClickOnTheLightEndsTheListen)
{
    open(true);
    for (const auto target : { ListenTarget::gateDetector, ListenTarget::hf })
    {
        processor.audition().listen(target);
        content().timerCallback();
        ASSERT_TRUE(light().isVisible());
        content().stopTimer();   // the light hides on the click itself, not on the next tick
        light().triggerClick();
        pump(20);
        EXPECT_EQ(processor.audition().current(), ListenTarget::none);
        EXPECT_FALSE(light().isVisible());
    }
}

// A listen never outlives the editor: closing it ends whatever plays, a
// detector switched on or a band still held.
TEST_F(Listening, ClosingTheEditorEndsTheListen)
{
    for (const auto target : { ListenTarget::compDetector, ListenTarget::lmf })
    {
        open(true);
        processor.audition().listen(target);
        content().timerCallback();
        editor.reset();
        EXPECT_EQ(processor.audition().current(), ListenTarget::none);
    }
    // Nothing is stored: a listen is no part of the state.
    open(true);
    processor.audition().listen(ListenTarget::gateDetector);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    processor.audition().end();
    juce::MemoryBlock without;
    processor.getStateInformation(without);
    EXPECT_EQ(state, without);
}

// The README's picture: the expanded view's top with the compressor's
// detector listened to, the light in the header and the LISTEN switch lit.
TEST_F(Listening, PictureOfTheLightForTheReadme)
{
    open(true, 2.0);
    processor.audition().listen(ListenTarget::compDetector);
    content().timerCallback();
    auto& strip = child<WideStrip>(content(), "strip");
    strip.timerCallback();
    const int w = editor->getWidth(), h = editor->getHeight();
    const auto whole = render(*editor, w, h, ui::bg);
    const auto top = whole.getClippedImage({ 0, 0, w, 2 * 250 });
    savePng(top, "listen-header");
    EXPECT_TRUE(pixelIs(top, 2 * 13, 2 * 24, ui::warn)) << "the light";
    const auto& button = child<juce::Button>(strip, "comp_listen");
    EXPECT_TRUE(button.getToggleState()) << "the COMPRESSOR's LISTEN switch lit";
}

} // namespace
