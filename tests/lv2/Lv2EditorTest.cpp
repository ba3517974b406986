// The LV2's editor as an LV2 host opens it: the plug-in's X11 user interface
// instantiated in a host window with access to the running instance, driven by
// the host's idle calls. It must be the plug-in's editor at the size the VST3's
// opens at (tests/host/EditorHostTest.cpp), drawn on the screen.
#include "Lv2Editor.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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

} // namespace
