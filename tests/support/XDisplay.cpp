/*
 * Drives the X server for the interface tests through one shared connection, opened on first use
 * from DISPLAY; without a display every helper does nothing and returns an empty or zero result.
 * Pointer and key input is faked with the XTest extension and flushed so the server gets it at
 * once. Queries of geometry, children and pixels sync first, so requests already sent have taken
 * effect. Protocol errors are ignored instead of ending the process.
 */
#include "XDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace xtest {
namespace {

// Xlib's default handler ends the process on any protocol error. A host
// window closing under an embedded plug-in window can make one of the
// framework copies in the process touch a window the server has already
// destroyed; as in a DAW, such errors are not fatal. Installed before either
// framework copy opens the display, so theirs chain back to it.
int ignoreError(Display*, XErrorEvent*) { return 0; }

Display* display()
{
    // The lambda runs once, so the handler is installed and the display opened a single time; an
    // unset or empty DISPLAY leaves nullptr for the rest of the process without calling
    // XOpenDisplay.
    static Display* const d = [] {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == 0)
            return static_cast<Display*>(nullptr);
        XSetErrorHandler(ignoreError);
        return XOpenDisplay(nullptr);
    }();
    return d;
}

} // namespace

bool available() { return display() != nullptr; }

void internWindowManagerAtoms()
{
    auto* d = display();
    if (d == nullptr)
        return;
    for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom(d, atom, False);
    // Waits until the server has answered every intern request.
    XSync(d, False);
}

void movePointer(int x, int y)
{
    if (auto* d = display())
    {
        // With None as the source window, the pointer moves to x, y on the root window wherever it
        // was.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
        XFlush(d);
    }
}

namespace {

void clickWith(unsigned button, int x, int y)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        // The release goes out 10 ms after the press; the press itself follows the move, so it
        // lands at x, y.
        XTestFakeButtonEvent(d, button, False, 10);
        XFlush(d);
    }
}

} // namespace

// Button 1 is the left button and 3 the right.
void click(int x, int y) { clickWith(1, x, y); }

void rightClick(int x, int y) { clickWith(3, x, y); }

Area windowArea(unsigned long window)
{
    Area area;
    auto* d = display();
    if (d == nullptr || window == 0)
        return area;
    XSync(d, False);
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(d, window, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return area;
    // XGetGeometry gives the position relative to the parent, so the origin is translated to root
    // (screen) coordinates; either call failing leaves the default Area.
    if (XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child) == 0)
        return area;
    return { x, y, (int) width, (int) height };
}

unsigned long createWindow(int x, int y, int width, int height)
{
    auto* d = display();
    if (d == nullptr)
        return 0;
    const auto window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(d, window);
    XSync(d, False);
    return window;
}

void destroyWindow(unsigned long window)
{
    if (auto* d = display(); d != nullptr && window != 0)
    {
        XDestroyWindow(d, window);
        XSync(d, False);
    }
}

unsigned long topChild(unsigned long window)
{
    auto* d = display();
    if (d == nullptr || window == 0)
        return 0;
    XSync(d, False);
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // XQueryTree lists children from bottom to top of the stacking order, so the last one is the
    // topmost.
    if (XQueryTree(d, window, &root, &parent, &children, &count) != 0 && count > 0)
        found = children[count - 1];
    if (children != nullptr)
        XFree(children);
    return found;
}

void drag(const std::vector<std::pair<int, int>>& points)
{
    auto* d = display();
    if (d == nullptr || points.empty())
        return;
    // Presses at the first point, then visits every point, the first included, 10 ms apart, and
    // releases 10 ms after the last.
    XTestFakeMotionEvent(d, -1, points.front().first, points.front().second, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    for (const auto& [x, y] : points)
        XTestFakeMotionEvent(d, -1, x, y, 10);
    XTestFakeButtonEvent(d, 1, False, 10);
    XFlush(d);
}

void press(int x, int y, int button)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        // The button stays down until release sends the matching release.
        XTestFakeButtonEvent(d, (unsigned) button, True, CurrentTime);
        XFlush(d);
    }
}

void moveHeld(int x, int y)
{
    if (auto* d = display())
    {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XFlush(d);
    }
}

void release(int button)
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent(d, (unsigned) button, False, CurrentTime);
        XFlush(d);
    }
}

void holdButton(bool down)
{
    if (auto* d = display())
    {
        XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
        // Syncs rather than flushes, so the server has applied the button state before this
        // returns.
        XSync(d, False);
    }
}

void holdShift(bool down)
{
    if (auto* d = display())
    {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym("Shift_L")), down ? True : False, CurrentTime);
        XFlush(d);
    }
}

std::vector<std::uint32_t> grab(int x, int y, int w, int h)
{
    std::vector<std::uint32_t> pixels;
    auto* d = display();
    if (d == nullptr || w <= 0 || h <= 0)
        return pixels;
    XSync(d, False);
    // Returns null when the area does not fit on the screen, which gives an empty result.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve((size_t) w * (size_t) h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            pixels.push_back(0xFF000000u | (std::uint32_t) (XGetPixel(image, col, row) & 0xFFFFFFu));
    XDestroyImage(image);
    return pixels;
}

} // namespace xtest
