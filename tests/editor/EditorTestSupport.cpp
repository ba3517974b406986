/*
 * Helpers behind the editor tests, built around a private home folder that is registered with
 * GoogleTest when the binary starts, so every settings read and write lands in a temporary folder.
 * render sizes a component and hands its painting to draw, which paints into a software ARGB image
 * over a solid underlay and can save a PNG copy. The pixel probes read those images, mouseAt
 * builds the events the tests feed straight to components, and the parameter helpers read and
 * write through the value tree as the host would.
 */
#include "EditorTestSupport.h"

#include "SettingsStore.h"

#include "TestEnvironment.h"
#include "XDisplay.h"

#include <cstdlib>

namespace edtest {
namespace {

// GoogleTest owns and deletes the registered environment; registering it during static
// initialisation makes it apply to every test in the binary.
auto* const privateHome = static_cast<testenv::PrivateHome*>(
    ::testing::AddGlobalTestEnvironment(new testenv::PrivateHome("vovuza-editor-home")));

} // namespace

juce::File testHome() { return privateHome->home(); }

// Goes through the same settings store the editor reads, so open editors take the language at
// their next tick.
void setLanguage(bool english) { vovuza::writeSetting(vovuza::currentLang, "lang", english); }

juce::Image draw(int w, int h, juce::Colour underlay, const std::function<void(juce::Graphics&)>& paint)
{
    // The image starts cleared and is then filled with the underlay, so semi-transparent painting
    // composites over a known colour.
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(underlay);
    paint(g);
    return image;
}

juce::Image render(juce::Component& c, int w, int h, juce::Colour underlay, const juce::String& pngName)
{
    // This moves and resizes the component itself, and the new bounds remain after the call.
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
    // A JUCE file output stream writes after any existing content, so an old PNG is deleted first;
    // if the file cannot be opened, nothing is written.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, out);
}

juce::Colour over(juce::Colour dst, juce::Colour src, float alpha)
{
    const auto mix = [alpha](juce::uint8 d, juce::uint8 s) {
        // Each channel is interpolated linearly and rounded: d = 0, s = 255, alpha = 0.5 gives
        // 127.5, which rounds to 128. The result keeps dst's alpha.
        return (juce::uint8) juce::roundToInt((float) d + ((float) s - (float) d) * alpha);
    };
    return juce::Colour(mix(dst.getRed(), src.getRed()), mix(dst.getGreen(), src.getGreen()),
                        mix(dst.getBlue(), src.getBlue()), dst.getAlpha());
}

::testing::AssertionResult fitsAtEveryScale(const juce::Font& font, const juce::String& text, float boxWidth)
{
    for (double scale : { 0.75, 1.0, 1.5, 2.0 })
    {
        const auto scaled = font.withHeight(font.getHeight() * (float) scale);
        const float width = juce::GlyphArrangement::getStringWidth(scaled, text);
        // The box grows with the font, so a 40 px box allows 60 px at scale 1.5.
        if (width > boxWidth * (float) scale)
            return ::testing::AssertionFailure() << "\"" << text << "\" is " << width << " px wide in a "
                                                 << boxWidth * scale << " px box at scale " << scale;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameColour(juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The comparison is inclusive, so a difference equal to the tolerance passes.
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
    // Starting at -1 means the first pixel always becomes the best. Ties keep the earliest pixel
    // in row order, and an empty rectangle returns a default-constructed colour.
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
    // Both the original and the event component are c, the press position equals p, and both times
    // are now, as for a fresh press at p.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, clicks, false);
}

void pump(int ms) { testenv::pump(ms); }

void moveMouse(juce::Point<int> screenPos) { xtest::movePointer(screenPos.x, screenPos.y); }

float plainValue(juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return parameters.getRawParameterValue(id)->load();
}

void setPlain(juce::AudioProcessorValueTreeState& parameters, const char* id, float value)
{
    auto* p = parameters.getParameter(id);
    // The plain value is converted to the 0..1 range before it is set, so listeners and the host
    // are notified as they are for automation.
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

bool haveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // Both a non-empty DISPLAY variable and a primary display reported by JUCE are required.
    return display != nullptr && *display != 0
        && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

} // namespace edtest
