// The hover hints: one table for both views, every control's hint bilingual,
// and a control both views have says the same in both unless the compact
// view's quick control stands for more.

#include "EditorTestSupport.h"

#include "Hints.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"
#include "VovuzaAudioProcessorEditor.h"

#include <functional>
#include <map>

using namespace edtest;

namespace {

using Tips = std::map<juce::String, juce::String>;   // component ID -> tooltip

// A knob's caption or value readout: text that lets the mouse through to
// the knob, whose hint it is.
bool isKnobLabel(const juce::String& id) { return id.endsWith(".caption") || id.endsWith(".value"); }

// Walks the whole subtree depth first and records every settable tooltip client that has a
// component ID, leaving out knob captions and value readouts. Because emplace keeps the first
// entry for an ID, a repeated ID further down never replaces the tooltip already stored.
void collectTips(juce::Component& c, Tips& tips)
{
    for (auto* child : c.getChildren())
    {
        const auto id = child->getComponentID();
        auto* client = dynamic_cast<juce::SettableTooltipClient*>(child);
        if (client != nullptr && id.isNotEmpty() && ! isKnobLabel(id))
            tips.emplace(id, client->getTooltip());
        collectTips(*child, tips);
    }
}

bool bilingual(const juce::String& tip)
{
    // A hint counts as bilingual only when the separator lies strictly inside it, so both halves
    // are non-empty. For example "a|b" has it at 1 of length 3 and passes, while "|b" at 0 and
    // "a|" at 1 == length - 1 fail. A missing separator gives -1 and also fails.
    const int separator = tip.indexOfChar(ui::tipSeparator);
    return separator > 0 && separator < tip.length() - 1;
}

// Tooltips keyed by component ID. The compact map covers the content's direct children and the
// strip map covers the strip's whole subtree.
struct Views
{
    Tips compact, strip;
};

// Builds a real editor so that both views exist. The compact map skips the "strip" container
// itself and searches one level only, while the strip map is filled recursively. The maps store
// juce::String values, so they outlive the editor that is destroyed on return.
Views tipsOfBothViews(VovuzaAudioProcessor& processor)
{
    VovuzaAudioProcessorEditor editor(processor);
    auto& content = editor.getContent();
    Views views;
    for (auto* c : content.getChildren())
    {
        const auto id = c->getComponentID();
        auto* client = dynamic_cast<juce::SettableTooltipClient*>(c);
        if (client != nullptr && id.isNotEmpty() && id != "strip" && ! isKnobLabel(id))
            views.compact.emplace(id, client->getTooltip());
    }
    collectTips(child(content, "strip"), views.strip);
    return views;
}

TEST(HintTable, EveryParameterControlOfBothViewsHasABilingualHint)
{
    VovuzaAudioProcessor processor;
    const auto views = tipsOfBothViews(processor);
    int strip = 0;
    // A parameter ID is checked only in the views where it appears. The strip count then catches
    // any parameter control that goes missing from the strip or is added to it.
    for (const auto& facts : vaz::param::kFacts)
    {
        const juce::String id(std::string(facts.id));
        for (const auto* tips : { &views.compact, &views.strip })
        {
            if (const auto it = tips->find(id); it != tips->end())
            {
                EXPECT_TRUE(bilingual(it->second)) << id << ": " << it->second;
            }
        }
        // The bool from the comparison adds 1 for each parameter ID found in the strip.
        strip += views.strip.count(id) > 0;
    }
    EXPECT_EQ(strip, 46) << "27 knobs and 19 switches";
    // Beyond parameters, every strip tooltip and every compact tooltip has to be bilingual.
    for (const auto& [id, tip] : views.strip)
        EXPECT_TRUE(bilingual(tip)) << id;
    for (const auto& [id, tip] : views.compact)
    {
        if (id != "title")   // no hint: it opens the About box
        {
            EXPECT_TRUE(bilingual(tip)) << id;
        }
    }
}

// The texts that were written twice: the same in both views.
TEST(HintTable, ControlsInBothViewsShareTheirHintUnlessTheQuickOneSaysMore)
{
    VovuzaAudioProcessor processor;
    const auto views = tipsOfBothViews(processor);
    // same is true where both views show identical text, and false where the compact view's quick
    // control carries a different hint.
    const struct { const char* id; bool same; } cases[] = {
        { "console", true },    { "drive", true },      { "hpf", false },    { "lf_gain", false },
        { "hf_gain", false },   { "lf_bell", false },   { "hf_bell", false }, { "tr_attack", false },
        { "tr_sustain", false }, { "output", false },   { "polarity", false },
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(views.compact.count(c.id), 1u) << c.id;
        ASSERT_EQ(views.strip.count(c.id), 1u) << c.id;
        // Each view has to draw its text from its own table: the strip from ui::hint and the
        // compact view from ui::compactHint.
        EXPECT_EQ(views.compact.at(c.id) == views.strip.at(c.id), c.same) << c.id;
        EXPECT_EQ(views.strip.at(c.id), ui::hint(c.id)) << c.id;
        EXPECT_EQ(views.compact.at(c.id), ui::compactHint(c.id)) << c.id;
    }
    // Pins the English halves: the compact OUTPUT hint adds the LEVEL MATCH sentence that the
    // strip's plain "Output gain." lacks.
    EXPECT_EQ(ui::tipHalf(ui::hint("drive"), true),
              "How much CONSOLE saturates: 0 dB almost clean, 12 dB subtle, 36 dB heavily saturated. Level is "
              "compensated: changes the colour, not the volume.");
    EXPECT_EQ(ui::tipHalf(ui::compactHint("output"), true),
              "Output gain. With LEVEL MATCH on, it trims the already matched level.");
    EXPECT_EQ(ui::tipHalf(ui::hint("output"), true), "Output gain.");
}

TEST(HintTable, TheTableHasEveryParameterAndEveryCommand)
{
    for (const auto& facts : vaz::param::kFacts)
    {
        // These two IDs have no table entry and are exempt from the check.
        if (facts.id != "tr_det_hp" && facts.id != "tr_det_lp")   // set by the FOCUS buttons
        {
            EXPECT_TRUE(ui::hasHint(facts.id)) << facts.id;
        }
    }
    for (const auto* id : { "focus", "comp", "meters", "eq_curve", "led_column", "presets", "undo", "redo", "a_b",
                            "copy", "language", "hints", "key_missing" })
        EXPECT_TRUE(ui::hasHint(id)) << id;
    // A name outside the table has no hint. For mono, the compact and full hints are the same
    // text.
    EXPECT_FALSE(ui::hasHint("no_such_control"));
    EXPECT_EQ(ui::compactHint("mono"), ui::hint("mono"));
}

} // namespace
