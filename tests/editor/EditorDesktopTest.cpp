// The editor on a real (virtual) X display: clicks arrive through the server as
// a user's would, the About box opens as a window of its own.

#include "EditorTestSupport.h"

#include "EqCurveView.h"

#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "XDisplay.h"

using namespace edtest;

namespace {

// The first component of type T inside c (at any depth) that satisfies test.
template <typename T, typename Test>
T* findInside(juce::Component& c, Test test)
{
    for (auto* child : c.getChildren())
    {
        if (auto* t = dynamic_cast<T*>(child); t != nullptr && test(*t))
            return t;
        if (auto* found = findInside<T>(*child, test))
            return found;
    }
    return nullptr;
}

class EditorOnDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "no X display";
        setLanguage(true);
        editor = std::make_unique<VovuzaAudioProcessorEditor>(processor);
        editor->setTopLeftPosition(60, 60);
        editor->addToDesktop(0);
        editor->setVisible(true);
        pump(100);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        pump(20);
    }

    // A click at a logical point of the content, through the X server.
    void clickAt(int x, int y)
    {
        const auto origin = editor->getScreenPosition();
        xtest::click(origin.x + x, origin.y + y);
        pump(80);
    }

    float value(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    void rightClickAt(int x, int y)
    {
        const auto origin = editor->getScreenPosition();
        xtest::rightClick(origin.x + x, origin.y + y);
        pump(80);
    }

    int analyzerChoice() { return processor.parameters.state.getProperty("analyzer", 2); }
    bool analyzerTilt() { return processor.parameters.state.getProperty("analyzerTilt", true); }

    VovuzaAudioProcessor processor;
    std::unique_ptr<VovuzaAudioProcessorEditor> editor;
};

TEST(AboutBox, MessageCarriesVersionDescriptionAndPresetFolder)
{
    const juce::File folder("/tmp/home/Documents/Vezuzuzo/Vovuza/Presets");
    EXPECT_EQ(VovuzaContent::aboutMessage(true, folder),
              "Version 0.1.0\n\nChannel strip: filters, console EQ, gate, transients and compressor.\n\n"
              "User presets in:\n/tmp/home/Documents/Vezuzuzo/Vovuza/Presets");
    EXPECT_EQ(VovuzaContent::aboutMessage(false, folder),
              utf8("Versi\xc3\xb3n 0.1.0\n\nTira de canal: filtros, EQ de consola, puerta, transitorios y "
                   "compresor.\n\nPresets de usuario en:\n/tmp/home/Documents/Vezuzuzo/Vovuza/Presets"));
}

TEST_F(EditorOnDesktop, TitleOpensTheAboutBoxAndEscapeClosesIt)
{
    clickAt(60, 24);   // the title, 10, 10, 104 x 28
    auto* about = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(about, nullptr) << "no About box";
    EXPECT_EQ(about->getName(), "Vovuza");
    EXPECT_EQ(about->getNumButtons(), 1);
    EXPECT_EQ(about->getButton(0)->getButtonText(), "Close");
    savePng(about->createComponentSnapshot(about->getLocalBounds()), "about-box");

    static_cast<juce::Component*>(about)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    for (int i = 0; i < 50 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        pump(10);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

// A press anywhere in the editor, even on a child that edits nothing, closes
// the undo step: automation before and after it is undone separately.
TEST_F(EditorOnDesktop, EveryPressStartsANewUndoStep)
{
    auto* lf = processor.parameters.getParameter("lf_gain");
    lf->setValueNotifyingHost(lf->convertTo0to1(3.0f));
    processor.parameters.copyState();
    clickAt(90, 530);   // the meters: a click only resets their readouts
    lf->setValueNotifyingHost(lf->convertTo0to1(6.0f));
    processor.parameters.copyState();

    processor.undoManager.undo();
    EXPECT_EQ(value("lf_gain"), 3.0f);
    processor.undoManager.undo();
    EXPECT_EQ(value("lf_gain"), 0.0f);
}

// A click on the expand arrow switches the view; the window follows.
TEST_F(EditorOnDesktop, ExpandArrowClickSwitchesTheView)
{
    clickAt(134, 24);
    EXPECT_TRUE(editor->getContent().isExpanded());
    EXPECT_EQ(editor->getBounds().getWidth(), 560);
    clickAt(535, 24);   // the arrow moved to 520, 13, 30 x 22
    EXPECT_FALSE(editor->getContent().isExpanded());
    EXPECT_EQ(editor->getHeight(), 764);
}

// The analyzer's selectors as the user works them: a click steps to the next
// choice, a right-click turns the tilt off and on, in both views, and a click
// on an EQ node under the expanded view's selector goes to the node.
TEST_F(EditorOnDesktop, AnalyzerSelectorsTakeClicksAndRightClicks)
{
    clickAt(206, 101);   // the compact selector, 170, 93, 72 x 16
    EXPECT_EQ(analyzerChoice(), 3) << "POST -> PRE+POST";
    clickAt(206, 101);
    EXPECT_EQ(analyzerChoice(), 0) << "PRE+POST -> OFF";
    rightClickAt(206, 101);
    EXPECT_FALSE(analyzerTilt());
    EXPECT_EQ(analyzerChoice(), 0) << "a right-click leaves the choice";

    clickAt(134, 24);   // expand
    ASSERT_TRUE(editor->getContent().isExpanded());
    clickAt(77, 504);   // the Visor's selector: Visor 12, 488; EQ view 28, 6; selector 3, 3, 68 x 14
    EXPECT_EQ(analyzerChoice(), 1) << "OFF -> PRE";
    rightClickAt(77, 504);
    EXPECT_TRUE(analyzerTilt());

    // The LF node moved under the selector (20 Hz, +17 dB) still takes the drag.
    auto* lfFreq = processor.parameters.getParameter("lf_freq");
    auto* lfGain = processor.parameters.getParameter("lf_gain");
    lfFreq->setValueNotifyingHost(0.0f);   // 30 Hz
    lfGain->setValueNotifyingHost(1.0f);   // +17 dB
    pump(80);
    auto& visor = child<juce::Component>(editor->getContent(), "visor");
    const EqCurveView* eq = nullptr;
    for (auto* c : visor.getChildren())
        if (auto* v = dynamic_cast<EqCurveView*>(c))
            eq = v;
    ASSERT_NE(eq, nullptr);
    const auto node = editor->getContent().getLocalPoint(eq, eq->nodePos(0)).roundToInt();
    ASSERT_TRUE(child<juce::Component>(visor, "analyzer").getBoundsInParent().translated(12, 488).contains(node))
        << "the node lies under the selector";
    clickAt(node.x, node.y);
    EXPECT_EQ(analyzerChoice(), 1) << "the click went to the node, not the selector";
}

// Save preset...: the framework's own dialog (no desktop dialog helper here)
// opens on the preset folder; the typed name gets the preset extension in
// place of another, and the header shows it.
TEST_F(EditorOnDesktop, SaveDialogWritesThePresetAndNamesIt)
{
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    folder.deleteRecursively();
    editor->getContent().handlePresetChoice(3, {}, folder);
    EXPECT_TRUE(folder.isDirectory()) << "Save creates the folder";

    juce::FileBrowserComponent* browser = nullptr;
    for (int i = 0; i < 100 && browser == nullptr; ++i)
    {
        pump(10);
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            browser = findInside<juce::FileBrowserComponent>(*modal, [](auto&) { return true; });
    }
    ASSERT_NE(browser, nullptr) << "no save dialog";
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    EXPECT_EQ(browser->getRoot(), folder);
    auto* nameBox = findInside<juce::TextEditor>(*browser, [](auto&) { return true; });
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(nameBox->getText(), "Preset.opreset") << "the initial file without a preset name";

    browser->setFileName("Snare 2.5");
    auto* save = findInside<juce::TextButton>(*dialog, [](auto& b) { return b.getButtonText() == "Save"; });
    ASSERT_NE(save, nullptr);
    save->triggerClick();
    for (int i = 0; i < 100 && ! folder.getChildFile("Snare 2.opreset").existsAsFile(); ++i)
        pump(10);
    EXPECT_TRUE(folder.getChildFile("Snare 2.opreset").existsAsFile());
    EXPECT_EQ(processor.parameters.state.getProperty("presetName").toString(), "Snare 2");
    editor->getContent().timerCallback();
    EXPECT_EQ(child<juce::TextButton>(editor->getContent(), "presets").getButtonText(),
              utf8("Snare 2  \xe2\x96\xbe"));
    folder.deleteRecursively();
}

} // namespace
