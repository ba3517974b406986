// LEARN beside INPUT in the editor's content, headless: where it stands in both
// views, its texts at every scale in both languages, a click that starts a take,
// the ring while it runs, the learned INPUT as one gesture and one undo step,
// the note a silent take leaves, the second click that cancels and the editor
// that closes on a running take.

#include "EditorTestSupport.h"
#include "InputLearnSupport.h"

#include "InputLearnControl.h"
#include "Palette.h"
#include "VovuzaAudioProcessorEditor.h"
#include "VovuzaContent.h"
#include "VovuzaLookAndFeel.h"

using namespace edtest;
using learntest::Player;

namespace {

// Members are built in declaration order. The player therefore sets the processor to stereo at 48
// kHz with 480-sample blocks before the content is created. TearDown goes back to English because
// some tests switch the language.
class Learn : public ::testing::Test
{
protected:
    void SetUp() override { setLanguage(true); }
    void TearDown() override { setLanguage(true); }

    LearnButton& learnButton() { return child<LearnButton>(content, "learn"); }
    juce::Label& note() { return child<juce::Label>(content, "learn_note"); }
    // triggerClick delivers the click asynchronously, so the 30 ms pump lets it land before the
    // test checks any state.
    void click()
    {
        learnButton().triggerClick();
        pump(30);
    }
    float input() { return plainValue(processor.parameters, "input"); }

    VovuzaAudioProcessor processor;
    Player player { processor };
    VovuzaContent content { processor };
};

TEST_F(Learn, StandsBesideTheGainInBothViews)
{
    struct Place
    {
        bool expanded;
        juce::Rectangle<int> button, note;
    };
    // Expected bounds in the content's own pixels, once for the compact layout and once for the
    // expanded one.
    const Place places[] {
        { false, { 198, 463, 44, 17 }, { 16, 464, 178, 14 } },   // the IN · GR · OUT title line, by OUTPUT
        { true, { 396, 668, 42, 17 }, { 360, 619, 180, 14 } },   // between INPUT and OUTPUT; MASTER's title line
    };
    // getComponentAt finds nothing in an invisible component, so the content has to be visible for
    // the hit test below.
    content.setVisible(true);
    for (const auto& place : places)
    {
        if (content.isExpanded() != place.expanded)
            content.toggleView();
        EXPECT_EQ(learnButton().getBounds(), place.button) << place.expanded;
        EXPECT_EQ(note().getBounds(), place.note) << place.expanded;
        EXPECT_TRUE(learnButton().isVisible());
        EXPECT_FALSE(note().isVisible());
        // Above everything else there: nothing covers the button's centre.
        EXPECT_EQ(content.getComponentAt(place.button.getCentre()), &learnButton()) << place.expanded;
    }
}

TEST_F(Learn, TextsFitAtEveryScaleInBothLanguages)
{
    for (const bool english : { true, false })
    {
        setLanguage(english);
        // Calling the timer callback directly makes the content take up the new language at once,
        // without waiting for the timer.
        content.timerCallback();
        auto& button = learnButton();
        EXPECT_EQ(button.getButtonText(), english ? "LEARN" : "MEDIR");
        const auto buttonFont = content.getLookAndFeel().getTextButtonFont(button, button.getHeight());
        for (const bool expanded : { false, true })
        {
            if (content.isExpanded() != expanded)
                content.toggleView();
            // The button's text must fit within its width less 4 px at every scale.
            EXPECT_TRUE(fitsAtEveryScale(buttonFont, button.getButtonText(), (float) button.getWidth() - 4.0f));
            // The note's usable width is its bounds less the label's border.
            const float noteWidth = (float) note().getBorderSize().subtractedFrom(note().getLocalBounds()).getWidth();
            for (const auto& text : { InputLearnControl::silentNote(), InputLearnControl::tooShortNote() })
            {
                EXPECT_TRUE(text.contains("INPUT")) << text;
                EXPECT_TRUE(fitsAtEveryScale(InputLearnControl::noteFont(), text, noteWidth));
            }
        }
    }
}

TEST_F(Learn, AClickLearnsInputAsOneGestureAndOneUndoStep)
{
    setPlain(processor.parameters, "input", -4.0f);
    processor.parameters.copyState();
    // The HostLog listener records gesture begins, value sets and gesture ends, so the whole learn
    // can be checked as a single gesture.
    HostLog log;
    processor.addListener(&log);

    click();
    ASSERT_TRUE(processor.inputLearn().measuring());
    // Three seconds in, the ring shows half, which means a take spans six seconds of audio. The
    // ring only updates when the timer tick reads the progress.
    player.play(3.0);
    content.timerCallback();
    EXPECT_NEAR(learnButton().shownProgress(), 0.5, 0.01);
    EXPECT_EQ(input(), -4.0f) << "nothing changes while the take runs";
    render(content, 260, 764, ui::bg, "learn-measuring");

    // Another 310 blocks bring the total to 610 blocks, which is 6.1 s and past the end of the
    // take.
    player.play(3.1);
    content.timerCallback();
    processor.removeListener(&log);
    EXPECT_FALSE(processor.inputLearn().measuring());
    EXPECT_LT(learnButton().shownProgress(), 0.0) << "the ring is gone";
    EXPECT_NEAR(input(), player.expectedInputDb(), 0.01);
    EXPECT_FALSE(note().isVisible());
    // A single begin/set/end gesture is why one undo below brings INPUT straight back to -4.
    EXPECT_EQ(log.summary(), (std::vector<std::string> { "begin input", "set input", "end input" }));

    ASSERT_TRUE(processor.undoManager.undo());
    EXPECT_EQ(input(), -4.0f);
}

TEST_F(Learn, ASilentTakeLeavesInputAndSaysWhy)
{
    for (const bool english : { true, false })
    {
        setLanguage(english);
        click();
        // Plays 610 zeroed blocks, so the whole take hears silence.
        player.play(6.1, true);
        content.timerCallback();
        EXPECT_EQ(input(), 0.0f);
        EXPECT_TRUE(note().isVisible());
        EXPECT_EQ(note().getText(), InputLearnControl::silentNote());
        // A silent take changes nothing, so the undo stack stays empty.
        EXPECT_FALSE(processor.undoManager.canUndo());
        if (english)
            render(content, 260, 764, ui::bg, "learn-silent");
        else
        {
            content.toggleView();
            EXPECT_TRUE(note().isVisible());
            render(content, 560, 752, ui::bg, "learn-silent-expanded-es");
            content.toggleView();
        }

        // The next click clears the note.
        click();
        EXPECT_FALSE(note().isVisible());
        // A second click cancels the take that the first one started, so the next language pass
        // begins idle.
        click();
    }
}

TEST_F(Learn, ASecondClickCancels)
{
    click();
    player.play(2.0);
    content.timerCallback();
    // Two of the take's six seconds give a progress of about 0.33.
    EXPECT_GT(learnButton().shownProgress(), 0.3);
    click();
    EXPECT_FALSE(processor.inputLearn().measuring());
    EXPECT_LT(learnButton().shownProgress(), 0.0);
    // Six more seconds would have finished the take had it kept running; INPUT must stay at 0 and
    // no note may appear.
    player.play(6.0);
    content.timerCallback();
    EXPECT_EQ(input(), 0.0f);
    EXPECT_FALSE(note().isVisible());
}

// The editor lives in an inner scope, so its destructor runs while the take is still measuring.
TEST(LearnEditor, ClosingTheEditorCancelsARunningTake)
{
    VovuzaAudioProcessor processor;
    Player player(processor);
    {
        VovuzaAudioProcessorEditor editor(processor);
        child<LearnButton>(editor.getContent(), "learn").triggerClick();
        pump(30);
        player.play(1.0);
        ASSERT_TRUE(processor.inputLearn().measuring());
    }
    EXPECT_FALSE(processor.inputLearn().measuring());
    player.play(6.0);
    // Even after a full take's worth of audio, polling reports no result, so nothing is left to
    // apply to INPUT.
    EXPECT_EQ(processor.inputLearn().poll(0.0).result, vovuza::InputLearn::Result::none);
    EXPECT_EQ(plainValue(processor.parameters, "input"), 0.0f);
}

} // namespace
