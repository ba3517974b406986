// The editor as a DAW opens it: the built bundle is loaded through the VST3
// interface, its plug-in view is attached to a window on the X display, and
// the window is sized, resized, clicked, closed and reopened while another
// thread runs audio through the plug-in and automates a parameter. Screenshots
// of both views are read back from the screen.

#include "NeedsDisplay.h"
#include "PluginHost.h"
#include "TestEnvironment.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

const juce::File bundle { VOVUZA_BUNDLE };
const juce::File pngFolder { VOVUZA_PNG_DIR };

// The plug-in's settings file and preset folder go to a temporary home, whose
// settings ask for English and no hints, as in the pictures.
class HostHome : public testenv::PrivateHome
{
public:
    HostHome() : testenv::PrivateHome("vovuza-host-home") {}
    void SetUp() override
    {
        testenv::PrivateHome::SetUp();
        home().getChildFile("Vezuzuzo").createDirectory();
        home().getChildFile("Vezuzuzo/Vovuza.settings")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"lang\" val=\"1\"/>\n  <VALUE name=\"tips\" val=\"0\"/>\n</PROPERTIES>\n");
    }
};

const auto* const privateHome = ::testing::AddGlobalTestEnvironment(new HostHome);

using testenv::pump;
using testenv::pumpUntil;

// The DAW's window: a plain desktop window that follows its editor's size.
struct HostWindow : juce::Component
{
    explicit HostWindow(juce::AudioProcessorEditor* e) : editor(e)
    {
        addAndMakeVisible(*editor);
        setBounds(40, 40, editor->getWidth(), editor->getHeight());
        addToDesktop(0);
        setVisible(true);
    }
    ~HostWindow() override
    {
        removeFromDesktop();
        editor.reset();
    }
    void childBoundsChanged(juce::Component* c) override { setSize(c->getWidth(), c->getHeight()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::Image screenshot(juce::Rectangle<int> area)
{
    const auto pixels = xtest::grab(area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
    if (pixels.size() != (size_t) area.getWidth() * (size_t) area.getHeight())
        return {};
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt(x, y, juce::Colour(pixels[(size_t) (y * area.getWidth() + x)]));
    return image;
}

void savePng(const juce::Image& image, const juce::String& name)
{
    pngFolder.createDirectory();
    const auto file = pngFolder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}

// Pixels of an image close to a colour.
int countNear(const juce::Image& image, juce::Colour c, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            n += std::abs(p.getRed() - c.getRed()) <= tolerance && std::abs(p.getGreen() - c.getGreen()) <= tolerance
                 && std::abs(p.getBlue() - c.getBlue()) <= tolerance;
        }
    return n;
}

// The plug-in's own state tree, as the host stores it: the hosting layer wraps
// the component's state in base64 inside its own XML.
std::unique_ptr<juce::XmlElement> savedState(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation(blob);
    const auto wrapper = juce::AudioPluginInstance::getXmlFromBinary(blob.getData(), (int) blob.getSize());
    if (wrapper == nullptr || wrapper->getChildByName("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding(wrapper->getChildByName("IComponent")->getAllSubText()))
        return nullptr;
    return juce::AudioPluginInstance::getXmlFromBinary(component.getData(), (int) component.getSize());
}

// Audio on its own thread, as a DAW's engine: 512-sample blocks of noise at
// about real-time pace, with the output gain automated on every block.
class AudioThread
{
public:
    explicit AudioThread(juce::AudioPluginInstance& p) : plugin(p), thread([this] { run(); }) {}
    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    int blocks() const { return blockCount.load(); }
    double worstBlockMs() const { return worstMs.load(); }
    void restartMeasurement() { worstMs = 0.0; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        juce::Random random(7);
        juce::AudioProcessorParameter* outputGain = nullptr;
        for (auto* p : plugin.getParameters())
            if (p->getName(100) == "Output")
                outputGain = p;
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            if (outputGain != nullptr)
                outputGain->setValue(0.5f + 0.01f * (float) std::sin(0.05 * blockCount.load()));
            const auto start = std::chrono::steady_clock::now();
            plugin.processBlock(buffer, midi);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worstMs = std::max(worstMs.load(), took.count());
            ++blockCount;
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blockCount { 0 };
    std::atomic<double> worstMs { 0.0 };
    std::thread thread;
};

bool setPlain(juce::AudioPluginInstance& plugin, const char* name, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
        {
            p->setValueNotifyingHost(normalised);
            return true;
        }
    return false;
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(xtest::available());
        juce::PluginDescription description;
        juce::String error;
        plugin = probe::loadPlugin(bundle, 48000.0, 512, description, error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_TRUE(probe::prepareLayout(*plugin, 2, 48000.0, 512));
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<HostWindow> openWindow()
    {
        auto* editor = plugin->createEditorIfNeeded();
        if (editor == nullptr)
            return nullptr;
        auto window = std::make_unique<HostWindow>(editor);
        pump(50);
        return window;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F(HostedEditor, OpensResizesExpandsAndReopensWhileAudioRuns)
{
    // A setting that shows on both views: EQ moves, the compressor working.
    setPlain(*plugin, "LF Gain", 0.62f);
    setPlain(*plugin, "HF Gain", 0.6f);
    setPlain(*plugin, "HPF", 0.3f);
    setPlain(*plugin, "Comp On", 1.0f);
    setPlain(*plugin, "Comp Threshold", 0.6f);
    setPlain(*plugin, "Console", 1.0f);
    AudioThread audio(*plugin);

    auto window = openWindow();
    ASSERT_NE(window, nullptr);
    auto& editor = *window->editor;
    EXPECT_EQ(editor.getWidth(), 260);
    EXPECT_EQ(editor.getHeight(), 764);

    // The plug-in draws its compact view: mostly background and panel colours.
    ASSERT_TRUE(pumpUntil([&] { return countNear(screenshot(editor.getScreenBounds()), juce::Colour(0xFF1A201D), 2) > 40000; },
                          5000))
        << "the compact view never showed";
    pump(300);   // a few refresh ticks: meters and readouts
    const auto compact = screenshot(editor.getScreenBounds());
    savePng(compact, "host-compact");
    EXPECT_GT(countNear(compact, juce::Colour(0xFFD7B579), 20), 30) << "the emblem's gold";

    // The user drags the host window's edge (the button held outside the
    // plug-in): the plug-in keeps its aspect ratio and records the scale in
    // its state.
    xtest::movePointer(5, 5);
    xtest::holdButton(true);
    editor.setSize(390, 1200);
    const bool settled = pumpUntil([&] { return editor.getWidth() == 390 && editor.getHeight() == 1146; }, 3000);
    xtest::holdButton(false);
    ASSERT_TRUE(settled) << editor.getWidth() << " x " << editor.getHeight();
    pump(100);
    auto state = savedState(*plugin);
    ASSERT_NE(state, nullptr);
    EXPECT_NEAR(state->getDoubleAttribute("uiScale"), 1.5, 1e-6);

    // A click on the expand arrow (logical 118, 13, 36 x 22) at scale 1.5.
    const auto origin = editor.getScreenPosition();
    xtest::click(origin.x + juce::roundToInt(136 * 1.5), origin.y + juce::roundToInt(24 * 1.5));
    ASSERT_TRUE(pumpUntil([&] { return editor.getWidth() == 840 && editor.getHeight() == 1128; }, 3000))
        << "expanded window " << editor.getWidth() << " x " << editor.getHeight();
    state = savedState(*plugin);
    EXPECT_TRUE(state->getBoolAttribute("expanded"));

    // Back to scale 1 for the picture of the expanded view, by the user again.
    xtest::movePointer(5, 5);
    xtest::holdButton(true);
    editor.setSize(560, 752);
    const bool back = pumpUntil([&] { return editor.getWidth() == 560 && editor.getHeight() == 752; }, 3000);
    xtest::holdButton(false);
    ASSERT_TRUE(back);
    pump(400);
    const auto expanded = screenshot(editor.getScreenBounds());
    savePng(expanded, "host-expanded");
    EXPECT_GT(countNear(expanded, juce::Colour(0xFFD7B579), 20), 30);

    // Closing and reopening, again and again, while the audio keeps running.
    window.reset();
    ::testing::Test::RecordProperty("worst_block_ms_before", juce::String(audio.worstBlockMs(), 2).toStdString());
    std::cout << "worst block before reopening " << audio.worstBlockMs() << " ms\n";
    audio.restartMeasurement();
    const int blocksBefore = audio.blocks();
    for (int i = 0; i < 25; ++i)
    {
        window = openWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->editor->getWidth(), 560) << "reopens expanded at scale 1";
        EXPECT_EQ(window->editor->getHeight(), 752);
        pump(i % 5 == 0 ? 120 : 20);
        window.reset();
        pump(10);
    }
    window = openWindow();
    ASSERT_NE(window, nullptr);
    const int blocksDuring = audio.blocks() - blocksBefore;
    EXPECT_GT(blocksDuring, 20) << "the audio thread kept running";
    ::testing::Test::RecordProperty("blocks_during_reopening", blocksDuring);
    ::testing::Test::RecordProperty("worst_block_ms", juce::String(audio.worstBlockMs(), 2).toStdString());
    // A block of 512 samples lasts 10.7 ms at 48 kHz and takes well under 1 ms to
    // process; an audio thread that waited for the editor's construction, first
    // paint or destruction would show it here. The bound leaves room for a busy
    // machine preempting the thread.
    EXPECT_LT(audio.worstBlockMs(), 200.0);
    std::cout << "worst block " << audio.worstBlockMs() << " ms, " << blocksDuring
              << " blocks while reopening\n";
    window.reset();
}

// A host that imposes sizes of its own, as Ardour does: a window wider than
// the plug-in asks for (its toolbar's width), the expanded size kept after
// MINIMIZE. The plug-in lays them out and keeps the user's zoom, which the
// next opening has.
TEST_F(HostedEditor, SizesTheHostImposesLeaveTheUsersZoom)
{
    auto window = openWindow();
    ASSERT_NE(window, nullptr);
    auto* editor = window->editor.get();
    ASSERT_EQ(editor->getBounds().getWidth(), 260);
    const auto zoom = [&] {
        const auto state = savedState(*plugin);
        return state != nullptr ? state->getDoubleAttribute("uiScale") : -1.0;
    };
    const auto clickLogical = [&](int x, int y) {
        const auto origin = editor->getScreenPosition();
        xtest::click(origin.x + x, origin.y + y);
    };
    xtest::movePointer(5, 5);
    for (int round = 0; round < 2; ++round)
    {
        // Wider than asked: the host's minimum width.
        editor->setSize(426, editor->getHeight());
        pump(200);
        EXPECT_NEAR(zoom(), 1.0, 1e-6) << "wider: " << editor->getWidth() << " x " << editor->getHeight();

        // EXPAND, then MINIMIZE with the host keeping the expanded size.
        editor->setSize(260, 764);
        pump(100);
        clickLogical(136, 24);
        ASSERT_TRUE(pumpUntil([&] { return editor->getWidth() == 560 && editor->getHeight() == 752; }, 3000))
            << "expanded " << editor->getWidth() << " x " << editor->getHeight();
        clickLogical(535, 24);
        ASSERT_TRUE(pumpUntil([&] { return editor->getWidth() == 260; }, 3000)) << "minimised";
        editor->setSize(560, 752);
        pump(200);
        EXPECT_NEAR(zoom(), 1.0, 1e-6) << "kept after MINIMIZE: " << editor->getWidth() << " x " << editor->getHeight();
        xtest::movePointer(5, 5);
    }

    window.reset();
    pump(50);
    window = openWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->editor->getWidth(), 260) << "reopens at the user's zoom";
    EXPECT_EQ(window->editor->getHeight(), 764);
    EXPECT_NEAR(zoom(), 1.0, 1e-6);
}

// The analyzer in a real host: the audio the host plays shows behind the
// compact view's EQ curve, and the selector switches it off.
TEST_F(HostedEditor, TheAnalyzerShowsTheAudioBehindTheEqCurve)
{
    AudioThread audio(*plugin);
    auto window = openWindow();
    ASSERT_NE(window, nullptr);
    auto& editor = *window->editor;
    ASSERT_EQ(editor.getWidth(), 260) << "compact at scale 1";
    const auto origin = editor.getScreenPosition();
    const juce::Rectangle<int> plot(origin.x + 18, origin.y + 112, 224, 62);

    // The default, POST: the output's spectrum behind the curve. Then a click on
    // the selector (170, 93, 72 x 16) gives PRE+POST, another one OFF.
    pump(800);
    const auto post = screenshot(plot);
    xtest::click(origin.x + 206, origin.y + 101);
    pump(800);
    const auto both = screenshot(plot);
    xtest::click(origin.x + 206, origin.y + 101);
    pump(300);
    const auto off = screenshot(plot);
    ASSERT_TRUE(post.isValid() && both.isValid() && off.isValid());

    const auto differing = [&](const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return n;
    };
    EXPECT_GT(differing(post, off), 224 * 62 / 5) << "the output's spectrum shows";
    EXPECT_GT(differing(both, post), 224) << "the input's line shows too";
    const auto state = savedState(*plugin);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getIntAttribute("analyzer", -1), 0) << "the choice travels with the project";
    window.reset();
}

} // namespace
