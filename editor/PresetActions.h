#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VovuzaAudioProcessor;

// What the preset menu and the title do: Init, loading a factory preset or one
// of the user's, the save dialog, opening the presets folder, and the About
// box. The save dialog is the desktop's own where the framework can use one
// (zenity or kdialog); otherwise the framework's file browser opens in a window
// centred over the editor. That window and the About box are held here while
// they are open and drawn with the editor's look-and-feel. Both dialogs confirm
// before replacing a file. Message thread only.

class PresetActions
{
public:
    // owner: the component the About box belongs to.
    PresetActions(VovuzaAudioProcessor&, juce::Component& owner, juce::LookAndFeel&);
    ~PresetActions();

    // The preset menu, opened under target (the presets button).
    void showPresetMenu(juce::Component& target);

    // What a choice in the preset menu does (0 when it was dismissed): Init,
    // load a factory preset or the listed file, open the save dialog, or open
    // the folder.
    void handlePresetChoice(int result, const juce::Array<juce::File>& presets, const juce::File& folder);

    // The About box: titled with the product name; its message carries the
    // version, the description and where the user's presets are.
    void showAbout();
    static juce::String aboutMessage(bool english, const juce::File& presetFolder);

    // "presetName" of the state; empty for Init.
    juce::String presetName() const;

    // The framework's browser window while it is open, else null.
    juce::FileChooserDialogBox* saveBrowserWindow() const { return saveWindow.get(); }

private:
    void showSaveDialog(const juce::File& folder);
    void openSaveBrowser(const juce::String& title, const juce::File& proposed);
    void saveConfirmed(const juce::File& chosen);

    VovuzaAudioProcessor& processor;
    juce::Component& owner;
    juce::LookAndFeel& lookAndFeel;
    std::unique_ptr<juce::FileChooser> presetChooser;
    juce::WildcardFileFilter presetFilter { "*.opreset", {}, "Vovuza presets" };
    std::unique_ptr<juce::FileBrowserComponent> saveBrowser;
    std::unique_ptr<juce::FileChooserDialogBox> saveWindow;
    std::unique_ptr<juce::AlertWindow> aboutWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetActions)
    JUCE_DECLARE_NON_COPYABLE(PresetActions)
};
