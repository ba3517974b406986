// LEARN on a real (virtual) X display: the click arrives through the server
// while a host thread plays the track, and the editor's own timer sets INPUT.

#include "EditorTestSupport.h"
#include "InputLearnSupport.h"

#include "NeedsDisplay.h"
#include "VovuzaAudioProcessorEditor.h"
#include "XDisplay.h"

#include <atomic>
#include <thread>

using namespace edtest;

namespace {

TEST(LearnOnDesktop, AClickWhileTheHostPlaysSetsInput)
{
    SKIP_WITHOUT_DISPLAY(haveDisplay());
    setLanguage(true);
    VovuzaAudioProcessor processor;
    learntest::Player player(processor);
    const double expected = player.expectedInputDb();

    auto editor = std::make_unique<VovuzaAudioProcessorEditor>(processor);
    editor->setTopLeftPosition(60, 60);
    editor->addToDesktop(0);
    editor->setVisible(true);
    pump(100);

    // The host's audio thread: the track in 10 ms blocks, about in real time.
    std::atomic<bool> playing { true };
    std::thread host([&] {
        while (playing)
        {
            player.playBlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    const auto origin = editor->getScreenPosition();
    xtest::click(origin.x + 220, origin.y + 471);   // LEARN: 198, 463, 44 x 17
    EXPECT_TRUE(pumpUntil([&] { return processor.inputLearn().measuring(); }));

    const auto until = juce::Time::getMillisecondCounter() + 20000;
    while (processor.inputLearn().measuring() && juce::Time::getMillisecondCounter() < until)
        pump(50);
    pump(100);
    playing = false;
    host.join();

    EXPECT_FALSE(processor.inputLearn().measuring());
    // The take started wherever the looped track was: steady noise, nearly the same loudness.
    EXPECT_NEAR(plainValue(processor.parameters, "input"), expected, 0.3);
    ASSERT_TRUE(processor.undoManager.undo());
    EXPECT_EQ(plainValue(processor.parameters, "input"), 0.0f);

    editor->removeFromDesktop();
    editor.reset();
    pump(20);
}

} // namespace
