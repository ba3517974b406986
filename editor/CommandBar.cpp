/*
 * The constructor builds each command, binds the toggles to parameters through the site, and wires
 * the other buttons to the processor's undo manager, its compare slots, the preset actions and the
 * stored settings. layOut gives every command fixed bounds for one of the two views. refresh, run
 * on each tick, rewrites captions, colours and enabled states from the processor. The listen light
 * takes the title's bounds in layOut, and any change in its visibility makes the whole host
 * repaint so that paintListenFrame's frame appears or clears.
 */
#include "CommandBar.h"

#include "Fonts.h"
#include "Hints.h"
#include "Palette.h"
#include "PresetActions.h"
#include "Resources.h"
#include "SettingsStore.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"

CommandBar::CommandBar(VovuzaAudioProcessor& p, const ControlSite& controlSite, PresetActions& presetActions)
    : processor(p), site(controlSite), actions(presetActions), listenLight(p.audition())
{
    // setupToggle fills the given attachment member, which keeps the button bound to the named
    // parameter.
    site.setupToggle(bypass, bypassAttachment, "bypass", ui::warn, ui::hint("bypass"));
    site.setupToggle(levelMatch, levelMatchAttachment, "level_match", ui::text, ui::hint("level_match"));
    site.setupToggle(delta, deltaAttachment, "delta", ui::warn, ui::hint("delta"));

    presets.setComponentID("presets");
    presets.setColour(juce::TextButton::textColourOffId, ui::text);
    presets.setTooltip(ui::hint("presets"));
    // The menu is handed the presets button itself.
    presets.onClick = [this] { actions.showPresetMenu(presets); };
    site.host.addAndMakeVisible(presets);

    undo.setComponentID("undo");
    undo.setTooltip(ui::hint("undo"));
    undo.onClick = [this] { processor.undoManager.undo(); };
    redo.setComponentID("redo");
    redo.setTooltip(ui::hint("redo"));
    redo.onClick = [this] { processor.undoManager.redo(); };

    const auto abTip = ui::hint("a_b");
    slotA.setComponentID("a");
    slotB.setComponentID("b");
    for (auto* b : { &slotA, &slotB })
    {
        // A and B never toggle themselves: refresh lights the current slot by colour, reading
        // processor.currentCompareSlot() on every tick.
        b->setClickingTogglesState(false);
        b->setColour(juce::TextButton::textColourOffId, ui::textDim);
        b->setTooltip(abTip);
    }
    slotA.onClick = [this] { processor.selectCompare(0); };
    slotB.onClick = [this] { processor.selectCompare(1); };
    copy.setComponentID("copy");
    copy.setTooltip(ui::hint("copy"));
    // The copy direction shows in the caption that refresh writes: "A > B" while slot A is
    // current, else "B > A".
    copy.onClick = [this] { processor.copyCompareToOtherSlot(); };

    language.setComponentID("language");
    language.setTooltip(ui::hint("language"));
    language.onClick = [this] {
        // Stores the opposite of the current language, then repaints the host because its painted
        // texts depend on it; the EN / ES caption follows on the next refresh.
        vovuza::writeSetting(vovuza::currentLang, vovuza::settingKeys::lang, ! ui::langEn());
        site.host.repaint();
    };
    hints.setComponentID("hints");
    hints.setClickingTogglesState(true);
    hints.setTooltip(ui::hint("hints"));
    // The toggle has already flipped when onClick runs, so the new state is read, stored and
    // passed on; onHintsChanged is optional.
    hints.onClick = [this] {
        const bool on = hints.getToggleState();
        vovuza::writeSetting(vovuza::currentTips, vovuza::settingKeys::tips, on);
        if (onHintsChanged)
            onHintsChanged(on);
    };

    for (auto* b : { &undo, &redo, &slotA, &slotB, &copy, &language, &hints })
        site.host.addAndMakeVisible(*b);

    site.setupToggle(safety, safetyAttachment, "guard", ui::text, ui::hint("guard"));

    title.setComponentID("title");
    title.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    title.onClick = [this] { actions.showAbout(); };
    site.host.addAndMakeVisible(title);
    // Over the title, shown only while a listen plays; gone at once when clicked.
    listenLight.onClick = [this] {
        if (listenLight.refresh())
            site.host.repaint();
    };
    // Added hidden; listenLight.refresh() shows it while a listen plays.
    site.host.addChildComponent(listenLight);

    // May be null if the image data does not parse; paintTitle checks before drawing.
    emblem = juce::Drawable::createFromImageData(resources::emblemSvg, resources::emblemSvgSize);

    // A missing setting reads as 1, so hints start on; dontSendNotification keeps the click
    // handler from running and rewriting the setting.
    const bool tips = vovuza::readSetting(vovuza::currentTips, vovuza::settingKeys::tips, 1) == 1;
    hints.setToggleState(tips, juce::dontSendNotification);
}

CommandBar::~CommandBar() = default;

void CommandBar::layOut(bool expanded)
{
    const auto place = [](juce::Component& c, int x, int y, int w, int h) { c.setBounds(x, y, w, h); };
    if (! expanded)
    {
        place(title, 10, 10, 104, 28);
        place(bypass, 192, 13, 58, 22);
        place(levelMatch, 10, 590, 144, 26);
        place(delta, 160, 590, 90, 26);
        place(presets, 10, 622, 240, 24);
        place(undo, 10, 686, 48, 22);
        place(redo, 62, 686, 48, 22);
        place(slotA, 136, 686, 28, 22);
        place(slotB, 168, 686, 28, 22);
        place(copy, 200, 686, 50, 22);
        place(safety, 10, 714, 92, 22);
        place(language, 182, 714, 36, 22);
        place(hints, 222, 714, 28, 22);
    }
    else
    {
        place(title, 10, 10, 120, 28);
        place(presets, 138, 13, 112, 22);
        place(levelMatch, 256, 13, 92, 22);
        place(delta, 352, 13, 54, 22);
        place(bypass, 412, 13, 62, 22);
        place(language, 480, 13, 34, 22);
        place(undo, 10, 720, 48, 22);
        place(redo, 62, 720, 48, 22);
        place(slotA, 122, 720, 28, 22);
        place(slotB, 154, 720, 28, 22);
        place(copy, 186, 720, 50, 22);
        place(safety, 366, 720, 92, 22);
        place(hints, 522, 720, 28, 22);
    }
    // Must follow the title's placement, so the light always covers the title exactly in either
    // view.
    listenLight.setBounds(title.getBounds());
}

void CommandBar::paintTitle(juce::Graphics& g) const
{
    // The emblem takes the left 26 px and the text starts 32 px in; the width is held at 0 or more
    // for a title narrower than 32 px. The text may shrink to 70 % of its width before it is cut.
    const auto area = title.getBounds();
    if (emblem != nullptr)
        emblem->drawWithin(g, juce::Rectangle<int>(area.getX(), area.getY(), 26, area.getHeight()).toFloat(),
                           juce::RectanglePlacement::centred, 1.0f);

    g.setColour(ui::text);
    g.setFont(juce::Font(ui::bold(15.0f).withKerningFactor(0.18f)));
    // Narrowed rather than cut where the system's bold face runs wider than the cell.
    g.drawFittedText("VOVUZA",
                     juce::Rectangle<int>(area.getX() + 32, area.getY(), std::max(0, area.getWidth() - 32),
                                          area.getHeight()),
                     juce::Justification::centredLeft, 1, 0.7f);
}

void CommandBar::refresh()
{
    // Captions and colours are rewritten on every tick: SAFETY in dim text while on, "SAFETY OFF"
    // in the warning colour while off.
    const bool safe = safety.getToggleState();
    safety.setButtonText(safe ? "SAFETY" : "SAFETY OFF");
    safety.setColour(juce::TextButton::textColourOffId, safe ? ui::textDim : ui::warn);

    const bool onA = processor.currentCompareSlot() == 0;
    slotA.setColour(juce::TextButton::textColourOffId, onA ? ui::text : ui::textDim);
    slotB.setColour(juce::TextButton::textColourOffId, onA ? ui::textDim : ui::text);
    copy.setButtonText(onA ? "A > B" : "B > A");

    undo.setEnabled(processor.undoManager.canUndo());
    redo.setEnabled(processor.undoManager.canRedo());

    language.setButtonText(ui::langEn() ? "EN" : "ES");

    // The caption is compared first so that the button's text is set only when the preset name
    // changes.
    const auto caption = presetCaption();
    if (presets.getButtonText() != caption)
        presets.setButtonText(caption);

    // True when the light came or went; the repaint paints or clears the frame around the content.
    if (listenLight.refresh())
        site.host.repaint();
}

void CommandBar::paintListenFrame(juce::Graphics& g) const
{
    if (listenLight.isVisible())
        ListenLight::paintFrame(g, site.host.getLocalBounds());
}

juce::String CommandBar::presetCaption() const
{
    auto name = actions.presetName();
    if (name.isEmpty())
        name = "Init";
    // The same suffix is added on every call, so refresh's comparison only sees real name changes.
    return name + juce::String::fromUTF8("  \xe2\x96\xbe");
}

bool CommandBar::handleKey(const juce::KeyPress& key)
{
    if (! key.getModifiers().isCommandDown())
        return false;
    // Uppercased so that 'z' and 'Z' match; the Command modifier is Ctrl on Windows and Linux and
    // Cmd on macOS.
    const auto code = juce::CharacterFunctions::toUpperCase((juce::juce_wchar) key.getKeyCode());
    if (code == 'Z')
    {
        if (key.getModifiers().isShiftDown())
            processor.undoManager.redo();
        else
            processor.undoManager.undo();
        return true;
    }
    if (code == 'Y')
    {
        processor.undoManager.redo();
        return true;
    }
    return false;
}
