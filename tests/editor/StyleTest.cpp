// The look-and-feel, the fonts and the two painted buttons, probed in
// software-rendered images at positions the geometry fixes.

#include "EditorTestSupport.h"

#include "ExpandButton.h"
#include "Fonts.h"
#include "LangTooltipWindow.h"
#include "Palette.h"
#include "TitleButton.h"
#include "VovuzaLookAndFeel.h"

#include <cmath>

using namespace edtest;

namespace {

// Rotary angles below are written as multiples of pi, matching the framework's default sweep of
// 1.2 pi to 2.8 pi.
constexpr float pi = juce::MathConstants<float>::pi;

// brighter(a) as 255 - (255 - c) / (1 + a), truncated: the derived colours the
// style uses, worked out by hand.
TEST(Palette, DerivedColoursAreTheFrameworksBrighter)
{
    // These pinned values come back as literals in later tests: panel2 at 0.15 is the popup menu
    // highlight, panel2 at 0.08 the tooltip fill, and track at 0.07 and 0.15 the hovered and
    // pressed button backgrounds.
    EXPECT_EQ(ui::panel2.brighter(0.15f).getARGB(), 0xFF3F4542u);
    EXPECT_EQ(ui::panel2.brighter(0.12f).getARGB(), 0xFF3A403Du);
    EXPECT_EQ(ui::panel2.brighter(0.08f).getARGB(), 0xFF333936u);
    EXPECT_EQ(ui::track.brighter(0.15f).getARGB(), 0xFF464D4Au);
    EXPECT_EQ(ui::track.brighter(0.07f).getARGB(), 0xFF38403Cu);
}

// The regular and bold helpers must keep exactly the height asked for and differ only in the bold
// flag, both on the platform's default sans face.
TEST(Fonts, RegularAndBoldFacesOfTheDefaultSans)
{
    const juce::Font regular(ui::regular(10.5f));
    const juce::Font bold(ui::bold(9.0f));
    EXPECT_FLOAT_EQ(regular.getHeight(), 10.5f);
    EXPECT_FALSE(regular.isBold());
    EXPECT_FLOAT_EQ(bold.getHeight(), 9.0f);
    EXPECT_TRUE(bold.isBold());
    // The same typeface name for both shows that bold is a style of one face, not a second family.
    EXPECT_EQ(bold.getTypefaceName(), regular.getTypefaceName());
    EXPECT_EQ(regular.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

// Each colour id is looked up through findColour on a bare look-and-feel, so the table checks the
// defaults it installs, not colours set on a component.
TEST(LookAndFeel, ColourTable)
{
    VovuzaLookAndFeel lnf;
    const auto clear = juce::Colours::transparentBlack;
    // The transparent rows compare as ARGB 0, so the slider's text box draws no outline or fill of
    // its own.
    const struct { int id; juce::Colour colour; } table[] = {
        { juce::Slider::textBoxTextColourId, ui::text },
        { juce::Slider::textBoxOutlineColourId, clear },
        { juce::Slider::textBoxBackgroundColourId, clear },
        { juce::Slider::rotarySliderFillColourId, ui::text },
        { juce::Label::textColourId, ui::text },
        { juce::TextButton::buttonOnColourId, ui::text },
        { juce::TextButton::textColourOnId, ui::bg },
        { juce::TextButton::textColourOffId, ui::textDim },
        { juce::TextEditor::backgroundColourId, ui::panel2 },
        { juce::TextEditor::textColourId, ui::text },
        { juce::TextEditor::outlineColourId, ui::track },
        { juce::TextEditor::focusedOutlineColourId, ui::text.withAlpha(0.5f) },
        { juce::AlertWindow::backgroundColourId, ui::panel },
        { juce::AlertWindow::textColourId, ui::text },
        { juce::AlertWindow::outlineColourId, ui::track },
        { juce::PopupMenu::backgroundColourId, ui::panel },
        { juce::PopupMenu::textColourId, ui::text },
        { juce::PopupMenu::headerTextColourId, ui::textDim },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xFF3F4542) },
        { juce::PopupMenu::highlightedTextColourId, ui::text },
    };
    // Comparing full ARGB values makes a difference in alpha alone fail. The id is printed in hex
    // so a failing row can be told apart.
    for (const auto& row : table)
        EXPECT_EQ(lnf.findColour(row.id).getARGB(), row.colour.getARGB()) << std::hex << row.id;
}

// ---- text buttons ----------------------------------------------------------

TEST(LookAndFeel, ButtonBackgroundFollowsToggleClickingAndEnablement)
{
    // Red is passed as the suggested background further down. No row expects red, so any row whose
    // pill took that argument would fail the probe.
    VovuzaLookAndFeel lnf;
    // Each row gives the toggle mode, the toggle state, enablement, hover and press, a custom on
    // colour, and the colour expected inside the pill.
    const struct { const char* name; bool toggles, on, enabled, over, down; juce::Colour onColour, expected; } cases[] = {
        { "toggling, off", true, false, true, false, false, ui::text, ui::track },
        { "toggling, on", true, true, true, false, false, ui::text, ui::text },
        { "toggling, on, section colour", true, true, true, false, false, ui::eq2, ui::eq2 },
        { "not toggling, state on", false, true, true, false, false, ui::text, ui::track },
        { "off, hovered", true, false, true, true, false, ui::text, juce::Colour(0xFF38403C) },
        { "off, pressed", true, false, true, true, true, ui::text, juce::Colour(0xFF464D4A) },
        { "off, disabled", true, false, false, false, false, ui::text, over(ui::bg, ui::track, 0.5f) },
        { "on, disabled", true, true, false, false, false, ui::dyn, over(ui::bg, ui::dyn, 0.5f) },
    };
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel(&lnf);
        button.setClickingTogglesState(c.toggles);
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        // ui::text is the look-and-feel's own buttonOnColourId per the colour table, so only the
        // section-colour row and the disabled dyn row override it.
        if (c.onColour != ui::text)
            button.setColour(juce::TextButton::buttonOnColourId, c.onColour);
        // The bounds match the 60 x 20 image the background is drawn into.
        button.setBounds(0, 0, 60, 20);
        const auto image = draw(60, 20, ui::bg, [&](juce::Graphics& g) {
            lnf.drawButtonBackground(g, button, juce::Colours::red, c.over, c.down);
        });
        // Pixel (5, 10) lies inside the pill near its left end. Disabled rows expect a half-alpha
        // blend computed by over(), so they are compared with a margin of 1 rather than exactly.
        EXPECT_TRUE(pixelIs(image, 5, 10, c.expected, c.enabled ? 0 : 1)) << c.name;
        // Rounded corners: the very corner pixel keeps most of the underlay.
        EXPECT_LT(image.getPixelAt(0, 0).getBrightness(), 0.5f * c.expected.getBrightness() + 0.1f) << c.name;
        // The button is detached from lnf before the next iteration destroys it, the usual pairing
        // with setLookAndFeel.
        button.setLookAndFeel(nullptr);
    }
}

// The six H glyphs give the text area enough solid ink to sample the text colour.
TEST(LookAndFeel, ButtonTextIsDarkOnALitPillAndDimOnADarkOne)
{
    VovuzaLookAndFeel lnf;
    for (bool on : { false, true })
    {
        juce::TextButton button("HHHHHH");
        button.setLookAndFeel(&lnf);
        button.setClickingTogglesState(true);
        button.setToggleState(on, juce::dontSendNotification);
        // render also saves the image under the given name, one for each state.
        const auto image = render(button, 90, 22, ui::bg, on ? "button-on" : "button-off");
        // The 70 x 14 area sits inside the 90 x 22 button, over the caption and away from the
        // rounded ends.
        const auto textArea = juce::Rectangle<int>(10, 4, 70, 14);
        if (on)
        {
            // The darkest text pixel is the text colour itself.
            juce::Colour darkest = ui::text;
            for (int y = textArea.getY(); y < textArea.getBottom(); ++y)
                for (int x = textArea.getX(); x < textArea.getRight(); ++x)
                    if (image.getPixelAt(x, y).getBrightness() < darkest.getBrightness())
                        darkest = image.getPixelAt(x, y);
            // Red and green must land within 3 levels of bg, the on-state text colour from the
            // table. Antialiasing keeps the darkest pixel from matching exactly.
            EXPECT_LE(std::abs(darkest.getRed() - ui::bg.getRed()), 3);
            EXPECT_LE(std::abs(darkest.getGreen() - ui::bg.getGreen()), 3);
        }
        else
        {
            // On the dark off pill, the brightest pixel in the area is taken as a glyph core, and
            // it must match textDim on all three channels.
            const auto brightest = brightestIn(image, textArea);
            EXPECT_LE(std::abs(brightest.getRed() - ui::textDim.getRed()), 3);
            EXPECT_LE(std::abs(brightest.getGreen() - ui::textDim.getGreen()), 3);
            EXPECT_LE(std::abs(brightest.getBlue() - ui::textDim.getBlue()), 3);
        }
        button.setLookAndFeel(nullptr);
    }
}

// At a 16 px button the font is 8.32, which is 0.52 of the height. The same share of 30 would be
// 15.6, so the expected 11 shows the cap.
TEST(LookAndFeel, ButtonFontIsBoldAndCappedAt11)
{
    VovuzaLookAndFeel lnf;
    juce::TextButton button;
    for (const auto& [height, expected] : { std::pair { 16, 8.32f }, std::pair { 30, 11.0f } })
    {
        const auto font = lnf.getTextButtonFont(button, height);
        EXPECT_NEAR(font.getHeight(), expected, 1e-4) << height;
        EXPECT_TRUE(font.isBold());
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.06f);
    }
}

// ---- labels ----------------------------------------------------------------

TEST(LookAndFeel, LabelDrawsOnlyItsTextAtFullOrReducedAlpha)
{
    // Each pass renders one label into its own image: enabled, then disabled.
    VovuzaLookAndFeel lnf;
    for (bool enabled : { true, false })
    {
        juce::Label label({}, "HHH");
        label.setLookAndFeel(&lnf);
        // A 30 px bold face gives glyph cores wide enough for their brightest pixel to be the text
        // colour itself rather than an antialiased edge.
        label.setFont(juce::Font(ui::bold(30.0f)));
        label.setEnabled(enabled);
        const auto image = render(label, 120, 40, ui::panel, enabled ? "label" : "label-disabled");
        // A disabled label's text is expected at 0.4 alpha over the panel.
        const auto expected = enabled ? ui::text : over(ui::panel, ui::text, 0.4f);
        const auto brightest = brightestIn(image, image.getBounds());
        // The corner pixel keeps the panel colour, so nothing is painted behind or around the
        // text.
        EXPECT_TRUE(pixelIs(image, 0, 0, ui::panel)) << "no background or outline";
        EXPECT_LE(std::abs(brightest.getRed() - expected.getRed()), 2) << enabled;
        EXPECT_LE(std::abs(brightest.getGreen() - expected.getGreen()), 2) << enabled;
        label.setLookAndFeel(nullptr);
    }
}

// The label is drawn while its editor is open, with the editing outline set to warn so it stands
// out from the panel and the text.
TEST(LookAndFeel, LabelBeingEditedDrawsOnlyARoundedOutline)
{
    VovuzaLookAndFeel lnf;
    juce::Label label({}, "HHH");
    label.setLookAndFeel(&lnf);
    label.setColour(juce::Label::outlineWhenEditingColourId, ui::warn);
    label.setBounds(0, 0, 80, 20);
    // The assertion stops the test if the editor did not open, since the probes below would then
    // check the wrong drawing path.
    label.showEditor();
    ASSERT_TRUE(label.isBeingEdited());
    // Only lnf.drawLabel is called, not the child editor's painting, so the image holds just what
    // the look-and-feel draws for an edited label.
    const auto image = draw(80, 20, ui::panel, [&](juce::Graphics& g) { lnf.drawLabel(g, label); });
    // The 1 px outline is centred on x = 2: pixels 1 and 2 each get half of it.
    EXPECT_TRUE(pixelIs(image, 2, 10, over(ui::panel, ui::warn, 0.5f), 3));
    EXPECT_TRUE(pixelIs(image, 40, 10, ui::panel)) << "no text while editing";
    // A horizontal 1 px line centred on y = 0.5 covers row 0 fully, so the top edge pixel shows
    // pure warn.
    EXPECT_TRUE(pixelIs(image, 40, 0, ui::warn)) << "top edge centred on y = 0.5";
    // hideEditor(true) discards the edit before the look-and-feel is detached.
    label.hideEditor(true);
    label.setLookAndFeel(nullptr);
}

// The slider's value box must be borderless, unfilled text at 10.5 px regular, with a half-alpha
// outline while it is being edited.
TEST(LookAndFeel, SliderTextBoxIsPlainTextAt10_5)
{
    VovuzaLookAndFeel lnf;
    juce::Slider slider;
    slider.setLookAndFeel(&lnf);
    // createSliderTextBox hands back a new Label. The unique_ptr deletes it when the test ends.
    std::unique_ptr<juce::Label> box(lnf.createSliderTextBox(slider));
    EXPECT_EQ(box->findColour(juce::Label::outlineColourId).getARGB(), 0u);
    EXPECT_EQ(box->findColour(juce::Label::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ(box->findColour(juce::Label::textColourId).getARGB(), ui::text.getARGB());
    // The half-alpha text colour is the same value the table gives
    // TextEditor::focusedOutlineColourId.
    EXPECT_EQ(box->findColour(juce::Label::outlineWhenEditingColourId).getARGB(), ui::text.withAlpha(0.5f).getARGB());
    EXPECT_FLOAT_EQ(box->getFont().getHeight(), 10.5f);
    EXPECT_FALSE(box->getFont().isBold());
    slider.setLookAndFeel(nullptr);
}

// ---- rotary knobs ----------------------------------------------------------

struct Knob
{
    // The dial fills its whole bounds because there is no text box. The fill colour is dyn so the
    // value arc can be told from the track colour.
    explicit Knob(VovuzaLookAndFeel& lnf, double lo, double hi, double value)
    {
        slider.setLookAndFeel(&lnf);
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(lo, hi);
        slider.setValue(value, juce::dontSendNotification);
        slider.setColour(juce::Slider::rotarySliderFillColourId, ui::dyn);
    }
    // The slider is detached when the Knob goes away, so lnf, declared first in each test,
    // outlives its use.
    ~Knob() { slider.setLookAndFeel(nullptr); }

    // The pixel under the point at angle a (radians clockwise from twelve) and radius r.
    static juce::Point<int> at(float angle, float radius, float cx = 50.0f, float cy = 50.0f)
    {
        // Screen y grows downwards, hence the minus on the cosine term. For example, an angle of 0
        // and radius 45 around (50, 50) gives (50, 5). Angles beyond 2 pi wrap around as usual.
        return { (int) std::floor(cx + radius * std::sin(angle)), (int) std::floor(cy - radius * std::cos(angle)) };
    }

    // The slider is never given bounds here. render and draw decide the size it is painted at.
    juce::Slider slider;
};

// A 100 x 100 knob without scale: R = 47 around (50, 50), arc radius 45,
// thickness 7.2, body radius 38.4. The framework's default rotary angles run
// from 1.2 pi to 2.8 pi, so twelve o'clock is 2 pi.
TEST(LookAndFeel, KnobArcsGrowFromTheOriginOfTheirRange)
{
    // Each case is rendered and probed on the arc at two points, on the body, at the pointer and
    // just outside the arc.
    VovuzaLookAndFeel lnf;
    // Within the 1.2 pi to 2.8 pi sweep, left (1.6 pi) sits at a quarter of the travel and right
    // (2.4 pi) at three quarters, 72 degrees either side of twelve.
    const float right = 2.4f * pi, left = 1.6f * pi;
    // Bipolar ranges light the arc from the centre of the range, unipolar ones from the minimum.
    // Half way through 0 to 36 reaches 2 pi, so only the left probe is lit.
    const struct { const char* name; double lo, hi, value; bool leftLit, rightLit; } cases[] = {
        { "bipolar at 0", -17, 17, 0, false, false },
        { "bipolar at +17", -17, 17, 17, false, true },
        { "bipolar at -17", -17, 17, -17, true, false },
        { "unipolar at minimum", 0, 36, 0, false, false },
        { "unipolar at maximum", 0, 36, 36, true, true },
        { "unipolar half way", 0, 36, 18, true, false },
    };
    for (const auto& c : cases)
    {
        Knob knob(lnf, c.lo, c.hi, c.value);
        const auto image = render(knob.slider, 100, 100, ui::panel,
                                  juce::String("knob-") + juce::String(c.name).replace(" ", "-"));
        // Both probes sit on the arc's centre line at radius 45, inside its 7.2 px thickness.
        const auto l = Knob::at(left, 45.0f), r = Knob::at(right, 45.0f);
        EXPECT_TRUE(pixelIs(image, l.x, l.y, c.leftLit ? ui::dyn : ui::track)) << c.name;
        EXPECT_TRUE(pixelIs(image, r.x, r.y, c.rightLit ? ui::dyn : ui::track)) << c.name;
        EXPECT_TRUE(pixelIs(image, 50, 50, ui::panel2)) << c.name << ": body";
        // The pointer angle repeats the slider's own mapping. For example, +17 on -17 to 17 is
        // proportion 1, so the angle is 2.8 pi.
        const auto angle = knob.slider.getRotaryParameters().startAngleRadians
                         + (float) knob.slider.valueToProportionOfLength(c.value)
                               * (knob.slider.getRotaryParameters().endAngleRadians
                                  - knob.slider.getRotaryParameters().startAngleRadians);
        // The pointer is probed at 0.55 of the body radius, about 21.1 px from the centre, where
        // it must be drawn in ui::text.
        const auto p = Knob::at(angle, 0.55f * 38.4f);
        EXPECT_TRUE(pixelIs(image, p.x, p.y, ui::text)) << c.name << ": pointer";
        // The arc's outer edge is at 45 + 3.6 = 48.6 from the centre, so y = 1.4. Pixel (50, 0)
        // above it must stay panel.
        EXPECT_TRUE(pixelIs(image, 50, 0, ui::panel)) << c.name << ": outside the arc (outer edge at y = 1.4)";
    }
}

// The same maximum knob as the unipolar case, disabled, so every part is drawn and then faded.
TEST(LookAndFeel, DisabledKnobFadesValueBodyAndPointer)
{
    VovuzaLookAndFeel lnf;
    Knob knob(lnf, 0, 36, 36);
    knob.slider.setEnabled(false);
    const auto image = render(knob.slider, 100, 100, ui::panel, "knob-disabled");
    // At the maximum of 0 to 36, the three-quarter point is on the lit value arc.
    const auto r = Knob::at(2.4f * pi, 45.0f);
    // The value arc is drawn over the track at 0.3 (alpha 76 of 255).
    EXPECT_TRUE(pixelIs(image, r.x, r.y, over(ui::track, ui::dyn, 0.3f), 2));
    // The body is drawn at 0.3 over the panel, the same fade the value arc gets over the track.
    EXPECT_TRUE(pixelIs(image, 50, 50, over(ui::panel, ui::panel2, 0.3f), 2));
}

TEST(LookAndFeel, KnobWithScaleDrawsItsArcInsideTheScale)
{
    VovuzaLookAndFeel lnf;
    // A 20 to 20000 range with its midpoint skewed to 1000, set to the top so the whole arc is
    // lit.
    Knob knob(lnf, 20, 20000, 20000);
    knob.slider.setSkewFactorFromMidPoint(1000);
    // The "scale" property makes the look-and-feel draw dots and texts around the dial and pull
    // the arc inwards.
    knob.slider.getProperties().set("scale", true);
    // 140 x 140: R = 67, the arc at radius 52 and the dots at 58.
    const auto image = render(knob.slider, 140, 140, ui::panel, "knob-scale");
    // At the quarter point the arc at radius 52 is lit. At radius 65, beyond the dots at 58, the
    // panel must show through.
    const auto onArc = Knob::at(1.6f * pi, 52.0f, 70.0f, 70.0f);
    const auto outside = Knob::at(1.6f * pi, 65.0f, 70.0f, 70.0f);
    EXPECT_TRUE(pixelIs(image, onArc.x, onArc.y, ui::dyn));
    EXPECT_TRUE(pixelIs(image, outside.x, outside.y, ui::panel));

    // Seven dots from the start to the end angle, on radius 58.
    int dots = 0;
    const auto params = knob.slider.getRotaryParameters();
    // i from 0 to 6 gives the start, the end and five evenly spaced dots between them.
    for (int i = 0; i <= 6; ++i)
    {
        const float a = params.startAngleRadians + (float) i / 6.0f * (params.endAngleRadians - params.startAngleRadians);
        const float x = 70.0f + 58.0f * std::sin(a), y = 70.0f - 58.0f * std::cos(a);
        // A 3 x 3 box around the truncated dot centre allows for rounding of the dot's position. A
        // dot counts when its brightest red is more than 40 levels above the panel's.
        const auto c = brightestIn(image, juce::Rectangle<int>((int) x - 1, (int) y - 1, 3, 3));
        dots += c.getRed() > ui::panel.getRed() + 40 ? 1 : 0;
    }
    EXPECT_EQ(dots, 7);

    // A knob whose value is written in the scale's opening leaves out the end
    // dots: the five between them remain.
    knob.slider.getProperties().set("readout", true);
    const auto withReadout = render(knob.slider, 140, 140, ui::panel, "knob-scale-readout");
    for (int i = 0; i <= 6; ++i)
    {
        const float a = params.startAngleRadians + (float) i / 6.0f * (params.endAngleRadians - params.startAngleRadians);
        const float x = 70.0f + 58.0f * std::sin(a), y = 70.0f - 58.0f * std::cos(a);
        const auto c = brightestIn(withReadout, juce::Rectangle<int>((int) x - 1, (int) y - 1, 3, 3));
        // Only dots 1 to 5 may be bright. A lit end dot or a missing inner one fails with its
        // index.
        EXPECT_EQ(c.getRed() > ui::panel.getRed() + 40, i > 0 && i < 6) << "dot " << i;
    }
}

// scaleText drops needless decimals (3.0 gives "3", 2.004 gives "2"). It writes thousands with k,
// keeping one decimal below 10k ("1.0k") and none above ("12k").
TEST(LookAndFeel, ScaleTexts)
{
    const struct { double value; const char* text; } cases[] = {
        { 20, "20" },    { 20000, "20k" }, { 1000, "1.0k" }, { 1500, "1.5k" }, { 0.5, "0.5" },
        { 3.0, "3" },    { -24, "\xe2\x88\x92" "24" },   { 350, "350" },   { 2.004, "2" },
        { -0.5, "\xe2\x88\x92" "0.5" }, { -1500, "\xe2\x88\x92" "1.5k" },
        { 12000, "12k" }, { 100, "100" },
    };
    // Negative values expect the multi-byte minus character in front of the text their positive
    // would get. utf8 turns the byte strings into juce::String.
    for (const auto& c : cases)
        EXPECT_EQ(VovuzaLookAndFeel::scaleText(c.value), utf8(c.text)) << c.value;
}

// A knob's scale over -17 .. 17 as the large strip draws it (a big knob of
// radius 20: 76 x 76), at every scale the window takes: the minimum's minus
// sign is a real stroke, about as wide as a digit, that stands out from the
// panel at least half as much as the digits do (0.4 at 0.75x, where it is
// under a pixel thick); the texts are at least 10 px and bright.
TEST(LookAndFeel, ScaleTextsAndTheirMinusSignsRead)
{
    EXPECT_GE(VovuzaLookAndFeel::scaleFontHeight, 10.0f);
    // The text colour over the panel: WCAG contrast of at least 7:1.
    const auto luminance = [](juce::Colour c) {
        // The sRGB channels are linearised before weighting, as the relative luminance of the WCAG
        // contrast formula requires.
        const auto lin = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * lin(c.getFloatRed()) + 0.7152f * lin(c.getFloatGreen()) + 0.0722f * lin(c.getFloatBlue());
    };
    const auto contrast = [&](juce::Colour a, juce::Colour b) {
        const float la = luminance(a), lb = luminance(b);
        // The ratio runs from 1 for equal colours up to 21. Black and white give (1 + 0.05) / (0 +
        // 0.05) = 21.
        return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
    };
    // overlaidWith composites scaleText over the panel, so any alpha in it counts towards the
    // colour actually seen.
    EXPECT_GE(contrast(ui::panel.overlaidWith(ui::scaleText), ui::panel), 7.0f);

    VovuzaLookAndFeel lnf;
    // The four scales the window takes, each checked in its own trace so a failure names the
    // scale.
    for (const float s : { 0.75f, 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE(s);
        Knob knob(lnf, -17, 17, 0);
        knob.slider.getProperties().set("scale", true);
        knob.slider.setBounds(0, 0, 76, 76);
        // The image is the knob's 76 px scaled and rounded. At 0.75 that is 57 px square.
        const int size = juce::roundToInt(76 * s);
        const auto image = draw(size, size, ui::panel, [&](juce::Graphics& g) {
            // Painting through a scale transform reproduces the pixels the desktop shows at that
            // window scale.
            g.addTransform(juce::AffineTransform::scale(s));
            knob.slider.paintEntireComponent(g, false);
        });
        // The file name carries the scale as a percentage, for example x75 or x150.
        savePng(image, "knob-scale-minus-x" + juce::String(juce::roundToInt(s * 100)));

        // The minimum's text, right-aligned against the start of the sweep:
        // its ink, column by column, from the left. The knob's area is 70 x 70
        // around (38, 38), its arc of radius 20.
        const auto params = knob.slider.getRotaryParameters();
        // scaleEnds gives the boxes of the two end texts for that centre, radius and sweep. Only
        // the low one, the minimum "-17", is examined.
        const auto ends = VovuzaLookAndFeel::scaleEnds({ 38.0f, 38.0f }, 20.0f, params.startAngleRadians,
                                                       params.endAngleRadians);
        // The box is scaled to image pixels, rounded to whole pixels and clipped, so the column
        // scan never leaves the image.
        const auto box = (ends.low * s).toNearestInt().getIntersection(image.getBounds());
        // Column ink is the largest rise of green over the panel anywhere down the column inside
        // the box.
        const auto inkAt = [&](int x) {
            int best = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                best = std::max(best, image.getPixelAt(x, y).getGreen() - ui::panel.getGreen());
            return best;
        };
        int first = -1, last = -1, strongest = 0;
        // Columns with more than 24 levels of ink count as text. first and last bound the whole
        // text, and strongest is its densest column.
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (inkAt(x) > 24)
            {
                first = first < 0 ? x : first;
                last = x;
                strongest = std::max(strongest, inkAt(x));
            }
        ASSERT_GE(first, 0) << "no text";
        // The minus is the first glyph: a run of ink before the first gap.
        int minusEnd = first;
        // The minus ends at the first column at or below the threshold, the gap before the digits.
        while (minusEnd + 1 <= last && inkAt(minusEnd + 1) > 24)
            ++minusEnd;
        const int minusWidth = minusEnd - first + 1;
        int minusInk = 0;
        for (int x = first; x <= minusEnd; ++x)
            minusInk = std::max(minusInk, inkAt(x));
        // The minimum width scales with the window. At 0.75, 5 x 0.75 = 3.75 rounds to 4 px; at 2x
        // it is 10 px.
        EXPECT_GE(minusWidth, juce::roundToInt(5 * s)) << "the minus sign is a stroke, not a dot";
        // If the minus ran on into the digits, its run would cover the whole span from first to
        // last.
        EXPECT_LT(minusWidth, last - first) << "the minus stands apart from the digits";
        // The minus must reach half the digits' ink, or 0.4 at 0.75x, where the stroke is thinner
        // than a pixel.
        EXPECT_GE((float) minusInk, (s < 1.0f ? 0.4f : 0.5f) * (float) strongest)
            << "the minus reads about as strongly as the digits";
    }
}

// ---- tooltips ----------------------------------------------------------------

TEST(LookAndFeel, TooltipBoundsOpenAwayFromTheNearerEdgesAndStayInside)
{
    // The 13 px regular font is what the expected sizes are derived from. The bubble is expected
    // to be the text plus 20 px wide and 14 px high, within a pixel.
    VovuzaLookAndFeel lnf;
    const juce::String text = "Undo (Ctrl+Z).";
    const juce::Font font(ui::regular(13.0f));
    const int w = (int) std::ceil(juce::GlyphArrangement::getStringWidth(font, text));
    const int h = (int) std::ceil(font.getHeight());

    const auto upperLeft = lnf.getTooltipBounds(text, { 100, 100 }, { 0, 0, 1000, 800 });
    EXPECT_NEAR(upperLeft.getWidth(), w + 20, 1);
    EXPECT_NEAR(upperLeft.getHeight(), h + 14, 1);
    // A mouse in the upper-left quarter opens the bubble right and down: 24 px right of and 6 px
    // below the pointer.
    EXPECT_EQ(upperLeft.getPosition(), juce::Point<int>(124, 106));

    const auto lowerRight = lnf.getTooltipBounds(text, { 900, 700 }, { 0, 0, 1000, 800 });
    // The width terms cancel: the right edge is 900 - 32 + 20 = 888, 12 px left of the mouse, for
    // any text width.
    EXPECT_EQ(lowerRight.getRight(), 900 - (upperLeft.getWidth() - 20) - 32 + upperLeft.getWidth());
    // The bottom edge comes to 700 - 20 + 14 = 694, 6 px above the mouse.
    EXPECT_EQ(lowerRight.getY(), 700 - (upperLeft.getHeight() - 14) - 20);

    // The centre test uses the parent's own origin (a second screen).
    const auto secondScreen = lnf.getTooltipBounds(text, { 2300, 100 }, { 1920, 0, 1000, 800 });
    // The parent spans 1920 to 2920, centred at 2420, so x = 2300 is in its left half and the
    // bubble opens right to 2324. Measured from 0, the centre would be 500, putting 2300 on the
    // right.
    EXPECT_EQ(secondScreen.getX(), 2324);

    // At the far corners the bubble is pushed back so it lies wholly inside the parent.
    for (const auto& corner : { juce::Point<int>(999, 799), juce::Point<int>(0, 799), juce::Point<int>(999, 0) })
    {
        const auto b = lnf.getTooltipBounds(text, corner, { 0, 0, 1000, 800 });
        EXPECT_TRUE(juce::Rectangle<int>(0, 0, 1000, 800).contains(b)) << corner.toString();
    }
    // A 60 x 20 parent is smaller than the bubble, which then takes the parent's whole area.
    const auto squeezed = lnf.getTooltipBounds(text, { 10, 10 }, { 0, 0, 60, 20 });
    EXPECT_EQ(squeezed, juce::Rectangle<int>(0, 0, 60, 20));
}

// A hint that would cover the value its control shows moves past it: below
// it when the hint opens downwards, above it when upwards, to the side when
// neither fits on the screen; a hint clear of it stays where the rule puts it.
TEST(LookAndFeel, HintsKeepClearOfTheValueTheyExplain)
{
    VovuzaLookAndFeel lnf;
    const juce::String text = "Gate threshold in dBFS: below it, the signal drops by RANGE.";
    const juce::Rectangle<int> screen(0, 0, 1000, 800);
    const struct { const char* name; juce::Point<int> mouse; juce::Rectangle<int> value; float scale; } cases[] = {
        { "opens down over it", { 100, 100 }, { 100, 115, 40, 10 }, 1.0f },
        { "opens up over it", { 900, 700 }, { 760, 665, 36, 10 }, 1.0f },
        { "at 2x", { 200, 200 }, { 190, 230, 72, 20 }, 2.0f },
        { "at 0.75x", { 120, 90 }, { 110, 100, 40, 8 }, 0.75f },
        { "clear of it", { 100, 100 }, { 20, 20, 36, 10 }, 1.0f },
        { "no room above or below", { 100, 30 }, { 90, 36, 36, 760 }, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets the bubble twice: by the plain rule, and with the control's value area to
        // keep clear of.
        const auto plain = ui::hintBounds(lnf, text, c.mouse, screen, c.scale);
        const auto kept = ui::hintBounds(lnf, text, c.mouse, screen, c.scale, c.value);
        // hintBounds works in units of the window scale, while the value area is in desktop
        // pixels, so the result is scaled and rounded outwards before comparing.
        const auto shown = (kept.toFloat() * c.scale).getSmallestIntegerContainer();   // desktop pixels
        EXPECT_FALSE(shown.intersects(c.value)) << shown.toString();
        EXPECT_TRUE(screen.contains(shown)) << shown.toString();
        // Moving the hint never resizes it.
        EXPECT_EQ(kept.getWidth(), plain.getWidth());
        EXPECT_EQ(kept.getHeight(), plain.getHeight());
        // Past the value on the side the hint opened to, where there is room.
        const bool down = (float) plain.getCentreY() * c.scale > (float) c.mouse.y;
        if (juce::String(c.name).startsWith("opens") || juce::String(c.name).startsWith("at "))
        {
            // A hint that opened downwards must start at or below the value's bottom. One that
            // opened upwards must not.
            EXPECT_EQ(down, (float) kept.getY() * c.scale >= (float) c.value.getBottom()) << kept.toString();
        }
        if (juce::String(c.name) == "clear of it")
        {
            EXPECT_EQ(kept, plain);
        }
        else
        {
            // Every case but the clear one must overlap under the plain rule. Otherwise it would
            // pass without the value area having any effect.
            EXPECT_TRUE((plain.toFloat() * c.scale).getSmallestIntegerContainer().intersects(c.value))
                << "the case is one the plain rule gets wrong";
        }
    }
    // An empty value area places the hint exactly as if none were given.
    EXPECT_EQ(ui::hintBounds(lnf, text, { 100, 100 }, screen, 1.0f, {}), ui::hintBounds(lnf, text, { 100, 100 }, screen, 1.0f));
}

// What a control shows its value in: what its owner named, else a slider's
// own text box; nothing for a knob without either.
TEST(LookAndFeel, ValueAreaOfAControl)
{
    // With the box below, the 64 x 15 box is centred in the 76 x 84 slider: x = (76 - 64) / 2 = 6
    // and y = 84 - 15 = 69.
    VovuzaLookAndFeel lnf;
    juce::Slider withBox;
    withBox.setLookAndFeel(&lnf);
    withBox.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 64, 15);
    withBox.setBounds(0, 0, 76, 84);
    EXPECT_EQ(ui::valueArea(withBox), juce::Rectangle<int>(6, 69, 64, 15));
    juce::Slider bare;
    bare.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // This slider has no look-and-feel set and no text box, so there is nothing to report.
    EXPECT_TRUE(ui::valueArea(bare).isEmpty());
    // An area set by the owner is returned as given, in place of the empty result.
    ui::setValueArea(bare, { 20, 54, 36, 10 });
    EXPECT_EQ(ui::valueArea(bare), juce::Rectangle<int>(20, 54, 36, 10));
    withBox.setLookAndFeel(nullptr);
}

// A long hint wraps to a width of at most 260 plus the 20 px padding, and to at least three lines.
TEST(LookAndFeel, LongTooltipsWrapAt260)
{
    VovuzaLookAndFeel lnf;
    const juce::String text = "What the EQ is doing: the curve of the filters and all four bands together "
                              "(including those only shown in the large strip), plus or minus 18 dB.";
    const auto oneLine = lnf.getTooltipBounds("Undo (Ctrl+Z).", { 100, 100 }, { 0, 0, 1000, 800 });
    const auto b = lnf.getTooltipBounds(text, { 100, 100 }, { 0, 0, 1000, 800 });
    EXPECT_LE(b.getWidth(), 280);
    EXPECT_GT(b.getWidth(), 240);
    // Three lines are at least three times the one-line text height, less 2 px for rounding.
    EXPECT_GE(b.getHeight() - 14, 3 * (oneLine.getHeight() - 14) - 2);

    // An explicit newline gives two lines, each about the height of one.
    const auto twoLines = lnf.getTooltipBounds("Undo\nRedo", { 100, 100 }, { 0, 0, 1000, 800 });
    EXPECT_NEAR(twoLines.getHeight() - 14, 2 * (oneLine.getHeight() - 14), 2);
}

// The bubble is drawn straight into a 200 x 40 image with the tooltip text used above.
TEST(LookAndFeel, TooltipBubble)
{
    VovuzaLookAndFeel lnf;
    const auto image = draw(200, 40, ui::bg, [&](juce::Graphics& g) { lnf.drawTooltip(g, "Undo (Ctrl+Z).", 200, 40); });
    savePng(image, "tooltip");
    // 0xFF333936 is panel2 brightened by 0.08, as pinned in the palette test. It fills the bubble
    // above the text and beyond it on the right.
    EXPECT_TRUE(pixelIs(image, 100, 3, juce::Colour(0xFF333936))) << "fill above the text";
    EXPECT_TRUE(pixelIs(image, 195, 20, juce::Colour(0xFF333936))) << "fill right of the text";
    // Brightness over 0xA0 marks glyph pixels. More than ten must fall in the inset text area, and
    // none in the first 10 columns.
    EXPECT_GT(countBrighterThan(image, { 10, 7, 120, 26 }, 0xA0), 10) << "text in the inset area";
    EXPECT_EQ(countBrighterThan(image, { 0, 0, 10, 40 }, 0xA0), 0) << "nothing left of the inset";
}

// ---- title and expand buttons ----------------------------------------------

TEST(TitleButton, DrawsOnlyAHighlight)
{
    // The title button paints only a white wash over whatever is behind it: none at rest, 0.04 on
    // hover, 0.08 whenever pressed.
    TitleButton title;
    title.setBounds(0, 0, 80, 30);
    const struct { bool over, down; float alpha; } cases[] = { { false, false, 0.0f }, { true, false, 0.04f },
                                                               { true, true, 0.08f }, { false, true, 0.08f } };
    for (const auto& c : cases)
    {
        const auto image = draw(80, 30, ui::bg, [&](juce::Graphics& g) { title.paintButton(g, c.over, c.down); });
        // The centre pixel is compared within a margin of 1 against the wash's blend over bg.
        EXPECT_TRUE(pixelIs(image, 40, 15, over(ui::bg, juce::Colours::white, c.alpha), 1)) << c.over << c.down;
    }
}

// Each case gives a name for the saved image, the caption (empty for an arrow alone), the arrow's
// direction and whether the dot is shown.
struct ExpandCase
{
    const char* name;
    const char* caption;
    bool pointsRight, showDot;
};

TEST(ExpandButton, CaptionArrowAndDot)
{
    // A 120 x 24 button, so the group is centred on x = 60 and the arrow on y = 12.
    const int W = 120, H = 24;
    const float cy = H / 2.0f;
    for (const auto& c : { ExpandCase { "expand", "EXPAND", true, true }, ExpandCase { "minimize", "MINIMIZE", false, false },
                           ExpandCase { "arrow-dot", "", true, true }, ExpandCase { "arrow-left", "", false, false } })
    {
        ExpandButton button;
        button.caption = c.caption;
        button.pointsRight = c.pointsRight;
        button.showDot = c.showDot;
        const auto image = render(button, W, H, ui::bg, juce::String("expand-") + c.name);
        // A button with any caption counts as captioned, and its pill is cons at 0.22 over bg
        // rather than track.
        const bool captioned = *c.caption != 0;
        const auto pill = captioned ? over(ui::bg, ui::cons, 0.22f) : ui::track;

        // Triangle centroid, from the geometry of the group.
        float tipX, flatX;
        if (captioned)
        {
            // Captioned, the triangle is 0.26 x 24 = 6.24 high and 5.616 wide. Text, a 6 px gap
            // and the triangle are centred together, and the triangle follows the text when it
            // points right and precedes it when it points left.
            const float s = 0.26f * H, w = 0.9f * s;
            const juce::Font font(ui::bold(11.0f).withKerningFactor(0.08f));
            const float tw = juce::GlyphArrangement::getStringWidth(font, c.caption);
            const float x0 = W / 2.0f - (tw + 6.0f + w) / 2.0f;
            flatX = c.pointsRight ? x0 + tw + 6.0f : x0 + w;
            tipX = c.pointsRight ? flatX + w : x0;
            EXPECT_TRUE(pixelIs(image, W - 4, (int) cy, pill, 1)) << c.name << ": pill right of the group";
            EXPECT_TRUE(pixelIs(image, 3, 3, pill, 1)) << c.name << ": pill left of the group";
        }
        else
        {
            // Alone, the triangle is 7.68 high and 6.912 wide, shifted 4 px right when the dot is
            // shown. The tip lies 0.6 of the width from the centre and the flat side 0.5.
            const float s = 0.32f * H, w = 0.9f * s;
            const float cx = W / 2.0f + (c.showDot ? 4.0f : 0.0f);
            flatX = c.pointsRight ? cx - 0.5f * w : cx + 0.5f * w;
            tipX = c.pointsRight ? cx + 0.6f * w : cx - 0.6f * w;
            EXPECT_TRUE(pixelIs(image, W - 10, (int) cy, pill)) << c.name;
        }
        // Two corners lie on the flat side and one at the tip, so the centroid is (2 flat + tip) /
        // 3, a point well inside the filled triangle.
        const float centroidX = (2.0f * flatX + tipX) / 3.0f;
        EXPECT_TRUE(pixelIs(image, (int) std::floor(centroidX), (int) cy, ui::text)) << c.name << ": triangle";
        // Nothing beyond the tip.
        const int beyond = (int) std::floor(tipX + (tipX > flatX ? 2.0f : -3.0f));
        EXPECT_TRUE(pixelIs(image, beyond, (int) cy, pill, 1)) << c.name << ": beyond the tip";

        // The dot sits at x = 10 with a caption and x = 9 without. Where it is hidden, that pixel
        // must show the pill.
        const int dotX = captioned ? 10 : 9;
        EXPECT_TRUE(pixelIs(image, dotX, (int) cy, c.showDot ? ui::cons : pill, c.showDot ? 0 : 1)) << c.name << ": dot";
    }
}

} // namespace
