// A/B compare and the undo history: what a switch stores, restores and keeps, and
// where one undo step begins and ends.
#include "ProcessorHelpers.h"

namespace {

using namespace testing_support;

// An edit as the editor makes it: a press begins a transaction, the control's
// gesture brackets the moves, the parameter tree records them when it flushes
// (here after every move, as its timer would during a long drag).
void drag(VovuzaAudioProcessor& p, const char* id, std::initializer_list<float> moves)
{
    // A new transaction first, so every move of this drag lands in one undo step; the Undo test
    // depends on it.
    p.undoManager.beginNewTransaction();
    auto& r = param(p, id);
    r.beginChangeGesture();
    for (const float v : moves)
    {
        r.setValueNotifyingHost(r.convertTo0to1(v));
        // Each flush records the latest move inside the open transaction.
        p.parameters.copyState();
    }
    r.endChangeGesture();
}

// The two editor-view properties that A/B switching must leave untouched.
struct View
{
    bool expanded;
    double scale;
};

// With a null undo manager, these view changes add no undo step.
void setView(VovuzaAudioProcessor& p, View v)
{
    p.parameters.state.setProperty("expanded", v.expanded, nullptr);
    p.parameters.state.setProperty("uiScale", v.scale, nullptr);
}

void expectView(VovuzaAudioProcessor& p, View v, const char* when)
{
    EXPECT_EQ(static_cast<bool>(p.parameters.state["expanded"]), v.expanded) << when;
    EXPECT_EQ(static_cast<double>(p.parameters.state["uiScale"]), v.scale) << when;
}

TEST(Compare, SwitchingEdgeCases)
{
    // Each step acts and then checks on one shared processor, so every step starts from the state
    // the one before it left.
    struct Step
    {
        const char* what;
        std::function<void(VovuzaAudioProcessor&)> act;
        std::function<void(VovuzaAudioProcessor&)> check;
    };
    const Step steps[] = {
        { "A while A is current changes nothing and keeps the undo history",
          [](auto& p) { drag(p, "lf_gain", { 2 }); p.selectCompare(0); },
          [](auto& p) {
              EXPECT_EQ(p.currentCompareSlot(), 0);
              EXPECT_TRUE(p.undoManager.canUndo());
              // Neither slot holds anything until the first real switch.
              EXPECT_FALSE(p.compareSlots()[0].isValid());
              EXPECT_FALSE(p.compareSlots()[1].isValid());
          } },
        { "first B keeps every value, stores A, empties undo",
          [](auto& p) { p.selectCompare(1); },
          [](auto& p) {
              EXPECT_EQ(p.currentCompareSlot(), 1);
              EXPECT_EQ(plain(p, "lf_gain"), 2.0f);
              EXPECT_FALSE(p.undoManager.canUndo());
              ASSERT_TRUE(p.compareSlots()[0].isValid());
              // Slot 0 holds A's values as they were when B was first selected.
              EXPECT_EQ(static_cast<float>(p.compareSlots()[0].getChildWithProperty("id", "lf_gain")["value"]), 2.0f);
          } },
        { "edits on B, then A: A's values and A's preset name and tab return, the view stays",
          [](auto& p) {
              drag(p, "lf_gain", { -5 });
              drag(p, "comp_on", { 1 });
              p.parameters.state.setProperty("presetName", "On B", nullptr);
              p.parameters.state.setProperty("scopeTab", 1, nullptr);
              setView(p, { true, 1.5 });
              p.selectCompare(0);
          },
          [](auto& p) {
              EXPECT_EQ(plain(p, "lf_gain"), 2.0f);
              // 0 because A was stored before comp_on was set on B.
              EXPECT_EQ(plain(p, "comp_on"), 0.0f);
              // A was stored without these properties, so restoring A removes them.
              EXPECT_FALSE(p.parameters.state.hasProperty("presetName"));
              EXPECT_FALSE(p.parameters.state.hasProperty("scopeTab"));
              expectView(p, { true, 1.5 }, "after A");
              // Each switch empties the undo history.
              EXPECT_FALSE(p.undoManager.canUndo());
          } },
        { "back to B: the edits made on B return, the view still stays",
          [](auto& p) { setView(p, { false, 0.75 }); p.selectCompare(1); },
          [](auto& p) {
              EXPECT_EQ(plain(p, "lf_gain"), -5.0f);
              EXPECT_EQ(plain(p, "comp_on"), 1.0f);
              EXPECT_EQ(p.parameters.state["presetName"].toString(), "On B");
              EXPECT_EQ(static_cast<int>(p.parameters.state["scopeTab"]), 1);
              expectView(p, { false, 0.75 }, "after B");
          } },
        { "copy while on B overwrites only A; live settings, slot and undo stay",
          [](auto& p) { drag(p, "drive", { 30 }); p.copyCompareToOtherSlot(); },
          [](auto& p) {
              EXPECT_EQ(p.currentCompareSlot(), 1);
              EXPECT_EQ(plain(p, "drive"), 30.0f);
              EXPECT_TRUE(p.undoManager.canUndo());
              // The copy writes the live B settings into slot 0.
              EXPECT_EQ(static_cast<float>(p.compareSlots()[0].getChildWithProperty("id", "drive")["value"]), 30.0f);
          } },
        { "edit after the copy, then A: A is exactly the copy",
          [](auto& p) { drag(p, "drive", { 5 }); p.selectCompare(0); },
          [](auto& p) {
              // The drive edit of 5, made after the copy, does not reach A: A shows 30 and B's
              // lf_gain and preset name from the moment of the copy.
              EXPECT_EQ(plain(p, "drive"), 30.0f);
              EXPECT_EQ(plain(p, "lf_gain"), -5.0f);
              EXPECT_EQ(p.parameters.state["presetName"].toString(), "On B");
          } },
        { "slots other than A and B are ignored",
          [](auto& p) { drag(p, "drive", { 7 }); p.selectCompare(2); p.selectCompare(-1); },
          [](auto& p) {
              // Slots 2 and -1 leave the slot, the live value of 7 and the undo history as they
              // were.
              EXPECT_EQ(p.currentCompareSlot(), 0);
              EXPECT_EQ(plain(p, "drive"), 7.0f);
              EXPECT_TRUE(p.undoManager.canUndo());
          } },
    };

    VovuzaAudioProcessor p;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act(p);
        step.check(p);
    }
}

TEST(Compare, AProjectLoadChangesOnlyTheLiveSlot)
{
    VovuzaAudioProcessor saved;
    setPlain(saved, "output", -6);
    juce::MemoryBlock blob;
    saved.getStateInformation(blob);

    VovuzaAudioProcessor p;
    setPlain(p, "output", 4);
    // Switching to B stores A with output at 4.
    p.selectCompare(1);
    // The load replaces only the live settings, which belong to B.
    load(p, blob);
    EXPECT_EQ(p.currentCompareSlot(), 1);
    EXPECT_EQ(plain(p, "output"), -6.0f);
    p.selectCompare(0);
    EXPECT_EQ(plain(p, "output"), 4.0f);
}

TEST(Compare, TheAnalyzerChoiceStaysWithTheEditorNotTheSlot)
{
    VovuzaAudioProcessor p;
    p.parameters.state.setProperty("analyzer", 1, nullptr);   // PRE
    p.selectCompare(1);
    // Set on B; the switch to A below must carry it along rather than restore A's 1.
    p.parameters.state.setProperty("analyzer", 3, nullptr);   // PRE+POST, tilt off, on B
    p.parameters.state.setProperty("analyzerTilt", false, nullptr);
    p.selectCompare(0);
    EXPECT_EQ(static_cast<int>(p.parameters.state["analyzer"]), 3);
    EXPECT_FALSE(static_cast<bool>(p.parameters.state["analyzerTilt"]));
    p.parameters.state.removeProperty("analyzer", nullptr);   // never chosen: the default
    // B was stored with analyzer 3, yet the absent property stays absent after switching.
    p.selectCompare(1);
    EXPECT_FALSE(p.parameters.state.hasProperty("analyzer"));
    EXPECT_FALSE(static_cast<bool>(p.parameters.state["analyzerTilt"]));
}

TEST(Undo, OneDragIsOneStepAndTwoDragsAreTwo)
{
    VovuzaAudioProcessor p;
    // Six moves in one transaction make one undo step, so the first undo returns to 6, not 5.
    drag(p, "lf_gain", { 1, 2, 3, 4, 5, 6 });
    drag(p, "lf_gain", { 8, 10 });

    ASSERT_TRUE(p.undoManager.undo());
    EXPECT_EQ(plain(p, "lf_gain"), 6.0f);
    ASSERT_TRUE(p.undoManager.undo());
    EXPECT_EQ(plain(p, "lf_gain"), 0.0f);
    EXPECT_FALSE(p.undoManager.canUndo());

    ASSERT_TRUE(p.undoManager.redo());
    EXPECT_EQ(plain(p, "lf_gain"), 6.0f);
    // Flushes the tree between the two redos, as its timer would.
    p.parameters.copyState();
    ASSERT_TRUE(p.undoManager.redo());
    EXPECT_EQ(plain(p, "lf_gain"), 10.0f);
}

} // namespace
