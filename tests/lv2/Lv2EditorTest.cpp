// The LV2's editor as an LV2 host opens it: the plug-in's X11 user interface
// instantiated in a host window with access to the running instance, driven by
// the host's idle calls. It must be the plug-in's editor at the size the VST3's
// opens at (tests/host/EditorHostTest.cpp), drawn on the screen.
#include "Lv2Editor.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <lv2/atom/atom.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <map>
#include <thread>
#include <vector>

namespace {

struct XWindow
{
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    XWindow()
    {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 900, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~XWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

// Pixels of the window within tolerance of an RGB colour.
int countNear(Display* display, Window window, int w, int h, unsigned long rgb, int tolerance)
{
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = XGetPixel(image, x, y);
            const auto near = [&](int shift) {
                return std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) <= tolerance;
            };
            count += near(16) && near(8) && near(0) ? 1 : 0;
        }
    XDestroyImage(image);
    return count;
}

TEST(Lv2Editor, OpensThePluginsEditorInTheHostsWindow)
{
    if (! xtest::available())
        GTEST_SKIP() << "no X display";
    xtest::internWindowManagerAtoms();
    XWindow host;
    ASSERT_NE(host.display, nullptr);

    std::string error;
    auto plugin = probe::Lv2Plugin::load(VOVUZA_LV2_BUNDLE, VOVUZA_LV2_URI, 48000, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    auto editor = probe::Lv2Editor::open(*plugin, host.window, error);
    ASSERT_NE(editor, nullptr) << error;

    // The host's idle calls run the interface's events: it paints its compact view.
    XWindowAttributes attributes {};
    int panel = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
    {
        editor->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (XGetWindowAttributes(host.display, editor->window(), &attributes) != 0 && attributes.map_state == IsViewable
            && (panel = countNear(host.display, editor->window(), attributes.width, attributes.height, 0x1A201D, 2)) > 40000)
            break;
    }
    EXPECT_EQ(editor->requestedWidth(), 260);
    EXPECT_EQ(editor->requestedHeight(), 764);
    EXPECT_EQ(attributes.width, 260);
    EXPECT_EQ(attributes.height, 764);
    EXPECT_GT(panel, 40000) << "the compact view never showed";

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(host.display, editor->window(), &root, &parent, &children, &count), 0);
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(parent, host.window) << "the editor is not inside the host's window";
}

// The editor tells the host the values it changes (here through a state the
// host restores while the editor is open, as when a session saved without port
// values loads), by writing the parameters' ports; values the host already holds
// it does not write back.
TEST(Lv2Editor, TellsTheHostTheValuesThatChangeWhileItIsOpen)
{
    if (! xtest::available())
        GTEST_SKIP() << "no X display";
    XWindow host;
    ASSERT_NE(host.display, nullptr);

    std::string error;
    auto source = probe::Lv2Plugin::load(VOVUZA_LV2_BUNDLE, VOVUZA_LV2_URI, 48000, 512, error);
    ASSERT_NE(source, nullptr) << error;
    ASSERT_TRUE(source->setParameter("output", -6.0f));
    ASSERT_TRUE(source->setParameter("tr_shape", 2.0f));
    std::vector<float> silence(512, 0.0f), out1(512), out2(512);
    const float* in[4] = { silence.data(), silence.data(), silence.data(), silence.data() };
    float* out[2] = { out1.data(), out2.data() };
    source->process(in, out, 512);
    probe::Lv2State saved;
    ASSERT_TRUE(source->saveState(saved, error)) << error;

    auto plugin = probe::Lv2Plugin::load(VOVUZA_LV2_BUNDLE, VOVUZA_LV2_URI, 48000, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    auto editor = probe::Lv2Editor::open(*plugin, host.window, error);
    ASSERT_NE(editor, nullptr) << error;
    std::map<std::string, std::uint32_t> portOf;
    for (const auto& p : plugin->parameters())
    {
        portOf[p.symbol] = p.index;
        editor->portEvent(p.index, p.defaultValue);
    }
    ASSERT_TRUE(plugin->restoreState(saved, error)) << error;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && editor->written().count(portOf.at("tr_shape")) == 0)
    {
        editor->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto& written = editor->written();
    ASSERT_EQ(written.count(portOf.at("output")), 1u);
    EXPECT_EQ(written.at(portOf.at("output")), -6.0f);
    ASSERT_EQ(written.count(portOf.at("tr_shape")), 1u);
    EXPECT_EQ(written.at(portOf.at("tr_shape")), 2.0f);
    EXPECT_EQ(written.count(portOf.at("lf_gain")), 0u) << "a value the host holds is written back";
}

} // namespace
