// The large strip: every control where the layout puts it, attached to its
// own parameter; the hit-shape and FOCUS selectors; the painted panels.

#include "EditorTestSupport.h"

#include "Fonts.h"
#include "Hints.h"
#include "LangTooltipWindow.h"
#include "Palette.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaLookAndFeel.h"
#include "WideStrip.h"

#include "StripLayout.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace edtest;
using vaz::ListenTarget;

namespace {

// The strip's own layout rows: every knob and switch the strip builds.
const auto& knobRows = strip::kKnobs;
// Both tables are bound by reference to the strip's own layout rows, so the tests follow whatever
// the layout lists.
const auto& switchRows = strip::kSwitches;

// The members are declared in the order they are built: the look-and-feel and processor exist
// before the strip, which takes the processor in its constructor. The host log is attached only in
// SetUp and detached in TearDown.
class StripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLanguage(true);
        strip.setLookAndFeel(&lnf);
        // The strip sits 44 px down, and each layout row's y is measured from 44 px above the
        // strip's top, so child bounds are checked at row.y - 44.
        strip.setBounds(0, 44, 560, 668);
        // From here on, every gesture and value notification the processor sends to the host is
        // recorded, so tests can read which parameters were touched and in what order.
        processor.addListener(&log);
    }
    void TearDown() override
    {
        processor.removeListener(&log);
        strip.setLookAndFeel(nullptr);
    }

    template <typename T>
    T& find(const juce::String& id)
    {
        // Looks up by component ID and casts to the requested type. A missing control or one of
        // the wrong type throws with its ID instead of dereferencing null.
        auto* c = dynamic_cast<T*>(strip.findChildWithID(id));
        if (c == nullptr)
            throw std::runtime_error(("no child " + id).toStdString());
        return *c;
    }

    juce::RangedAudioParameter& param(const char* id) { return *processor.parameters.getParameter(id); }
    // plain converts the normalised value to the parameter's own units. set goes the other way and
    // notifies the host as a user edit would.
    float plain(const char* id) { return param(id).convertFrom0to1(param(id).getValue()); }
    void set(const char* id, float v) { param(id).setValueNotifyingHost(param(id).convertTo0to1(v)); }

    // Every parameter's normalised value, by ID.
    std::map<juce::String, float> values()
    {
        std::map<juce::String, float> out;
        // Keyed by parameter ID, holding the normalised 0 to 1 value. This lets two snapshots be
        // compared ID by ID.
        for (auto* p : processor.getParameters())
            out[dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID()] = p->getValue();
        return out;
    }

    // The IDs whose value differs between two sets of values.
    static std::vector<juce::String> changed(const std::map<juce::String, float>& a,
                                             const std::map<juce::String, float>& b)
    {
        std::vector<juce::String> out;
        // b.at throws for an ID missing from b, so both maps must come from the same processor.
        // exactlyEqual counts any change, however small, as a move.
        for (const auto& [id, v] : a)
            if (! juce::exactlyEqual(b.at(id), v))
                out.push_back(id);
        return out;
    }

    void click(juce::Button& b)
    {
        // triggerClick delivers the click as a posted message, so pump runs the message loop long
        // enough for it to arrive before the checks.
        b.triggerClick();
        pump(30);
    }

    VovuzaLookAndFeel lnf;
    VovuzaAudioProcessor processor;
    WideStrip strip { processor };
    HostLog log;
};

// ---- every control from the layout table -------------------------------------

TEST_F(StripTest, KnobsAsTheLayoutPlacesThem)
{
    for (const auto& row : knobRows)
    {
        SCOPED_TRACE(row.id);
        // The component is the knob's diameter plus a margin: 36 px for big knobs and 10 for small
        // ones. With r 20, a big knob is 76 px; with r 9, a small one is 28.
        const int d = 2 * row.r + (row.big ? 36 : 10);
        auto& slider = find<juce::Slider>(row.id);
        // The square is centred on the row's point, after the 44 px shift.
        EXPECT_EQ(slider.getBounds(), juce::Rectangle<int>(row.x - d / 2, row.y - 44 - d / 2, d, d));
        EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ(slider.findColour(juce::Slider::rotarySliderFillColourId), row.colour);
        // The "scale" property marks big knobs, which are drawn with scale end texts and measured
        // as such further down.
        EXPECT_EQ(static_cast<bool>(slider.getProperties()["scale"]), row.big);
        // Containing the separator means the tooltip carries both languages.
        EXPECT_TRUE(slider.getTooltip().contains(juce::String::charToString(ui::tipSeparator)));
        EXPECT_TRUE(slider.isVisible());

        // Attached: the parameter's range and value texts.
        auto& p = param(row.id);
        // A matching range and value text show that the slider is attached to this parameter and
        // not merely placed.
        EXPECT_EQ(slider.getMinimum(), p.getNormalisableRange().start);
        EXPECT_EQ(slider.getMaximum(), p.getNormalisableRange().end);
        EXPECT_EQ(slider.getTextFromValue(slider.getValue()), p.getCurrentValueAsText());

        auto& caption = find<juce::Label>(juce::String(row.id) + ".caption");
        EXPECT_EQ(caption.getText(), row.caption);
        EXPECT_EQ(caption.findColour(juce::Label::textColourId), ui::textDim);
        EXPECT_TRUE(caption.getFont().isBold());
        EXPECT_FLOAT_EQ(caption.getFont().getHeight(), 9.0f);
        bool self = true, children = true;
        // Both flags come back false, so a click on the caption passes through to whatever lies
        // under it.
        caption.getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children);
        // DRIVE's caption stands left of its knob, above its value; HYST's
        // above its knob, which has its value under it.
        if (juce::String(row.id) == "drive")
        {
            EXPECT_EQ(caption.getBounds(), juce::Rectangle<int>(146, 5, 38, 12));
            EXPECT_EQ(caption.getJustificationType(), juce::Justification::centredRight);
        }
        else if (juce::String(row.id) == "gate_hyst")
        {
            EXPECT_EQ(caption.getBounds(), juce::Rectangle<int>(row.x - 40, slider.getY() - 15, 80, 12));
            EXPECT_EQ(caption.getJustificationType(), juce::Justification::centred);
        }
        else
        {
            // Worked for gate_thresh (big, r 20): the slider top is 74 = y - 44 - 38, so y is 156.
            // The caption top is then 156 + 20 - 32 = 144, and its left is 56 - 40 = 16.
            EXPECT_EQ(caption.getBounds(),
                      juce::Rectangle<int>(row.x - 40, row.y + row.r - (row.big ? 32 : 41), 80, 12));
            EXPECT_EQ(caption.getJustificationType(), juce::Justification::centred);
        }
    }
}

TEST_F(StripTest, WorkedKnobSizes)
{
    // gate_thresh: big with r 20 gives 76 px. Its centre at (56, 156) in row coordinates puts the
    // top-left at (18, 74) after the 44 px shift.
    EXPECT_EQ(find<juce::Slider>("gate_thresh").getBounds(), juce::Rectangle<int>(18, 74, 76, 76));
    EXPECT_EQ(find<juce::Label>("gate_thresh.caption").getBounds(), juce::Rectangle<int>(16, 144, 80, 12));
    // comp_hpsc: small with r 9 gives 28 px centred at (38, 332). The caption top is 332 + 9 - 41
    // = 300 and its left is 38 - 40 = -2, just past the strip's left edge.
    EXPECT_EQ(find<juce::Slider>("comp_hpsc").getBounds(), juce::Rectangle<int>(24, 274, 28, 28));
    EXPECT_EQ(find<juce::Label>("comp_hpsc.caption").getBounds(), juce::Rectangle<int>(-2, 300, 80, 12));
    EXPECT_EQ(find<juce::Slider>("drive").getWidth(), 30);
    EXPECT_EQ(find<juce::Slider>("tr_attack").getWidth(), 44);
}

TEST_F(StripTest, ScaleEndTexts)
{
    // A null entry means the property must be absent. That end is then drawn with the
    // look-and-feel's numeric scaleText, as drawnTexts does below.
    const struct { const char* id; const char* minText; const char* maxText; } cases[] = {
        { "comp_ratio", nullptr, "\xe2\x88\x9e" }, { "hpf", "OFF", "350" }, { "lpf", "OFF", "3k" },
        { "gate_thresh", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto& props = find<juce::Slider>(c.id).getProperties();
        EXPECT_EQ(props.contains("minText"), c.minText != nullptr) << c.id;
        EXPECT_EQ(props.contains("maxText"), c.maxText != nullptr) << c.id;
        // Both sides go through fromUTF8 so that non-ASCII end texts compare as characters.
        if (c.minText != nullptr) {
            EXPECT_EQ(props["minText"].toString(), juce::String::fromUTF8(c.minText)) << c.id;
        }
        if (c.maxText != nullptr) {
            EXPECT_EQ(props["maxText"].toString(), juce::String::fromUTF8(c.maxText)) << c.id;
        }
    }
}

TEST_F(StripTest, SwitchesAsTheLayoutPlacesThem)
{
    for (const auto& row : switchRows)
    {
        SCOPED_TRACE(row.id);
        auto& button = find<juce::TextButton>(row.id);
        // Every switch is 17 px tall and shifted up 44 px like the knobs, with its width taken
        // from the row.
        EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(row.x, row.y - 44, row.w, 17));
        // The row text is UTF-8, so it is converted before comparing.
        EXPECT_EQ(button.getButtonText(), juce::String::fromUTF8(row.text));
        EXPECT_EQ(button.findColour(juce::TextButton::buttonOnColourId), row.colour);
        EXPECT_TRUE(button.getClickingTogglesState());
        EXPECT_TRUE(button.getTooltip().contains(juce::String::charToString(ui::tipSeparator)));
        // Attached: the switch shows its parameter's state.
        EXPECT_EQ(button.getToggleState(), param(row.id).getValue() > 0.5f);
    }
    // Controls of the header are not on the strip.
    for (const char* id : { "bypass", "level_match", "delta", "guard", "tr_det_hp", "tr_det_lp", "tr_shape" })
        EXPECT_EQ(strip.findChildWithID(id), nullptr) << id;
}

TEST_F(StripTest, TooltipsInBothLanguages)
{
    const struct { const char* id; const char* en; const char* es; } cases[] = {
        { "polarity", "Inverts polarity (180\xc2\xb0).", "Invierte la polaridad (180\xc2\xb0)." },
        { "gate_fast", "Fast gate attack (0.1 ms): opens instantly, for drums.",
          "Ataque r\xc3\xa1pido de la puerta (0,1 ms): abre al instante, para bater\xc3\xad" "as." },
        { "hmf_q",
          "HMF width (proportional Q: narrows as gain rises). Right-drag it to hear its band on its own while you "
          "turn it.",
          "Anchura de HMF (Q proporcional: se estrecha al subir la ganancia). Arr\xc3\xa1strala con el bot\xc3\xb3n "
          "derecho para o\xc3\xadr su banda sola mientras la giras." },
        { "comp_link", "Stereo link: at 100 % both channels compress the same.",
          "Enlace est\xc3\xa9reo: 100 % los dos canales comprimen igual." },
        { "gate_key", "KEY: the gate listens to the Key input (another track the host sends to Vovuza's sidechain) "
                      "instead of this track: it opens while that one plays.",
          "KEY: la puerta escucha la entrada Key (otra pista que el host env\xc3\xad" "a al sidechain de Vovuza) en vez "
          "de esta pista: abre mientras suena la otra." },
    };
    for (const auto& c : cases)
    {
        // Casting to SettableTooltipClient lets sliders and buttons be checked the same way.
        auto* control = dynamic_cast<juce::SettableTooltipClient*>(strip.findChildWithID(c.id));
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(ui::tipHalf(control->getTooltip(), true), juce::String::fromUTF8(c.en));
        EXPECT_EQ(ui::tipHalf(control->getTooltip(), false), juce::String::fromUTF8(c.es));
    }
    // Every tooltip differs between the languages.
    for (auto* child : strip.getChildren())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(child))
            if (client->getTooltip().isNotEmpty()) {
                // No tooltip may return the same text for both languages, which is what a
                // single-language text without a separator would do.
                EXPECT_NE(ui::tipHalf(client->getTooltip(), true), ui::tipHalf(client->getTooltip(), false))
                    << child->getComponentID();
            }
}

// ---- every control moves its own parameter and nothing else ------------------

TEST_F(StripTest, DraggingAKnobThroughItsRangeMovesOnlyItsParameter)
{
    for (const auto& row : knobRows)
    {
        SCOPED_TRACE(row.id);
        auto& slider = find<juce::Slider>(row.id);
        auto& p = param(row.id);
        const auto before = values();
        const juce::Point<float> centre(slider.getWidth() / 2.0f, slider.getHeight() / 2.0f);
        log.events.clear();

        // Each knob is grabbed at its centre so the drags below are measured from there.
        slider.mouseDown(mouseAt(slider, centre));
        // 400 px is well past the 250 px that cover the whole range, so the drag clamps at the top
        // and then at the bottom.
        slider.mouseDrag(mouseAt(slider, centre + juce::Point<float>(0, -400)));
        EXPECT_EQ(p.getValue(), 1.0f) << "dragged up to the top of the range";
        slider.mouseDrag(mouseAt(slider, centre + juce::Point<float>(0, 400)));
        EXPECT_EQ(p.getValue(), 0.0f) << "dragged down to the bottom";
        // Let go a quarter of the range away from where it started.
        const float start = before.at(row.id);
        // The drag is measured from the mouse-down point and value, so the final position alone
        // decides the result. With a start of 0.3 the target is 0.75, so the mouse goes 250 × 0.45
        // = 112.5 px right.
        const float across = 250.0f * ((start < 0.5f ? 0.75f : 0.25f) - start);   // 250 px per full range
        slider.mouseDrag(mouseAt(slider, centre + juce::Point<float>(across, 0)));
        slider.mouseUp(mouseAt(slider, centre + juce::Point<float>(across, 0)));
        EXPECT_NEAR(p.getValue(), start < 0.5f ? 0.75f : 0.25f, 0.01f);

        // Exactly one ID may differ from the snapshot taken before the knob was touched: the
        // knob's own.
        const auto moved = changed(before, values());
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0], row.id);
        const auto id = std::string(row.id);
        // The log summary must read exactly begin, set, end for this ID. Any extra or missing
        // notification fails the comparison.
        const std::vector<std::string> gesture { "begin " + id, "set " + id, "end " + id };
        EXPECT_EQ(log.summary(), gesture);

        // Double-click returns to the default, as one gesture.
        log.events.clear();
        // A click count of 2 makes this a double-click. It must reset the value and report the
        // same three-step gesture.
        slider.mouseDoubleClick(mouseAt(slider, centre, 2));
        EXPECT_FLOAT_EQ(p.getValue(), p.getDefaultValue());
        EXPECT_EQ(log.summary(), gesture);

        // So does an Alt-click.
        set(row.id, p.convertFrom0to1(0.8f));
        // The value was first moved to 0.8 normalised, so that an Alt-click with the left button
        // has something to reset.
        slider.mouseDown(mouseAt(slider, centre, 1,
                                 juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier
                                                    | juce::ModifierKeys::altModifier)));
        slider.mouseUp(mouseAt(slider, centre));
        EXPECT_FLOAT_EQ(p.getValue(), p.getDefaultValue());
    }
}

TEST_F(StripTest, ValuePopupShowsTheParametersTextOnTheStrip)
{
    auto& slider = find<juce::Slider>("hf_gain");
    const juce::Point<float> centre(38, 38);
    slider.mouseDown(mouseAt(slider, centre));
    // 250 px cover the whole range of 34 dB: 25 px up is +3.4 dB.
    slider.mouseDrag(mouseAt(slider, centre + juce::Point<float>(0, -25)));
    // During the drag the slider shows a value popup. It is parented to the strip, not to the
    // knob.
    auto* popup = slider.getCurrentPopupDisplay();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParentComponent(), &strip);
    // The 34 dB range over 250 px is 0.136 dB per pixel, so 25 px up from 0 dB gives +3.4 dB. The
    // popup and the parameter use the same text.
    EXPECT_EQ(param("hf_gain").getCurrentValueAsText(), "+3.4 dB");
    EXPECT_EQ(slider.getTextFromValue(slider.getValue()), "+3.4 dB");
    slider.mouseUp(mouseAt(slider, centre + juce::Point<float>(0, -25)));
}

// ---- values at rest -----------------------------------------------------------

// Every knob's value reads without a touch, in the strip's small type with real
// minus signs, below its centre (a small knob's below its caption, a big one's
// above it), and follows the parameter; the knob's hint keeps clear of it.
TEST_F(StripTest, EveryKnobShowsItsValueAtRest)
{
    for (const auto& row : knobRows)
    {
        SCOPED_TRACE(row.id);
        auto& slider = find<juce::Slider>(row.id);
        auto& value = find<juce::Label>(juce::String(row.id) + ".value");
        auto& caption = find<juce::Label>(juce::String(row.id) + ".caption");
        EXPECT_TRUE(value.isVisible());
        // withMinusSigns swaps the hyphen for a minus sign character, and the next line checks
        // that no hyphen is left.
        EXPECT_EQ(value.getText(), ui::withMinusSigns(param(row.id).getCurrentValueAsText()));
        EXPECT_FALSE(value.getText().containsChar('-'));
        EXPECT_FLOAT_EQ(value.getFont().getHeight(), WideStrip::valueFontHeight);
        EXPECT_EQ(value.findColour(juce::Label::textColourId), ui::text);
        bool self = true, children = true;
        value.getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children) << "the knob under it takes the mouse";
        // ui::valueArea must give the same box as the label, measured from the knob's top-left, so
        // the knob's hint keeps clear of where the value is drawn.
        EXPECT_EQ(ui::valueArea(slider), value.getBounds() - slider.getPosition());

        if (juce::String(row.id) == "drive")
        {
            EXPECT_EQ(value.getY(), caption.getBottom() + 1) << "under DRIVE's caption, left of the knob";
        }
        else if (juce::String(row.id) == "gate_hyst")
        {
            // HYST is the exception: its value sits 2 px inside the knob's bottom edge.
            EXPECT_EQ(value.getY(), slider.getBottom() - 2) << "right under the knob";
            EXPECT_LT(caption.getBottom(), slider.getY() + 3) << "its caption above it";
        }
        else
        {
            // Apart from DRIVE and HYST, each value box comes only from the row's centre, radius
            // and size, through WideStrip::valueBox.
            EXPECT_EQ(value.getBounds(), WideStrip::valueBox(row.x, row.y, row.r, row.big));
            EXPECT_GT(value.getY(), slider.getBounds().getCentreY());
            if (row.big)
            {
                EXPECT_LE(value.getBottom(), caption.getY()) << "above the caption";
            }
            else
            {
                EXPECT_GE(value.getY(), caption.getBottom() - 1) << "under the caption";
            }
        }

        // Both ends of the range are set directly, with no timer pumped, so the label must follow
        // the parameter at once.
        for (const float v : { 0.0f, 1.0f })
        {
            param(row.id).setValueNotifyingHost(v);
            EXPECT_EQ(value.getText(), ui::withMinusSigns(param(row.id).getCurrentValueAsText())) << v;
        }
    }
    set("lf_gain", -12.5f);
    // The same minus-sign conversion is checked at a fixed value of -12.5 dB.
    EXPECT_EQ(find<juce::Label>("lf_gain.value").getText(), utf8("\xe2\x88\x92" "12.5 dB"));
}

// Where the ink of a text lies, drawn in box with the justification and the
// font at scale s, in unscaled coordinates.
juce::Rectangle<float> inkOf(const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                             juce::Justification justification, float s)
{
    // The glyphs are laid out at the scaled font height, the way the scaled drawing lays them out.
    // The result is then divided back by s.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font.withHeight(font.getHeight() * s), text, 0.0f, 0.0f);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), box.getX() * s, box.getY() * s, box.getWidth() * s,
                         box.getHeight() * s, justification);
    juce::Path outline;
    glyphs.createPath(outline);
    // The bounds of the glyph outlines give the ink, which is tighter than the label box or the
    // text's advance width.
    return outline.getBounds() / s;
}

// The texts of the strip as drawn at scale s, in strip coordinates: each
// label's (captions, values), each knob scale's end texts, and every button
// whole.
struct DrawnText
{
    juce::String what;
    juce::Rectangle<float> ink;
};

// Builds an ink rectangle for every label, button and big-knob scale end, so each value can be
// checked against all of them.
std::vector<DrawnText> drawnTexts(juce::Component& strip, float s)
{
    std::vector<DrawnText> out;
    for (auto* c : strip.getChildren())
    {
        const auto id = c->getComponentID();
        // A label's ink is computed inside its bounds minus its border. Buttons count by their
        // whole bounds.
        if (auto* label = dynamic_cast<juce::Label*>(c))
            out.push_back({ id, inkOf(label->getText(), label->getFont(),
                                      label->getBorderSize().subtractedFrom(label->getBounds()).toFloat(),
                                      label->getJustificationType(), s) });
        else if (dynamic_cast<juce::Button*>(c) != nullptr)
            out.push_back({ id, c->getBounds().toFloat() });
        else if (auto* knob = dynamic_cast<juce::Slider*>(c); knob != nullptr && (bool) knob->getProperties()["scale"])
        {
            // As the look-and-feel lays the knob out: its area 3 px in, the arc 15 px inside that.
            const auto area = knob->getBounds().toFloat().reduced(3.0f);
            const auto params = knob->getRotaryParameters();
            // For a 76 px knob the area is 70 px wide, so the end texts sit at a radius of 35 - 15
            // = 20 px. The start and end angles place the low and high ends.
            const auto ends = VovuzaLookAndFeel::scaleEnds(area.getCentre(), 0.5f * area.getWidth() - 15.0f,
                                                           params.startAngleRadians, params.endAngleRadians);
            const juce::Font font(ui::regular(VovuzaLookAndFeel::scaleFontHeight));
            const auto& props = knob->getProperties();
            // A stored end text wins, with its minus signs converted. Otherwise the number is
            // formatted as the look-and-feel formats it.
            const auto endText = [&](const char* key, double v) {
                return props.contains(key) ? ui::withMinusSigns(props[key].toString()) : VovuzaLookAndFeel::scaleText(v);
            };
            // The low end is right-justified in its box and the high end left-justified.
            out.push_back({ id + ".min", inkOf(endText("minText", knob->getMinimum()), font, ends.low,
                                               juce::Justification::centredRight, s) });
            out.push_back({ id + ".max", inkOf(endText("maxText", knob->getMaximum()), font, ends.high,
                                               juce::Justification::centredLeft, s) });
        }
    }
    return out;
}

// The readouts at every scale the window takes, in both languages, with every
// knob at each end of its range: each text, measured with its font at that
// scale, fits its box, and its ink keeps from every other text's ink
// (captions, other values, the scales' end texts) and from the buttons: 2 px
// side by side, 1.5 px one above the other. The
// scales' end texts lie whole inside their knobs, which would cut them. Pictures of each case land in
// editor_png/.
TEST_F(StripTest, ValueReadoutsAreNeverCut)
{
    // 2 languages × 2 range ends × 4 scales give 16 pictures, each checked for every knob's value.
    for (const bool english : { true, false })
        for (const float end : { 0.0f, 1.0f })
        {
            setLanguage(english);
            for (const auto& row : knobRows)
                param(row.id).setValueNotifyingHost(end);
            for (const float s : { 0.75f, 1.0f, 1.5f, 2.0f })
            {
                const auto name = juce::String("strip-values-") + (english ? "en" : "es") + (end > 0.5f ? "-max" : "-min")
                                + "-x" + juce::String(juce::roundToInt(s * 100));
                SCOPED_TRACE(name);
                // The image size is rounded from the scaled strip: at 0.75, 560 × 668 becomes 420
                // × 501.
                const auto image = draw(juce::roundToInt(560 * s), juce::roundToInt(668 * s), ui::bg,
                                        [&](juce::Graphics& g) {
                                            g.addTransform(juce::AffineTransform::scale(s));
                                            strip.paintEntireComponent(g, false);
                                        });
                savePng(image, name);

                // Recomputed for each scale, because the ink moves with the font size at each s.
                const auto texts = drawnTexts(strip, s);
                for (const auto& row : knobRows)
                {
                    const auto id = juce::String(row.id) + ".value";
                    SCOPED_TRACE(id);
                    auto& value = find<juce::Label>(id);
                    const auto text = value.getText();
                    ASSERT_TRUE(text.isNotEmpty());
                    // Width is measured with the font at the scaled height against the scaled box,
                    // so any change of text width at that size counts.
                    const auto font = value.getFont().withHeight(value.getFont().getHeight() * s);
                    const auto box = value.getBounds().toFloat() * s;
                    EXPECT_LE(juce::GlyphArrangement::getStringWidth(font, text), box.getWidth()) << text;
                    // Some pixel brighter than 0x80 inside the box shows the value was actually
                    // painted there.
                    EXPECT_GT(countBrighterThan(image, box.toNearestInt(), 0x80), 0) << "drawn: " << text;

                    const auto drawn = std::find_if(texts.begin(), texts.end(), [&](auto& t) { return t.what == id; });
                    ASSERT_NE(drawn, texts.end());
                    if (row.big)
                    {
                        const auto knob = find<juce::Slider>(row.id).getBounds().toFloat();
                        for (const char* side : { ".min", ".max" })
                        {
                            const auto scaleEnd = std::find_if(texts.begin(), texts.end(),
                                                           [&](auto& t) { return t.what == row.id + juce::String(side); });
                            ASSERT_NE(scaleEnd, texts.end());
                            // A big knob's end texts must lie wholly inside the knob's bounds, or
                            // the knob would clip them.
                            EXPECT_TRUE(knob.contains(scaleEnd->ink)) << side << " " << scaleEnd->ink.toString();
                        }
                    }
                    for (const auto& other : texts)
                    {
                        if (other.what == id)
                            continue;
                        const auto& a = drawn->ink;
                        const auto& b = other.ink;
                        // across is the horizontal gap between the two inks and is negative when
                        // they overlap sideways; down is the same vertically. For example, a right
                        // edge at 100 and a left edge at 103 give 3 and pass.
                        const float across = std::max(b.getX() - a.getRight(), a.getX() - b.getRight());
                        const float down = std::max(b.getY() - a.getBottom(), a.getY() - b.getBottom());
                        EXPECT_TRUE(across >= 2.0f || down >= 1.5f)
                            << text << " touches " << other.what << ": " << a.toString() << ", " << b.toString();
                    }
                }
            }
        }
    // The loop leaves Spanish set, so English is restored for later tests.
    setLanguage(true);
}

TEST_F(StripTest, ClickingASwitchTogglesOnlyItsParameter)
{
    for (const auto& row : switchRows)
    {
        SCOPED_TRACE(row.id);
        auto& button = find<juce::TextButton>(row.id);
        const bool was = button.getToggleState();
        const auto before = values();
        click(button);
        EXPECT_NE(button.getToggleState(), was);
        // The parameter must follow the switch, reading above 0.5 exactly when the switch was off
        // before the click.
        EXPECT_EQ(param(row.id).getValue() > 0.5f, ! was);
        const auto moved = changed(before, values());
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0], row.id);
        // A second click must bring the parameter back to its starting state.
        click(button);
        EXPECT_EQ(param(row.id).getValue() > 0.5f, was);
    }
}

TEST_F(StripTest, DoubleClickToDefaultIsUndoable)
{
    auto& slider = find<juce::Slider>("gate_range");
    set("gate_range", 12.0f);
    pump(700);   // the tree records parameter values on its own timer
    // Separates the earlier set from the double-click, so that one undo step covers only the
    // reset.
    processor.undoManager.beginNewTransaction();
    slider.mouseDoubleClick(mouseAt(slider, { 38, 38 }, 2));
    // 40 dB is gate_range's default, so the double-click went to the default.
    EXPECT_FLOAT_EQ(plain("gate_range"), 40.0f);
    pump(700);
    // The second pump lets the tree record the reset, so undo has a step to take.
    ASSERT_TRUE(processor.undoManager.canUndo());
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ(plain("gate_range"), 12.0f);
    // The slider follows the undone parameter too.
    EXPECT_FLOAT_EQ((float) slider.getValue(), 12.0f);
}

TEST_F(StripTest, ParameterChangesReachTheControls)
{
    set("lmf_q", 2.5f);
    // Read without pumping, so the controls follow parameter changes synchronously.
    EXPECT_FLOAT_EQ((float) find<juce::Slider>("lmf_q").getValue(), 2.5f);
    set("lf_bell", 1.0f);
    EXPECT_TRUE(find<juce::TextButton>("lf_bell").getToggleState());
}

TEST_F(StripTest, AnUnknownIdLeavesTheControlUnattached)
{
    WideStrip::Knob k;
    // With r 10 and small, d is 30, so the slider lands at (100 - 15, 100 - 44 - 15) = (85, 41).
    strip.knob(k, "no_such_parameter", "NONE", ui::dyn, 100, 100, 10, false, "tip");
    EXPECT_EQ(k.attachment, nullptr);
    EXPECT_EQ(k.caption.getText(), "NONE");
    EXPECT_EQ(k.slider.getBounds(), juce::Rectangle<int>(85, 41, 30, 30));
    const auto before = values();
    k.slider.setValue(0.7);
    k.slider.mouseDoubleClick(mouseAt(k.slider, { 15, 15 }, 2));
    // Neither a programmatic setValue nor a double-click on an unattached knob may touch any
    // parameter.
    EXPECT_TRUE(changed(before, values()).empty());

    juce::TextButton b;
    std::unique_ptr<WideStrip::ButtonAttachment> attachment;
    strip.toggle(b, attachment, "no_such_switch", "X", ui::dyn, 10, 60, 20, "tip");
    EXPECT_EQ(attachment, nullptr);
    // The toggle gets the same shift and 17 px height as the real switches: 60 - 44 = 16.
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(10, 16, 20, 17));
    click(b);
    // Without an attachment the button still toggles its own state, but writes nothing.
    EXPECT_TRUE(b.getToggleState());
    EXPECT_TRUE(changed(before, values()).empty());
    // These controls are locals, while the strip is a fixture member that outlives them. Removing
    // them keeps the strip from holding pointers to destroyed components.
    strip.removeChildComponent(&k.slider);
    strip.removeChildComponent(&k.caption);
    strip.removeChildComponent(&b);
}

// ---- the selectors -----------------------------------------------------------

TEST_F(StripTest, SelectorButtonsPlacedAndCaptioned)
{
    const struct { const char* id; const char* text; juce::Rectangle<int> bounds; } cases[] = {
        { "tr_shape.0", "SHARP", { 26, 384, 38, 17 } },  { "tr_shape.1", "NATURAL", { 68, 384, 46, 17 } },
        { "tr_shape.2", "ROUND", { 118, 384, 40, 17 } }, { "focus.0", "FULL", { 26, 415, 30, 17 } },
        { "focus.1", "LOW", { 59, 415, 30, 17 } },       { "focus.2", "MID", { 92, 415, 30, 17 } },
        { "focus.3", "HIGH", { 125, 415, 30, 17 } },
    };
    for (const auto& c : cases)
    {
        auto& b = find<juce::TextButton>(c.id);
        EXPECT_EQ(b.getButtonText(), c.text) << c.id;
        EXPECT_EQ(b.getBounds(), c.bounds) << c.id;
        EXPECT_EQ(b.findColour(juce::TextButton::buttonOnColourId), ui::dyn) << c.id;
        EXPECT_TRUE(b.getClickingTogglesState()) << c.id;
    }
    // The tooltip halves are checked by prefix only, one per selector and language.
    EXPECT_TRUE(ui::tipHalf(find<juce::TextButton>("tr_shape.1").getTooltip(), true).startsWith("Hit shape: SHARP"));
    EXPECT_TRUE(ui::tipHalf(find<juce::TextButton>("focus.2").getTooltip(), false).startsWith("Qu\xc3\xa9 escucha"));
}

TEST_F(StripTest, HitShapeButtonWritesItsShapeAsOneGesture)
{
    // The order 0, 2, 1 changes the shape on every click, so each click must send its own full
    // gesture.
    for (int i : { 0, 2, 1 })
    {
        log.events.clear();
        click(find<juce::TextButton>("tr_shape." + juce::String(i)));
        EXPECT_FLOAT_EQ(plain("tr_shape"), (float) i);
        EXPECT_EQ(log.summary(), (std::vector<std::string> { "begin tr_shape", "set tr_shape", "end tr_shape" }));
    }
}

TEST_F(StripTest, FocusButtonWritesThePresetAsTwoGestures)
{
    // Indexed by button: FULL, LOW, MID, HIGH as low and high detector cutoffs.
    const struct { float hp, lp; } presets[] = { { 20, 20000 }, { 20, 200 }, { 150, 3000 }, { 2000, 20000 } };
    for (int i : { 2, 3, 1, 0 })
    {
        set("tr_det_hp", 500);
        set("tr_det_lp", 5000);
        // The log is cleared after the two sets, so only the click's notifications are counted.
        log.events.clear();
        click(find<juce::TextButton>("focus." + juce::String(i)));
        // The tolerance is relative, so 20 Hz and 20 kHz are held to the same precision.
        EXPECT_NEAR(plain("tr_det_hp"), presets[i].hp, presets[i].hp * 1e-4) << i;
        EXPECT_NEAR(plain("tr_det_lp"), presets[i].lp, presets[i].lp * 1e-4) << i;
        // Each preset writes the high-pass first and then the low-pass, each as its own begin,
        // set, end gesture.
        EXPECT_EQ(log.summary(), (std::vector<std::string> { "begin tr_det_hp", "set tr_det_hp", "end tr_det_hp",
                                                              "begin tr_det_lp", "set tr_det_lp", "end tr_det_lp" }));
    }
}

TEST_F(StripTest, TimerLightsTheMatchingButtons)
{
    // A button lights when both cutoffs are within 2 % of its preset. 203.5 against 200 is 1.75 %
    // and lights LOW; 204.5 is 2.25 % and lights nothing; 154 against 150 is 2.67 % off.
    const struct { float hp, lp; int lit; } cases[] = {
        { 20, 20000, 0 },       { 20.3f, 19700, 0 },   // within 2 % of FULL
        { 20, 200, 1 },         { 19.7f, 203.5f, 1 },  { 20, 204.5f, -1 },   // 2.25 % off
        { 150, 3000, 2 },       { 152.7f, 2950, 2 },   { 154, 3000, -1 },
        { 2000, 20000, 3 },     { 1965, 19800, 3 },    { 2000, 12000, -1 },
        { 500, 5000, -1 },      { 20, 3000, -1 },
    };
    for (const auto& c : cases)
    {
        set("tr_det_hp", c.hp);
        set("tr_det_lp", c.lp);
        // Called directly, so the lights are checked right after one refresh without waiting for
        // the timer.
        strip.timerCallback();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(find<juce::TextButton>("focus." + juce::String(i)).getToggleState(), i == c.lit)
                << c.hp << " / " << c.lp << ": button " << i;
    }
    for (int shape : { 0, 1, 2 })
    {
        set("tr_shape", (float) shape);
        strip.timerCallback();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(find<juce::TextButton>("tr_shape." + juce::String(i)).getToggleState(), i == shape);
    }
}

TEST_F(StripTest, ClickingTheLitButtonDarkensItUntilTheNextTick)
{
    // The first tick lights the defaults: NATURAL and FULL.
    strip.timerCallback();
    auto& natural = find<juce::TextButton>("tr_shape.1");
    auto& full = find<juce::TextButton>("focus.0");
    ASSERT_TRUE(natural.getToggleState());
    ASSERT_TRUE(full.getToggleState());

    log.events.clear();
    click(natural);
    click(full);
    EXPECT_FALSE(natural.getToggleState());
    EXPECT_FALSE(full.getToggleState());
    EXPECT_FLOAT_EQ(plain("tr_shape"), 1.0f);
    // Nine entries: three for tr_shape and six for the two detector cutoffs. The clicks write
    // again even though no value changes.
    EXPECT_EQ(log.summary().size(), 9u) << "the same values are written again";

    // The next tick lights both buttons again, since the parameters still match them.
    strip.timerCallback();
    EXPECT_TRUE(natural.getToggleState());
    EXPECT_TRUE(full.getToggleState());
}

TEST_F(StripTest, SelectorTimerRunsOnlyWhileVisible)
{
    EXPECT_FALSE(strip.isVisible());
    EXPECT_FALSE(strip.isTimerRunning());
    strip.setVisible(true);
    EXPECT_TRUE(strip.isTimerRunning());
    // The refresh period is 66 ms.
    EXPECT_EQ(strip.getTimerInterval(), 66);

    // The first refresh comes one period later.
    set("tr_shape", 0);
    // Right after the change no tick has run yet, so the light is still off.
    EXPECT_FALSE(find<juce::TextButton>("tr_shape.0").getToggleState());
    // 200 ms covers at least one 66 ms period.
    pump(200);
    EXPECT_TRUE(find<juce::TextButton>("tr_shape.0").getToggleState());

    strip.setVisible(false);
    EXPECT_FALSE(strip.isTimerRunning());
    set("tr_shape", 2);
    pump(200);
    // While hidden the timer is stopped, so the light still shows shape 0 although tr_shape is now
    // 2.
    EXPECT_TRUE(find<juce::TextButton>("tr_shape.0").getToggleState()) << "no refresh while hidden";
}

// ---- the KEY switches ----------------------------------------------------------

// A KEY switch that is on while the host sends no key is drawn dimmed, and its
// hint says why; with the key input switched on, or the switch off, it is drawn
// as the others.
TEST_F(StripTest, AKeySwitchWithoutAKeyInputIsDimmedAndSaysWhy)
{
    // Main input and output are stereo, and the second input bus is the key. ASSERT inside a void
    // lambda ends only the lambda, not the test.
    const auto keyLayout = [this](const juce::AudioChannelSet& key) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.inputBuses.add(key);
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        ASSERT_TRUE(processor.setBusesLayout(layout));
    };
    const auto note = juce::String::fromUTF8("No key input is connected");
    for (const char* id : { "gate_key", "comp_key" })
    {
        SCOPED_TRACE(id);
        auto& button = find<juce::TextButton>(id);
        const auto plainTip = button.getTooltip();
        // The cases step the switch and the key bus through every pairing. Dimming needs the
        // switch on and the key bus disabled, and the last row checks that dimming clears again.
        const struct { bool on; const juce::AudioChannelSet key; bool dimmed; } cases[] = {
            { false, juce::AudioChannelSet::disabled(), false }, { true, juce::AudioChannelSet::disabled(), true },
            { true, juce::AudioChannelSet::mono(), false },      { true, juce::AudioChannelSet::stereo(), false },
            { false, juce::AudioChannelSet::disabled(), false },
        };
        for (const auto& c : cases)
        {
            keyLayout(c.key);
            set(id, c.on ? 1.0f : 0.0f);
            strip.timerCallback();
            // The processor reports a key as connected exactly when the key bus is not disabled.
            EXPECT_EQ(processor.keyConnected(), ! c.key.isDisabled());
            // Dimming shows as alpha below 1.
            EXPECT_EQ(button.getAlpha() < 1.0f, c.dimmed) << c.on << " " << c.key.getDescription();
            EXPECT_EQ(ui::tipHalf(button.getTooltip(), true).startsWith(note), c.dimmed);
            if (c.dimmed)
            {
                EXPECT_TRUE(ui::tipHalf(button.getTooltip(), false).startsWith(
                    juce::String::fromUTF8("No hay ninguna entrada Key conectada")));
                // The dimmed English hint is the note followed by the plain hint, so the usual
                // explanation is kept after it.
                EXPECT_TRUE(ui::tipHalf(button.getTooltip(), true).endsWith(ui::tipHalf(plainTip, true)));
                const auto image = render(strip, 560, 668, ui::bg, juce::String("key-dimmed-") + id);
                const auto b = button.getBounds();
                const auto dimmedLight = brightestIn(image, b);
                // Full alpha is restored for a second render of the same button. The difference in
                // light between the two renders measures the dimming.
                button.setAlpha(1.0f);
                const auto litLight = brightestIn(render(strip, 560, 668, ui::bg, juce::String("key-lit-") + id), b);
                // The dimmed light must be at least 0.15 less in perceived brightness.
                EXPECT_LT(dimmedLight.getPerceivedBrightness(), litLight.getPerceivedBrightness() - 0.15f);
            }
            else
            {
                // Without dimming the tooltip is exactly the original, with no note added.
                EXPECT_EQ(button.getTooltip(), plainTip);
            }
        }
    }
}

// ---- the LISTEN switches -----------------------------------------------------

// Where the layout puts them, in the strip's style, lit in the LISTEN light's
// colour; no parameter, so they change nothing the host, the undo history or
// A/B could see. Their caption shows whole at every scale, and keeps clear of
// its section's title and of the switches beside it.
TEST_F(StripTest, ListenSwitchesAsTheLayoutPlacesThem)
{
    // This is the title font used to measure how far each section title reaches.
    const auto titleFont = juce::Font(ui::bold(10.0f).withKerningFactor(0.12f));
    const struct { const char* id; const char* title; } sections[] = { { "gate_listen", "GATE" },
                                                                      { "comp_listen", "COMPRESSOR" } };
    // One LISTEN switch per section, in the table's order.
    ASSERT_EQ(std::size(strip::kListenSwitches), std::size(sections));
    for (size_t i = 0; i < std::size(sections); ++i)
    {
        const auto& row = strip::kListenSwitches[i];
        SCOPED_TRACE(row.id);
        ASSERT_STREQ(row.id, sections[i].id);
        auto& button = find<juce::TextButton>(row.id);
        const juce::Rectangle<int> bounds(row.x, row.y - 44, row.w, 17);
        EXPECT_EQ(button.getBounds(), bounds);
        EXPECT_EQ(button.getButtonText(), "LISTEN");
        EXPECT_EQ(button.findColour(juce::TextButton::buttonOnColourId), ui::warn);
        EXPECT_TRUE(button.getClickingTogglesState());
        EXPECT_EQ(button.getTooltip(), ui::hint(row.id));
        // The parameter lookup returns null, so there is nothing for the host, the undo history or
        // A/B to see.
        EXPECT_EQ(processor.parameters.getParameter(row.id), nullptr) << "not a parameter";

        // The 6 px taken from the width leave room for the button's edges around the text.
        EXPECT_TRUE(fitsAtEveryScale(lnf.getTextButtonFont(button, 17), "LISTEN", (float) row.w - 6.0f));
        // The section's title ends 4 px or more before the switch.
        EXPECT_LE(22.0f + juce::GlyphArrangement::getStringWidth(titleFont, sections[i].title) + 4.0f,
                  (float) row.x);
        // Every other button must keep more than 3 px away from this switch on either side.
        for (auto* other : strip.getChildren())
            if (other != &button && dynamic_cast<juce::Button*>(other) != nullptr) {
                EXPECT_FALSE(other->getBounds().intersects(bounds.expanded(3, 0))) << other->getComponentID();
            }
    }
}

// On: the output plays that detector; off: the listen ends. One listen at a
// time, the newest winning: each switch shows whether its own plays, at once
// after a click and on the strip's timer after a listen started or ended
// elsewhere (a band held, the header's light). The parameters and the undo
// history never see them.
TEST_F(StripTest, ListenSwitchesTakeTurnsAndShowWhatPlays)
{
    auto& audition = processor.audition();
    auto& gate = find<juce::TextButton>("gate_listen");
    auto& comp = find<juce::TextButton>("comp_listen");
    // The snapshot and the cleared history let the end of the test show that nothing was recorded.
    const auto before = values();
    processor.undoManager.clearUndoHistory();
    const auto shown = [&] { return std::make_pair(gate.getToggleState(), comp.getToggleState()); };
    using Lit = std::pair<bool, bool>;

    EXPECT_EQ(shown(), Lit(false, false));
    click(gate);
    EXPECT_EQ(audition.current(), ListenTarget::gateDetector);
    EXPECT_EQ(shown(), Lit(true, false));
    // The newest listen replaces the old one, and the gate's switch goes dark without waiting for
    // a tick.
    click(comp);
    EXPECT_EQ(audition.current(), ListenTarget::compDetector);
    EXPECT_EQ(shown(), Lit(false, true)) << "the gate's switch goes off at once";
    click(comp);
    EXPECT_EQ(audition.current(), ListenTarget::none);
    EXPECT_EQ(shown(), Lit(false, false));

    click(gate);
    audition.listen(ListenTarget::lmf);   // a band held on the Visor
    // A listen started elsewhere shows only after a tick, when neither switch is lit.
    strip.timerCallback();
    EXPECT_EQ(shown(), Lit(false, false));
    audition.end(ListenTarget::lmf);
    EXPECT_EQ(audition.current(), ListenTarget::none) << "the band's release ends its own listen";

    click(comp);
    // end() with no target ends whatever plays.
    audition.end();   // the header's light
    strip.timerCallback();
    EXPECT_EQ(shown(), Lit(false, false));
    // A gate listen started from outside lights the gate switch on the next tick.
    audition.listen(ListenTarget::gateDetector);
    strip.timerCallback();
    EXPECT_EQ(shown(), Lit(true, false));
    audition.end();

    EXPECT_TRUE(changed(before, values()).empty());
    EXPECT_FALSE(processor.undoManager.canUndo());
    EXPECT_TRUE(log.events.empty()) << "the host saw nothing";
}

// ---- the painted panels ------------------------------------------------------

TEST_F(StripTest, PanelsStripesAndTitles)
{
    // The whole strip is rendered once and also saved as a picture.
    const auto image = render(strip, 560, 668, ui::bg, "wide-strip");

    // A point inside each panel that no control covers, and the fill.
    const struct { const char* name; int x, y; juce::Colour fill; } panels[] = {
        { "CONSOLE", 271, 26, ui::panel },     { "GATE", 271, 156, ui::panel },
        { "COMPRESSOR", 271, 336, ui::panel }, { "TRANSIENTS", 271, 430, ui::panel },
        { "display", 271, 658, ui::panel2 },   { "display top", 16, 448, ui::panel2 },
        { "FILTERS", 545, 92, ui::panel },     { "HF", 545, 198, ui::panel },
        { "HMF", 545, 304, ui::panel },        { "EQUALIZER", 545, 340, ui::panel },
        { "LMF", 545, 446, ui::panel },        { "LF", 545, 552, ui::panel },
        { "MASTER", 545, 658, ui::panel },
    };
    // Each point sits where no control covers the panel, so only the panel fill can be there.
    for (const auto& p : panels)
        EXPECT_TRUE(pixelIs(image, p.x, p.y, p.fill)) << p.name;

    // Outside the panels the strip is transparent.
    for (const auto& gap : { juce::Point<int>(6, 100), juce::Point<int>(280, 100), juce::Point<int>(100, 37),
                             juce::Point<int>(400, 103), juce::Point<int>(100, 441), juce::Point<int>(554, 600),
                             juce::Point<int>(12, 0), juce::Point<int>(547, 665) })
        EXPECT_TRUE(pixelIs(image, gap.x, gap.y, ui::bg)) << gap.toString();

    // The bands' stripes, 4 px wide along the panels' left edges.
    const struct { int y; juce::Colour colour; } bands[] = { { 150, ui::eq1 }, { 256, ui::eq2 }, { 398, ui::eq3 },
                                                             { 504, ui::eq4 } };
    for (const auto& b : bands)
    {
        // For the HF band at 150, the stripe pixel is (287, 156). (291, 156) lies past the 4 px
        // stripe, and (287, 109) lies above where the stripe starts.
        EXPECT_TRUE(pixelIs(image, 287, b.y - 38 + 44, b.colour)) << b.y;
        EXPECT_TRUE(pixelIs(image, 291, b.y - 38 + 44, ui::panel)) << b.y;
        EXPECT_TRUE(pixelIs(image, 287, b.y - 44 + 3, ui::panel)) << b.y << ": the stripe starts 6 px down";
    }

    // Titles in their colours at their places.
    const struct { const char* title; int x, y; juce::Colour colour; } titles[] = {
        { "CONSOLE", 22, 10, ui::cons },   { "GATE", 22, 49, ui::text },     { "COMPRESSOR", 22, 179, ui::text },
        { "TRANSIENTS", 22, 359, ui::text }, { "FILTERS", 296, 9, ui::eq2 },  { "HF", 298, 115, ui::eq1 },
        { "HMF", 298, 221, ui::eq2 },      { "EQUALIZER", 298, 326, ui::textDim }, { "LMF", 298, 363, ui::eq3 },
        { "LF", 298, 469, ui::eq4 },       { "MASTER", 296, 575, ui::text },
    };
    for (const auto& t : titles)
    {
        // The brightest pixel in a 14 px square at each title's start must match the title colour
        // within 16.
        EXPECT_TRUE(sameColour(brightestIn(image, { t.x, t.y, 14, 14 }), t.colour, 16)) << t.title;
        // 2 px left of the title is still plain panel, so the title starts at the given x.
        EXPECT_TRUE(pixelIs(image, t.x - 2, t.y + 7, ui::panel)) << t.title << ": starts at its left edge";
    }
    // The selectors' small captions.
    EXPECT_TRUE(sameColour(brightestIn(image, { 26, 372, 40, 10 }), ui::textDim, 40));
    // The FOCUS caption sits 12 px above its buttons at y 415, as the hit-shape caption sits above
    // its buttons at 384.
    EXPECT_TRUE(sameColour(brightestIn(image, { 26, 403, 30, 10 }), ui::textDim, 40));
}

} // namespace
