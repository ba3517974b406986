#include "EditorTestSupport.h"

#include "SettingsStore.h"

#include <X11/Xlib.h>

#include <cstdlib>

// The framework's own step of its message loop. The plug-in build leaves out
// the modal loop helpers (runDispatchLoopUntil), so the tests drive the loop
// with this.
namespace juce::detail {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace edtest {
namespace {

// The tests' own connection to the X display, apart from the framework's: what
// the user's mouse would do arrives through it as real window events.
Display* ownDisplay()
{
    static Display* const display = [] {
        const char* name = std::getenv("DISPLAY");
        return name != nullptr && *name != 0 ? XOpenDisplay(nullptr) : nullptr;
    }();
    return display;
}

// Points HOME and the XDG folders at a temporary folder before any test runs.
class PrivateHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("vovuza-editor-home", "", false);
        folder.createDirectory();
        const auto path = folder.getFullPathName();
        setenv("HOME", path.toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").toRawUTF8(), 1);
        setenv("XDG_DATA_HOME", (path + "/.local/share").toRawUTF8(), 1);
        setenv("XDG_DOCUMENTS_DIR", (path + "/Documents").toRawUTF8(), 1);
        current() = folder;
        prepareDisplay();
    }

    // A bare virtual X server has no window manager, so the window-manager
    // atoms the framework only looks up (never creates) are missing, and
    // setting a property named by a missing atom is a fatal X error. Create
    // them before the framework first opens the display; the connection stays
    // open so the server keeps them.
    static void prepareDisplay()
    {
        auto* display = ownDisplay();
        if (display == nullptr)
            return;
        for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom(display, atom, False);
        XSync(display, False);
    }

    void TearDown() override { folder.deleteRecursively(); }

    static juce::File& current()
    {
        static juce::File f;
        return f;
    }

private:
    juce::File folder;
};

const auto* const privateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

} // namespace

juce::File testHome() { return PrivateHome::current(); }

void setLanguage(bool english) { vovuza::writeSetting(vovuza::currentLang, "lang", english); }

juce::Image draw(int w, int h, juce::Colour underlay, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(underlay);
    paint(g);
    return image;
}

juce::Image render(juce::Component& c, int w, int h, juce::Colour underlay, const juce::String& pngName)
{
    c.setBounds(0, 0, w, h);
    auto image = draw(w, h, underlay, [&c](juce::Graphics& g) { c.paintEntireComponent(g, false); });
    if (pngName.isNotEmpty())
        savePng(image, pngName);
    return image;
}

void savePng(const juce::Image& image, const juce::String& name)
{
    const juce::File folder(VOVUZA_PNG_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}

juce::Colour over(juce::Colour dst, juce::Colour src, float alpha)
{
    const auto mix = [alpha](juce::uint8 d, juce::uint8 s) {
        return (juce::uint8) juce::roundToInt((float) d + ((float) s - (float) d) * alpha);
    };
    return juce::Colour(mix(dst.getRed(), src.getRed()), mix(dst.getGreen(), src.getGreen()),
                        mix(dst.getBlue(), src.getBlue()), dst.getAlpha());
}

::testing::AssertionResult sameColour(juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.getRed(), expected.getRed()) && near(actual.getGreen(), expected.getGreen())
        && near(actual.getBlue(), expected.getBlue()) && near(actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour 0x" << actual.toDisplayString(true) << ", expected 0x"
                                         << expected.toDisplayString(true) << " (tolerance " << tolerance << ")";
}

::testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    return sameColour(image.getPixelAt(x, y), expected, tolerance) << " at pixel (" << x << ", " << y << ")";
}

juce::Colour brightestIn(const juce::Image& image, juce::Rectangle<int> r)
{
    juce::Colour best;
    int bestSum = -1;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const int sum = c.getRed() + c.getGreen() + c.getBlue();
            if (sum > bestSum)
            {
                bestSum = sum;
                best = c;
            }
        }
    return best;
}

int countBrighterThan(const juce::Image& image, juce::Rectangle<int> r, int threshold)
{
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            n += image.getPixelAt(x, y).getRed() > threshold ? 1 : 0;
    return n;
}

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p, int clicks, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, clicks, false);
}

void pump(int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

void moveMouse(juce::Point<int> screenPos)
{
    if (auto* display = ownDisplay())
    {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, screenPos.x, screenPos.y);
        XFlush(display);
    }
}

bool haveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0
        && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

} // namespace edtest
