// The editor as a CLAP host opens it on Linux: the gui extension embeds it in
// an X11 window of the host's, and the host's main loop (its timers and the file
// descriptors the plug-in registers) runs it while audio runs on another
// thread. It opens at the VST3's size, resizes and scales as the VST3's does
// (tests/host/EditorHostTest.cpp), asks the host to follow when it expands,
// sends the host the changes made on it, and closes leaving nothing registered.

#include "ClapSupport.h"
#include "NeedsDisplay.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace claptest;

namespace {

const auto* const privateHome = ::testing::AddGlobalTestEnvironment(new testenv::PrivateHome("vovuza-clap-home"));

// The host's window, and the window the plug-in put into it.
struct HostWindow
{
    const unsigned long window = xtest::createWindow(20, 20, 1000, 1300);
    ~HostWindow() { xtest::destroyWindow(window); }
    xtest::Area childArea() const { return xtest::windowArea(xtest::topChild(window)); }
};

// Pixels of the area within two of the panel colour the compact view is made of.
int panelPixels(const xtest::Area& area)
{
    if (area.width == 0)
        return 0;
    int n = 0;
    for (const auto pixel : xtest::grab(area.x, area.y, area.width, area.height))
    {
        const auto near = [pixel](int shift, int value) { return std::abs(static_cast<int>((pixel >> shift) & 0xFF) - value) <= 2; };
        n += near(16, 0x1A) && near(8, 0x20) && near(0, 0x1D) ? 1 : 0;
    }
    return n;
}

// Runs the host's main loop until done() holds or limitMs pass; returns done().
template <typename Done>
bool runUntil(probe::ClapInstance& plugin, Done done, int limitMs)
{
    for (int waited = 0; ! done() && waited < limitMs; waited += 20)
        plugin.runMainLoop(20);
    return done();
}

// The host's audio thread: stereo noise in blocks of 512 at about real-time
// pace; the changes the plug-in sends are collected.
class AudioThread
{
public:
    explicit AudioThread(probe::ClapInstance& p) : plugin(p), thread([this] { run(); }) {}
    ~AudioThread()
    {
        running = false;
        thread.join();
    }
    int blocks() const { return blockCount.load(); }
    // Parameter values the plug-in sent, by ID (the last one of each).
    std::map<clap_id, double> sentValues() const
    {
        const std::lock_guard<std::mutex> lock(sentLock);
        return values;
    }
    int gestures() const { return gestureCount.load(); }

private:
    void run()
    {
        const auto noise = lv2test::testSignal(512, 48000, 3);
        std::vector<float> left(512), right(512);
        while (running)
        {
            plugin.process({ { noise[0].data(), noise[1].data() } }, { { left.data(), right.data() } }, 512);
            for (const auto& event : plugin.outputEvents())
            {
                if (event.type == kClapEventParamValue)
                {
                    const std::lock_guard<std::mutex> lock(sentLock);
                    values[event.id] = event.value;
                }
                else
                    ++gestureCount;
            }
            ++blockCount;
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    }

    probe::ClapInstance& plugin;
    std::atomic<bool> running { true };
    std::atomic<int> blockCount { 0 }, gestureCount { 0 };
    mutable std::mutex sentLock;
    std::map<clap_id, double> values;
    std::thread thread;
};

class ClapEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DISPLAY(xtest::available());
        ASSERT_NE(host.window, 0u);
        plugin = loadClap(48000, 512);
        ASSERT_NE(plugin, nullptr);
        gui = plugin->gui();
        ASSERT_NE(gui, nullptr);
        plugin->onResizeRequest = [](uint32_t, uint32_t) { return true; };
    }

    bool open()
    {
        if (! gui->create(plugin->plugin(), kClapWindowApiX11, false))
            return false;
        gui->set_scale(plugin->plugin(), 1.0);
        clap_window window {};
        window.api = kClapWindowApiX11;
        window.x11 = host.window;
        return gui->set_parent(plugin->plugin(), &window) && gui->show(plugin->plugin());
    }

    std::pair<uint32_t, uint32_t> size() const
    {
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(gui->get_size(plugin->plugin(), &w, &h));
        return { w, h };
    }

    HostWindow host;
    std::unique_ptr<probe::ClapInstance> plugin;
    const clap_plugin_gui* gui = nullptr;
};

} // namespace

TEST_F(ClapEditor, OffersAnEmbeddedX11WindowOnly)
{
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin->plugin(), &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_TRUE(gui->is_api_supported(plugin->plugin(), "x11", false));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), "x11", true));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), "wayland", false));
    EXPECT_FALSE(gui->create(plugin->plugin(), "x11", true));
}

TEST_F(ClapEditor, OpensResizesScalesExpandsAndClosesWhileAudioRuns)
{
    AudioThread audio(*plugin);
    ASSERT_TRUE(open());
    EXPECT_GE(plugin->requests().timersRegistered, 1);
    EXPECT_FALSE(plugin->fds().empty()) << "the plug-in's message queue and X connection";

    // The VST3's size, and the host's window holds the editor.
    EXPECT_EQ(size(), std::make_pair(260u, 764u));
    EXPECT_TRUE(gui->can_resize(plugin->plugin()));
    clap_gui_resize_hints hints {};
    ASSERT_TRUE(gui->get_resize_hints(plugin->plugin(), &hints));
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width * 764u, hints.aspect_ratio_height * 260u);
    ASSERT_TRUE(runUntil(*plugin, [&] { return panelPixels(host.childArea()) > 40000; }, 5000))
        << "the compact view never showed";
    EXPECT_EQ(host.childArea().width, 260);
    EXPECT_EQ(host.childArea().height, 764);

    // The host resizes as the VST3 test does: 390 x 1200 is adjusted to the
    // editor's aspect ratio, 390 x 1146 (scale 1.5), which the state records.
    uint32_t w = 390, h = 1200;
    ASSERT_TRUE(gui->adjust_size(plugin->plugin(), &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(390u, 1146u));
    w = 5000;
    h = 5000;
    ASSERT_TRUE(gui->adjust_size(plugin->plugin(), &w, &h));
    EXPECT_LE(w, 2u * 260u) << "past the editor's largest scale";
    // A size becomes the user's zoom only while the user drags: the button is
    // held (away from the editor) as a user holding the window's edge would.
    const auto before = host.childArea();
    xtest::movePointer(before.x > 10 ? 5 : before.x + before.width + 5, 5);
    xtest::holdButton(true);
    ASSERT_TRUE(gui->set_size(plugin->plugin(), 390, 1146));
    const bool resized = runUntil(*plugin, [&] { return host.childArea().width == 390 && host.childArea().height == 1146; }, 3000);
    xtest::holdButton(false);
    ASSERT_TRUE(resized);
    EXPECT_EQ(size(), std::make_pair(390u, 1146u));

    // The host's scale: the window grows by it, the editor's own scale stays.
    ASSERT_TRUE(gui->set_scale(plugin->plugin(), 2.0));
    EXPECT_EQ(size(), std::make_pair(780u, 2292u));
    ASSERT_TRUE(gui->set_scale(plugin->plugin(), 1.0));
    EXPECT_EQ(size(), std::make_pair(390u, 1146u));

    // The expand arrow (logical 114, 13, 40 x 22) at scale 1.5: the editor grows
    // and asks the host's window to follow.
    const int resizesBefore = plugin->requests().resizeRequests;
    const auto area = host.childArea();
    xtest::click(area.x + juce::roundToInt(134 * 1.5), area.y + juce::roundToInt(24 * 1.5));
    ASSERT_TRUE(runUntil(*plugin, [&] { return size() == std::make_pair(840u, 1128u); }, 3000))
        << size().first << " x " << size().second;
    EXPECT_GT(plugin->requests().resizeRequests, resizesBefore);
    EXPECT_EQ(plugin->requests().requestedWidth, 840u);
    EXPECT_EQ(plugin->requests().requestedHeight, 1128u);

    // Back to the compact view at scale 1, then a click on CONSOLE (18, 53,
    // 78 x 22): the change reaches the host as a gesture and a value.
    xtest::click(host.childArea().x + juce::roundToInt(535 * 1.5), host.childArea().y + juce::roundToInt(24 * 1.5));
    ASSERT_TRUE(runUntil(*plugin, [&] { return size() == std::make_pair(390u, 1146u); }, 3000));
    xtest::movePointer(before.x > 10 ? 5 : before.x + before.width + 5, 5);
    xtest::holdButton(true);
    ASSERT_TRUE(gui->set_size(plugin->plugin(), 260, 764));
    const bool back = runUntil(*plugin, [&] { return host.childArea().width == 260; }, 3000);
    xtest::holdButton(false);
    ASSERT_TRUE(back);
    const auto* console = plugin->parameter("Console");
    ASSERT_NE(console, nullptr);
    xtest::click(host.childArea().x + 57, host.childArea().y + 64);
    ASSERT_TRUE(runUntil(*plugin, [&] { return audio.sentValues().count(console->id) != 0; }, 3000))
        << "the host never heard of the click";
    EXPECT_EQ(audio.sentValues().at(console->id), 1.0);
    EXPECT_GE(audio.gestures(), 2);
    EXPECT_GE(plugin->requests().flush, 1);

    // Closing and reopening, again and again, while the audio keeps running.
    const int blocksBefore = audio.blocks();
    for (int i = 0; i < 10; ++i)
    {
        gui->destroy(plugin->plugin());
        EXPECT_TRUE(plugin->fds().empty()) << "closed, the editor leaves no descriptor registered";
        EXPECT_EQ(plugin->timers(), 0u);
        plugin->runMainLoop(10);
        ASSERT_TRUE(open());
        EXPECT_EQ(size(), std::make_pair(260u, 764u)) << "reopens compact at scale 1";
        plugin->runMainLoop(i % 3 == 0 ? 100 : 20);
    }
    EXPECT_GT(audio.blocks() - blocksBefore, 10) << "the audio thread kept running";
    gui->destroy(plugin->plugin());
    EXPECT_TRUE(plugin->fds().empty());
}
