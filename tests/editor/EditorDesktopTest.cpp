// The editor on a real (virtual) X display: clicks arrive through the server as
// a user's would, the About box opens as a window of its own.

#include "EditorTestSupport.h"

#include "EqCurveView.h"
#include "FactoryPresets.h"
#include "LangTooltipWindow.h"
#include "NeedsDisplay.h"
#include "Palette.h"
#include "PresetActions.h"
#include "PresetMenu.h"

#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"
#include "XDisplay.h"

#include <cmath>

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
        SKIP_WITHOUT_DISPLAY(haveDisplay());
        setLanguage(true);
        editor = std::make_unique<VovuzaAudioProcessorEditor>(processor);
        editor->setTopLeftPosition(60, 60);
        editor->addToDesktop(0);
        editor->setVisible(true);
        juce::Desktop::getInstance().addGlobalMouseListener(&releases);
        pump(100);
    }

    void TearDown() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener(&releases);
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        pump(20);
    }

    // Counts the presses, drags and releases the editor's components receive, so
    // that what is sent through the server is waited for until it has arrived,
    // however slowly the machine (or a sanitizer) lets this process read it.
    struct MouseCounter : juce::MouseListener
    {
        int presses = 0, drags = 0, count = 0;
        void mouseDown(const juce::MouseEvent&) override { ++presses; }
        void mouseDrag(const juce::MouseEvent&) override { ++drags; }
        void mouseUp(const juce::MouseEvent&) override { ++count; }
    };
    MouseCounter releases;

    // A click at a logical point of the content, through the X server, waited for
    // until the release has been handled.
    void clickAt(int x, int y)
    {
        const auto origin = editor->getScreenPosition();
        const int before = releases.count;
        xtest::click(origin.x + x, origin.y + y);
        pumpUntil([&] { return releases.count > before; });
        pump(40);
    }

    float value(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }

    // The save dialog once it is the modal component: its file browser, file name
    // box and Save button (each null when missing).
    struct SaveDialog
    {
        juce::FileBrowserComponent* browser = nullptr;
        juce::TextEditor* name = nullptr;
        juce::TextButton* save = nullptr;
    };

    static SaveDialog waitForSaveDialog()
    {
        SaveDialog dialog;
        for (int i = 0; i < 100 && dialog.browser == nullptr; ++i)
        {
            pump(10);
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
            {
                dialog.browser = findInside<juce::FileBrowserComponent>(*modal, [](auto&) { return true; });
                dialog.save = findInside<juce::TextButton>(*modal, [](auto& b) { return b.getButtonText() == "Save"; });
            }
        }
        if (dialog.browser != nullptr)
            dialog.name = findInside<juce::TextEditor>(*dialog.browser, [](auto&) { return true; });
        return dialog;
    }

    void rightClickAt(int x, int y)
    {
        const auto origin = editor->getScreenPosition();
        const int before = releases.count;
        xtest::rightClick(origin.x + x, origin.y + y);
        pumpUntil([&] { return releases.count > before; });
        pump(40);
    }

    int analyzerChoice() { return processor.parameters.state.getProperty("analyzer", 2); }

    // The EQ view on the Visor's EQ tab.
    const EqCurveView* visorEq()
    {
        for (auto* c : child<juce::Component>(editor->getContent(), "visor").getChildren())
            if (auto* v = dynamic_cast<EqCurveView*>(c))
                return v;
        return nullptr;
    }
    bool analyzerTilt() { return processor.parameters.state.getProperty("analyzerTilt", true); }

    VovuzaAudioProcessor processor;
    std::unique_ptr<VovuzaAudioProcessorEditor> editor;
};

TEST(AboutBox, MessageCarriesVersionDescriptionAndPresetFolder)
{
    const juce::File folder("/tmp/home/Documents/Vezuzuzo/Vovuza/Presets");
    EXPECT_EQ(PresetActions::aboutMessage(true, folder),
              "Version 0.1.0\n\nChannel strip: filters, console EQ, gate, transients and compressor.\n\n"
              "User presets in:\n/tmp/home/Documents/Vezuzuzo/Vovuza/Presets");
    EXPECT_EQ(PresetActions::aboutMessage(false, folder),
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

// A drag on OUTPUT through the server, as a user's hand makes it: 30 px to the
// right move it 5.76 dB (250 px cover its 48 dB), and 0.576 dB with Shift held
// on the keyboard.
TEST_F(EditorOnDesktop, ShiftDragMovesOutputATenthAsFar)
{
    const auto origin = editor->getScreenPosition();
    const int x = origin.x + 206, y = origin.y + 538;   // OUTPUT's centre: 170, 502, 72 x 72
    const auto dragRight = [&](bool shift) {
        processor.parameters.getParameter("output")->setValueNotifyingHost(0.5f);
        if (shift)
            xtest::holdShift(true);
        pump(50);
        const int before = releases.count;
        xtest::drag({ { x, y }, { x + 10, y }, { x + 20, y }, { x + 30, y } });
        pumpUntil([&] { return releases.count > before; });
        pump(40);
        if (shift)
            xtest::holdShift(false);
        pump(50);
        return value("output");
    };
    EXPECT_NEAR(dragRight(false), 5.76f, 0.05f);
    EXPECT_NEAR(dragRight(true), 0.576f, 0.01f);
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
// choice, a right-click turns the tilt off and on, in both views, and the
// expanded view's selector steps aside from an EQ node that comes into its
// corner, so a click there goes to the node.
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
    clickAt(77, 504);   // the Visor's selector: Visor 12, 488; EQ view 40, 6; selector 3, 3, 68 x 14
    EXPECT_EQ(analyzerChoice(), 1) << "OFF -> PRE";
    rightClickAt(77, 504);
    EXPECT_TRUE(analyzerTilt());

    // The LF node moved into the selector's corner (30 Hz, +17 dB): on the next
    // tick the selector steps aside, and a click on the node goes to the node.
    auto* lfFreq = processor.parameters.getParameter("lf_freq");
    auto* lfGain = processor.parameters.getParameter("lf_gain");
    lfFreq->setValueNotifyingHost(0.0f);   // 30 Hz
    lfGain->setValueNotifyingHost(1.0f);   // +17 dB
    auto& visor = child<juce::Component>(editor->getContent(), "visor");
    const auto* eq = visorEq();
    ASSERT_NE(eq, nullptr);
    const auto node = [&] { return editor->getContent().getLocalPoint(eq, eq->nodePos(0)).roundToInt(); };
    const auto selector = [&] { return child<juce::Component>(visor, "analyzer").getBoundsInParent().translated(12, 488); };
    pumpUntil([&] { return ! selector().expanded(9).contains(node()); });
    EXPECT_FALSE(selector().expanded(9).contains(node())) << "the selector stepped aside: " << selector().toString();
    clickAt(node().x, node().y);
    EXPECT_EQ(analyzerChoice(), 1) << "the click went to the node, not the selector";
}

// An EQ circle grabbed a few pixels off its centre through the server, as a
// hand grabs it: the press moves nothing, and each move then changes it by the
// drag's own amount (a tenth of it with Shift held), never by the distance
// between the pointer and the centre; in the compact view (LOW) and on the
// Visor's EQ tab (LMF).
TEST_F(EditorOnDesktop, AnEqCircleGrabbedOffCentreMovesOnlyByTheDrag)
{
    for (const bool expanded : { false, true })
    {
        if (expanded)
            clickAt(134, 24);
        ASSERT_EQ(editor->getContent().isExpanded(), expanded);
        const EqCurveView* eq = expanded ? visorEq() : &child<EqCurveView>(editor->getContent(), "eq_curve");
        ASSERT_NE(eq, nullptr);
        const int node = expanded ? 1 : 0;
        const char* freqId = expanded ? "lmf_freq" : "lf_freq";
        const char* gainId = expanded ? "lmf_gain" : "lf_gain";
        const float W = (float) eq->getWidth(), S = ((float) eq->getHeight() - 12.0f) / 2.0f - 4.0f;

        for (const bool shift : { false, true })
        {
            SCOPED_TRACE(juce::String(expanded ? "Visor" : "compact") + (shift ? ", Shift" : ""));
            setPlain(processor.parameters, freqId, expanded ? 1000.0f : 100.0f);
            setPlain(processor.parameters, gainId, 0.0f);
            pump(60);
            const float f0 = value(freqId), g0 = value(gainId);
            const auto grab = eq->localPointToGlobal(eq->nodePos(node)).roundToInt() + juce::Point<int>(4, -3);
            if (shift)
                xtest::holdShift(true);
            pump(50);

            const int pressesBefore = releases.presses;
            xtest::press(grab.x, grab.y);
            pumpUntil([&] { return releases.presses > pressesBefore; });
            pump(40);
            EXPECT_EQ(value(freqId), f0) << "the press moves nothing";
            EXPECT_EQ(value(gainId), g0);

            const float factor = shift ? 0.1f : 1.0f;
            int dragsBefore = releases.drags;
            xtest::moveHeld(grab.x + 1, grab.y);
            pumpUntil([&] { return releases.drags > dragsBefore; });
            pump(40);
            const float f1 = f0 * std::pow(1000.0f, factor / W);
            EXPECT_NEAR(value(freqId), f1, f1 * 2e-4f) << "one pixel across the 1000:1 axis";
            EXPECT_EQ(value(gainId), g0) << "no vertical move, no gain change";

            dragsBefore = releases.drags;
            xtest::moveHeld(grab.x + 1, grab.y - 3);
            pumpUntil([&] { return releases.drags > dragsBefore; });
            pump(40);
            EXPECT_NEAR(value(gainId), g0 + 3.0f * factor * 18.0f / S, 2e-3f) << "three pixels up";
            EXPECT_NEAR(value(freqId), f1, f1 * 2e-4f);

            const int releasesBefore = releases.count;
            xtest::release();
            pumpUntil([&] { return releases.count > releasesBefore; });
            pump(40);
            if (shift)
                xtest::holdShift(false);
            pump(50);
        }
    }
}

// Listening as the user does it, through the server. A right-button hold on
// an EQ circle (the compact view's LOW, the Visor's LMF) listens to its band:
// the press moves nothing, the drag moves the circle as a left drag does, the
// header's LISTEN light names the band on screen, and letting go ends it; the
// compact HPF knob held the same way listens to what the filter removes. The
// gate's and the compressor's LISTEN switches take turns, the newest winning;
// a click on the light ends a listen; closing the editor ends one still on.
TEST_F(EditorOnDesktop, ListeningToABandAndToTheDetectors)
{
    auto& audition = processor.audition();
    auto& content = editor->getContent();
    const auto& light = child<juce::Button>(content, "listen");
    const auto origin = editor->getScreenPosition();
    // A pixel of the light clear of its text: 3 px inside its left edge.
    const auto lightShows = [&] {
        const auto spot = light.getBounds().getCentre().withX(light.getX() + 3) + origin;
        const auto pixel = xtest::grab(spot.x, spot.y, 1, 1);
        return ! pixel.empty() && sameColour(juce::Colour(pixel[0]), ui::warn, 12);
    };
    using vaz::ListenTarget;

    {
        // The compact view's HPF knob held with the right button: what the
        // filter removes plays while it is held, ringed on screen, and the
        // drag turns it as a left drag does: 30 px up of the 250 px travel,
        // out of the bottom 5 % that is OFF.
        SCOPED_TRACE("compact, HPF knob");
        ASSERT_FALSE(content.isExpanded());
        auto& hpf = child<juce::Slider>(content, "hpf");
        const auto knobArea = hpf.getScreenBounds();
        const auto warnPixels = [&] {
            int n = 0;
            const auto& a = knobArea;
            for (const auto pixel : xtest::grab(a.getX(), a.getY(), a.getWidth(), a.getHeight()))
                n += sameColour(juce::Colour(pixel), ui::warn, 24) ? 1 : 0;
            return n;
        };
        const double p0 = hpf.valueToProportionOfLength(hpf.getValue());
        const auto grab = knobArea.getCentre();
        EXPECT_EQ(warnPixels(), 0);
        xtest::press(grab.x, grab.y, 3);
        pumpUntil([&] { return audition.current() == ListenTarget::hpf && lightShows() && warnPixels() > 40; });
        EXPECT_EQ(audition.current(), ListenTarget::hpf);
        EXPECT_EQ(light.getButtonText(), utf8("LISTEN \xc2\xb7 HPF"));
        EXPECT_TRUE(lightShows());
        EXPECT_GT(warnPixels(), 40) << "the knob ringed on screen";

        xtest::moveHeld(grab.x, grab.y - 15);
        xtest::moveHeld(grab.x, grab.y - 30);
        pumpUntil([&] { return std::abs(hpf.valueToProportionOfLength(hpf.getValue()) - (p0 + 30.0 / 250.0)) < 0.5 / 250.0; });
        EXPECT_NEAR(hpf.valueToProportionOfLength(hpf.getValue()), p0 + 30.0 / 250.0, 0.5 / 250.0);
        EXPECT_EQ(audition.current(), ListenTarget::hpf) << "still held";

        xtest::release(3);
        pumpUntil([&] { return audition.current() == ListenTarget::none && ! lightShows() && warnPixels() == 0; });
        EXPECT_EQ(audition.current(), ListenTarget::none);
        EXPECT_FALSE(light.isVisible());
        EXPECT_FALSE(lightShows());
        EXPECT_EQ(warnPixels(), 0) << "the ring gone";
        EXPECT_NEAR(hpf.valueToProportionOfLength(hpf.getValue()), p0 + 30.0 / 250.0, 0.5 / 250.0);
        auto* param = processor.parameters.getParameter("hpf");
        param->setValueNotifyingHost(param->getDefaultValue());
        pump(60);
    }

    for (const bool expanded : { false, true })
    {
        SCOPED_TRACE(expanded ? "Visor, LMF" : "compact, LOW");
        if (expanded)
        {
            clickAt(134, 24);
            pumpUntil([&] { return content.isExpanded(); });
        }
        ASSERT_EQ(content.isExpanded(), expanded);
        const EqCurveView* eq = expanded ? visorEq() : &child<EqCurveView>(content, "eq_curve");
        ASSERT_NE(eq, nullptr);
        const int node = expanded ? 1 : 0;
        const char* freqId = expanded ? "lmf_freq" : "lf_freq";
        const char* gainId = expanded ? "lmf_gain" : "lf_gain";
        const auto band = expanded ? ListenTarget::lmf : ListenTarget::lf;
        const float W = (float) eq->getWidth(), S = ((float) eq->getHeight() - 12.0f) / 2.0f - 4.0f;
        setPlain(processor.parameters, freqId, expanded ? 1000.0f : 100.0f);
        setPlain(processor.parameters, gainId, 0.0f);
        pump(60);
        const float f0 = value(freqId), g0 = value(gainId);
        EXPECT_FALSE(light.isVisible());

        const auto grab = eq->localPointToGlobal(eq->nodePos(node)).roundToInt() + juce::Point<int>(3, -2);
        xtest::press(grab.x, grab.y, 3);
        pumpUntil([&] { return audition.current() == band && lightShows(); });
        EXPECT_EQ(audition.current(), band);
        EXPECT_EQ(value(freqId), f0) << "the press moves nothing";
        EXPECT_TRUE(light.isVisible());
        EXPECT_EQ(light.getButtonText(), utf8(expanded ? "LISTEN \xc2\xb7 LMF" : "LISTEN \xc2\xb7 LF"));
        EXPECT_TRUE(lightShows()) << "the light on screen";

        xtest::moveHeld(grab.x + 6, grab.y - 4);
        const float f1 = f0 * std::pow(1000.0f, 6.0f / W);
        pumpUntil([&] { return std::abs(value(freqId) - f1) <= f1 * 2e-4f && std::abs(value(gainId) - (g0 + 4.0f * 18.0f / S)) <= 2e-3f; });
        EXPECT_NEAR(value(freqId), f1, f1 * 2e-4f) << "six pixels across the 1000:1 axis";
        EXPECT_NEAR(value(gainId), g0 + 4.0f * 18.0f / S, 2e-3f) << "four pixels up";
        EXPECT_EQ(audition.current(), band) << "still held";

        xtest::release(3);
        pumpUntil([&] { return audition.current() == ListenTarget::none && ! lightShows(); });
        EXPECT_EQ(audition.current(), ListenTarget::none);
        EXPECT_FALSE(light.isVisible());
        EXPECT_FALSE(lightShows()) << "the light gone from the screen";
        EXPECT_NEAR(value(freqId), f1, f1 * 2e-4f);
    }

    // The LISTEN switches: gate_listen at 66, 92, 44 x 17; comp_listen at 176, 222.
    auto& strip = child<juce::Component>(content, "strip");
    auto& gate = child<juce::Button>(strip, "gate_listen");
    auto& comp = child<juce::Button>(strip, "comp_listen");
    clickAt(88, 100);
    pumpUntil([&] { return audition.current() == ListenTarget::gateDetector && lightShows(); });
    EXPECT_EQ(audition.current(), ListenTarget::gateDetector);
    EXPECT_TRUE(gate.getToggleState());
    EXPECT_EQ(light.getButtonText(), utf8("LISTEN \xc2\xb7 GATE DETECTOR"));
    EXPECT_TRUE(lightShows());
    clickAt(198, 230);
    pumpUntil([&] { return audition.current() == ListenTarget::compDetector && ! gate.getToggleState(); });
    EXPECT_EQ(audition.current(), ListenTarget::compDetector);
    EXPECT_TRUE(comp.getToggleState());
    EXPECT_FALSE(gate.getToggleState()) << "the newest listen wins";
    EXPECT_EQ(light.getButtonText(), utf8("LISTEN \xc2\xb7 COMP DETECTOR"));
    clickAt(198, 230);
    pumpUntil([&] { return audition.current() == ListenTarget::none && ! light.isVisible(); });
    EXPECT_EQ(audition.current(), ListenTarget::none);
    EXPECT_FALSE(comp.getToggleState());
    EXPECT_FALSE(light.isVisible());

    // The light ends a listen; the switch follows on the strip's timer.
    clickAt(88, 100);
    pumpUntil([&] { return light.isVisible(); });
    ASSERT_TRUE(light.isVisible());
    const auto lightCentre = light.getBounds().getCentre();
    clickAt(lightCentre.x, lightCentre.y);
    pumpUntil([&] { return audition.current() == ListenTarget::none && ! gate.getToggleState() && ! light.isVisible(); });
    EXPECT_EQ(audition.current(), ListenTarget::none);
    EXPECT_FALSE(gate.getToggleState());
    EXPECT_FALSE(light.isVisible());
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "the click did not reach the title";

    // Closing the editor ends a listen still on.
    clickAt(198, 230);
    pumpUntil([&] { return audition.current() == ListenTarget::compDetector; });
    ASSERT_EQ(audition.current(), ListenTarget::compDetector);
    editor->removeFromDesktop();
    editor.reset();
    EXPECT_EQ(audition.current(), ListenTarget::none);
}

// Save preset...: the framework's own dialog (no desktop dialog helper here)
// opens on the preset folder; the typed name gets the preset extension in
// place of another, and the header shows it.
TEST_F(EditorOnDesktop, SaveDialogWritesThePresetAndNamesIt)
{
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    folder.deleteRecursively();
    editor->getContent().presetActions().handlePresetChoice(3, {}, folder);
    EXPECT_TRUE(folder.isDirectory()) << "Save creates the folder";

    const auto dialog = waitForSaveDialog();
    ASSERT_NE(dialog.browser, nullptr) << "no save dialog";
    ASSERT_NE(dialog.name, nullptr);
    ASSERT_NE(dialog.save, nullptr);
    EXPECT_EQ(dialog.browser->getRoot(), folder);
    EXPECT_EQ(dialog.name->getText(), "Preset.opreset") << "the initial file without a preset name";

    dialog.browser->setFileName("Snare 2.5");
    dialog.save->triggerClick();
    for (int i = 0; i < 100 && ! folder.getChildFile("Snare 2.opreset").existsAsFile(); ++i)
        pump(10);
    EXPECT_TRUE(folder.getChildFile("Snare 2.opreset").existsAsFile());
    EXPECT_EQ(processor.parameters.state.getProperty("presetName").toString(), "Snare 2");
    editor->getContent().timerCallback();
    EXPECT_EQ(child<juce::TextButton>(editor->getContent(), "presets").getButtonText(),
              utf8("Snare 2  \xe2\x96\xbe"));
    folder.deleteRecursively();
}

// The preset menu opened by its button: resting the pointer on a factory preset
// shows its description as the hint; clicking it loads the preset.
TEST_F(EditorOnDesktop, FactoryPresetShowsItsHintAndLoadsOnClick)
{
    ASSERT_TRUE(editor->getContent().hasTooltipWindow()) << "hints are on";
    const auto preset = vovuza::factoryPresets().at(0);
    const auto origin = editor->getScreenPosition();
    const auto& button = child<juce::TextButton>(editor->getContent(), "presets");
    const auto centre = editor->getContent().getLocalArea(&button, button.getLocalBounds()).getCentre();
    xtest::click(origin.x + centre.x, origin.y + centre.y);

    juce::Component* item = nullptr;
    juce::Component* menu = nullptr;
    for (int i = 0; i < 100 && item == nullptr; ++i)
    {
        pump(10);
        menu = juce::Component::getCurrentlyModalComponent();
        if (menu != nullptr)
            item = findInside<juce::Component>(*menu, [&](juce::Component& c) {
                auto* tip = dynamic_cast<juce::TooltipClient*>(&c);
                return tip != nullptr && tip->getTooltip().contains(preset.descriptionEn);
            });
    }
    ASSERT_NE(item, nullptr) << "no menu with the factory preset";
    pump(300);   // a click must not land while the menu still ignores the mouse
    const auto spot = item->getScreenBounds().getCentre();
    xtest::movePointer(spot.x - 10, spot.y);
    pump(30);
    xtest::movePointer(spot.x, spot.y);

    juce::TooltipWindow* hint = nullptr;
    for (int i = 0; i < 200 && hint == nullptr; ++i)
    {
        pump(10);
        for (int c = 0; c < juce::Desktop::getInstance().getNumComponents(); ++c)
            if (auto* w = dynamic_cast<LangTooltipWindow*>(juce::Desktop::getInstance().getComponent(c)))
                if (w->isVisible())
                    hint = w;
    }
    ASSERT_NE(hint, nullptr) << "no hint over the factory preset";
    EXPECT_EQ(hint->getTipFor(*item), preset.descriptionEn);
    savePng(menu->createComponentSnapshot(menu->getLocalBounds()), "preset-menu-factory");

    xtest::click(spot.x, spot.y);
    for (int i = 0; i < 100 && processor.parameters.state["presetName"].toString() != preset.name; ++i)
        pump(10);
    EXPECT_EQ(processor.parameters.state["presetName"].toString(), preset.name);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "the menu closed";
}

// Save preset... with a factory preset loaded: the dialog proposes its name in the
// user's folder, and saving writes a preset of the user's under that name.
TEST_F(EditorOnDesktop, SavingAFactoryPresetProposesAUserPresetOfItsName)
{
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    folder.deleteRecursively();
    const auto factory = vovuza::factoryPresets().at(3);
    editor->getContent().presetActions().handlePresetChoice(presetmenu::firstFactoryItem + 3, {}, folder);
    ASSERT_EQ(processor.parameters.state["presetName"].toString(), factory.name);

    editor->getContent().presetActions().handlePresetChoice(presetmenu::saveItem, {}, folder);
    const auto dialog = waitForSaveDialog();
    ASSERT_NE(dialog.browser, nullptr) << "no save dialog";
    ASSERT_NE(dialog.name, nullptr);
    ASSERT_NE(dialog.save, nullptr);
    EXPECT_EQ(dialog.browser->getRoot(), folder);
    EXPECT_EQ(dialog.name->getText(), factory.name + ".opreset");
    dialog.save->triggerClick();
    const auto written = folder.getChildFile(factory.name + ".opreset");
    for (int i = 0; i < 100 && ! written.existsAsFile(); ++i)
        pump(10);
    EXPECT_TRUE(written.existsAsFile());
    EXPECT_EQ(vovuza::factoryPresets().at(3).state.toXmlString(), factory.state.toXmlString());
    folder.deleteRecursively();
}

} // namespace

namespace {

// Save preset... without a desktop dialog tool: the framework's browser opens
// over the plug-in in its look; Save writes, a second Save of the same name
// asks before replacing, Cancel writes nothing.
TEST_F(EditorOnDesktop, SaveBrowserOpensOverThePluginSavesReplacesAndCancels)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own dialog is used here";
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    folder.deleteRecursively();
    auto& actions = editor->getContent().presetActions();
    const auto file = folder.getChildFile("Verse.opreset");

    const auto saveAs = [&](const char* name, float lowGain) {
        setPlain(processor.parameters, "lf_gain", lowGain);
        actions.handlePresetChoice(presetmenu::saveItem, {}, folder);
        const auto dialog = waitForSaveDialog();
        EXPECT_NE(dialog.save, nullptr);
        if (dialog.browser != nullptr)
            dialog.browser->setFileName(name);
        return dialog;
    };

    // Opens over the plug-in, drawn with its look-and-feel.
    auto dialog = saveAs("Verse", 3.0f);
    ASSERT_NE(dialog.browser, nullptr) << "no save browser";
    auto* window = actions.saveBrowserWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), window);
    EXPECT_EQ(&window->getLookAndFeel(), &editor->getContent().getLookAndFeel());
    EXPECT_EQ(&dialog.browser->getLookAndFeel(), &editor->getContent().getLookAndFeel());
    // Centred on the editor, as far as the screen allows (the framework keeps
    // windows 12 px inside its edges).
    const auto editorArea = editor->getScreenBounds();
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect(editorArea)->userArea;
    const auto centred =
        window->getScreenBounds().withCentre(editorArea.getCentre()).constrainedWithin(screen.reduced(12));
    EXPECT_LE(window->getScreenBounds().getCentre().getDistanceFrom(centred.getCentre()), 2)
        << window->getScreenBounds().toString() << " over " << editor->getScreenBounds().toString();
    EXPECT_TRUE(window->getScreenBounds().intersects(editor->getScreenBounds()));
    savePng(window->createComponentSnapshot(window->getLocalBounds()), "save-browser");
    dialog.save->triggerClick();
    for (int i = 0; i < 100 && ! file.existsAsFile(); ++i)
        pump(10);
    ASSERT_TRUE(file.existsAsFile());
    const auto first = file.loadFileAsString();
    pump(50);
    EXPECT_EQ(actions.saveBrowserWindow(), nullptr) << "the window goes once closed";

    // The same name again: the confirmation, then the file replaced.
    dialog = saveAs("Verse", -4.0f);
    ASSERT_NE(dialog.save, nullptr);
    dialog.save->triggerClick();
    juce::AlertWindow* confirm = nullptr;
    for (int i = 0; i < 100 && confirm == nullptr; ++i)
    {
        pump(10);
        confirm = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    }
    ASSERT_NE(confirm, nullptr) << "no confirmation before replacing";
    EXPECT_EQ(file.loadFileAsString(), first) << "nothing replaced before the answer";
    auto* overwrite = findInside<juce::TextButton>(*confirm, [](auto& b) { return b.getButtonText() == "Overwrite"; });
    ASSERT_NE(overwrite, nullptr);
    overwrite->triggerClick();
    for (int i = 0; i < 100 && file.loadFileAsString() == first; ++i)
        pump(10);
    EXPECT_NE(file.loadFileAsString(), first);
    EXPECT_EQ(processor.parameters.state.getProperty("presetName").toString(), "Verse");

    // Cancel: nothing written, the name stays.
    pump(50);
    dialog = saveAs("Chorus", 1.0f);
    auto* cancel = findInside<juce::TextButton>(*actions.saveBrowserWindow(),
                                                [](auto& b) { return b.getButtonText() == "Cancel"; });
    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();
    pump(100);
    EXPECT_FALSE(folder.getChildFile("Chorus.opreset").exists());
    EXPECT_EQ(processor.parameters.state.getProperty("presetName").toString(), "Verse");
    EXPECT_EQ(actions.saveBrowserWindow(), nullptr);
    folder.deleteRecursively();
}

} // namespace
