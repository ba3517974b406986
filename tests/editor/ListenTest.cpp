// The editor's side of listening: the header's LISTEN light in both views and
// both languages (what it names, where it sits, that its texts show whole at
// every scale, that a click on it ends the listen), the frame around the
// content, and a listen that never outlives the editor. The EQ's knobs in both
// views: held with the right button they listen to their band, turn as a left
// drag turns them and are ringed meanwhile. The README's picture of the light
// is rendered here.

#include "EditorTestSupport.h"

#include "Hints.h"
#include "ListenKnob.h"
#include "ListenLight.h"
#include "Palette.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "WideStrip.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    // A knob of the compact view, or of the large strip.
    ui::ListenKnob& knob(bool inStrip, const char* id)
    {
        return child<ui::ListenKnob>(inStrip ? child(content(), "strip") : content(), id);
    }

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
            EXPECT_TRUE(fitsAtEveryScale(ListenLight::headingFont(), ListenLight::heading(english), width));
            for (const auto target : everyTarget)
            {
                EXPECT_TRUE(ListenLight::subject(target, english).isNotEmpty());
                EXPECT_TRUE(fitsAtEveryScale(ListenLight::subjectFont(), ListenLight::subject(target, english), width));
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

// Held with the right button, each EQ knob of either view listens to its
// band until the button comes up; every other knob, and the left button,
// listen to nothing.
TEST_F(Listening, ARightButtonHoldOnAnEqKnobListensToItsBand)
{
    const struct { bool strip; const char* id; ListenTarget heard; } cases[] = {
        { false, "hpf", ListenTarget::hpf },        { false, "lf_gain", ListenTarget::lf },
        { false, "hf_gain", ListenTarget::hf },     { true, "hpf", ListenTarget::hpf },
        { true, "lpf", ListenTarget::lpf },         { true, "lf_gain", ListenTarget::lf },
        { true, "lf_freq", ListenTarget::lf },      { true, "lmf_gain", ListenTarget::lmf },
        { true, "lmf_freq", ListenTarget::lmf },    { true, "lmf_q", ListenTarget::lmf },
        { true, "hmf_gain", ListenTarget::hmf },    { true, "hmf_freq", ListenTarget::hmf },
        { true, "hmf_q", ListenTarget::hmf },       { true, "hf_gain", ListenTarget::hf },
        { true, "hf_freq", ListenTarget::hf },      { true, "gate_thresh", ListenTarget::none },
        { true, "drive", ListenTarget::none },      { true, "output", ListenTarget::none },
        { false, "tr_attack", ListenTarget::none }, { false, "output", ListenTarget::none },
    };
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier),
        left(juce::ModifierKeys::leftButtonModifier);
    for (const bool expanded : { false, true })
    {
        open(expanded);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(expanded ? "expanded, " : "compact, ") + (c.strip ? "strip " : "") + c.id);
            auto& k = knob(c.strip, c.id);
            const auto centre = k.getLocalBounds().getCentre().toFloat();
            k.mouseDown(mouseAt(k, centre, 1, left));
            EXPECT_EQ(processor.audition().current(), ListenTarget::none) << "the left button listens to nothing";
            k.mouseUp(mouseAt(k, centre, 1, left));

            k.mouseDown(mouseAt(k, centre, 1, right));
            EXPECT_EQ(processor.audition().current(), c.heard);
            EXPECT_EQ(k.heldListen(), c.heard);
            k.mouseUp(mouseAt(k, centre, 1, right));
            EXPECT_EQ(processor.audition().current(), ListenTarget::none);
            EXPECT_EQ(k.heldListen(), ListenTarget::none);
        }
    }
}

// A right-button drag turns a knob exactly as far as the same left drag, with
// Shift a tenth as far, and the host sees one gesture either way.
TEST_F(Listening, ARightButtonDragTurnsTheKnobAsALeftDragDoes)
{
    open(true);
    const struct { bool strip; const char* id; } knobs[] = { { true, "lmf_freq" }, { true, "lpf" }, { false, "hpf" } };
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier),
        right(juce::ModifierKeys::rightButtonModifier),
        rightShift(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier);
    for (const auto& entry : knobs)
    {
        SCOPED_TRACE(entry.id);
        auto& k = knob(entry.strip, entry.id);
        const auto band = k.band();
        const auto centre = k.getLocalBounds().getCentre().toFloat();
        // From the same start, the same 30 px to the right (and 10 px up); the
        // travel the knob makes, 0 to 1.
        const auto turn = [&](juce::ModifierKeys mods) {
            k.setValue(k.proportionOfLengthToValue(0.3), juce::sendNotificationSync);
            HostLog log;
            processor.addListener(&log);
            k.mouseDown(mouseAt(k, centre, 1, mods));
            k.mouseDrag(mouseAt(k, centre + juce::Point<float>(15.0f, -5.0f), 1, mods));
            k.mouseDrag(mouseAt(k, centre + juce::Point<float>(30.0f, -10.0f), 1, mods));
            const auto heard = processor.audition().current();
            k.mouseUp(mouseAt(k, centre + juce::Point<float>(30.0f, -10.0f), 1, mods));
            processor.removeListener(&log);
            EXPECT_EQ(heard, mods.isRightButtonDown() ? band : ListenTarget::none) << "while turning";
            const auto id = std::string(entry.id);
            EXPECT_EQ(log.summary(), (std::vector<std::string> { "begin " + id, "set " + id, "end " + id }));
            return k.valueToProportionOfLength(k.getValue()) - 0.3;
        };
        const double byLeft = turn(left);
        EXPECT_GT(byLeft, 0.05) << "the drag turns the knob";
        EXPECT_DOUBLE_EQ(turn(right), byLeft);
        EXPECT_NEAR(turn(rightShift), 0.1 * byLeft, 0.002) << "fine adjustment as ever";
        EXPECT_EQ(processor.audition().current(), ListenTarget::none);
    }
}

// Letting go of a knob ends only its own listen: a detector switched on, or
// another listen started, while it was held plays on. A knob that goes away
// while held (the editor closing) ends its listen.
TEST_F(Listening, LettingGoOfAKnobEndsOnlyItsOwnListen)
{
    open(true);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    auto& hpf = knob(true, "hpf");
    const auto centre = hpf.getLocalBounds().getCentre().toFloat();
    hpf.mouseDown(mouseAt(hpf, centre, 1, right));
    ASSERT_EQ(processor.audition().current(), ListenTarget::hpf);
    processor.audition().listen(ListenTarget::compDetector);
    hpf.mouseUp(mouseAt(hpf, centre, 1, right));
    EXPECT_EQ(processor.audition().current(), ListenTarget::compDetector);
    processor.audition().end();

    auto& lpf = knob(true, "lpf");
    lpf.mouseDown(mouseAt(lpf, lpf.getLocalBounds().getCentre().toFloat(), 1, right));
    ASSERT_EQ(processor.audition().current(), ListenTarget::lpf);
    editor.reset();
    EXPECT_EQ(processor.audition().current(), ListenTarget::none);
}

// The knob held to listen is ringed in the LISTEN light's colour, in both
// views; the ring goes when the button comes up.
TEST_F(Listening, AKnobHeldToListenIsRingedInTheLightsColour)
{
    const auto ringPixels = [](juce::Slider& k) {
        const auto image = render(k, k.getWidth(), k.getHeight(), ui::bg);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += sameColour(image.getPixelAt(x, y), ui::warn, 24) ? 1 : 0;
        return n;
    };
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    for (const bool expanded : { false, true })
    {
        open(expanded);
        auto& k = knob(expanded, expanded ? "hmf_q" : "hpf");
        SCOPED_TRACE(k.getComponentID());
        const auto centre = k.getLocalBounds().getCentre().toFloat();
        EXPECT_EQ(ringPixels(k), 0);
        k.mouseDown(mouseAt(k, centre, 1, right));
        // A ring around the body: well over the circumference of a 10 px circle.
        EXPECT_GT(ringPixels(k), 60);
        k.mouseUp(mouseAt(k, centre, 1, right));
        EXPECT_EQ(ringPixels(k), 0);
    }
}

// The hints of the knobs that listen say how, in both languages and both views:
// the filters play what they remove, the bands themselves.
TEST_F(Listening, TheHintsOfTheEqKnobsTellTheGesture)
{
    const char* const filterEn = "Right-drag it to hear what the filter removes while you turn it.";
    const char* const bandEn = "Right-drag it to hear its band on its own while you turn it.";
    const char* const filterEs = "Arrástrala con el botón derecho para oír lo que quita el filtro mientras la giras.";
    const char* const bandEs = "Arrástrala con el botón derecho para oír su banda sola mientras la giras.";
    open(false);
    const struct { bool strip; const char* id; bool filter; } listening[] = {
        { false, "hpf", true },       { false, "lf_gain", false }, { false, "hf_gain", false },
        { true, "hpf", true },        { true, "lpf", true },       { true, "lf_freq", false },
        { true, "lmf_q", false },     { true, "hmf_gain", false }, { true, "hf_freq", false },
    };
    for (const auto& c : listening)
    {
        SCOPED_TRACE(juce::String(c.strip ? "strip " : "compact ") + c.id);
        const auto tip = knob(c.strip, c.id).getTooltip();
        EXPECT_TRUE(ui::tipHalf(tip, true).endsWith(c.filter ? filterEn : bandEn)) << tip;
        EXPECT_TRUE(ui::tipHalf(tip, false).endsWith(utf8(c.filter ? filterEs : bandEs))) << tip;
        const auto own = ui::tipHalf(tip, true).dropLastCharacters((int) std::strlen(c.filter ? filterEn : bandEn));
        EXPECT_GT(own.trim().length(), 10) << "the knob's own hint comes first";
    }
    for (const auto* id : { "gate_thresh", "output", "drive" })
        EXPECT_FALSE(knob(true, id).getTooltip().contains("Right-drag")) << id;
    EXPECT_FALSE(ui::hint("lf_bell").contains("Right-drag")) << "a switch listens to nothing";
}

} // namespace
