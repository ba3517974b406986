/*
 * Carries out the preset menu's choices and the About box on the message thread. showPresetMenu
 * builds the menu from a fresh folder listing and routes the result to handlePresetChoice. That
 * method inits, loads a factory or user preset, opens the folder, or starts the save flow. Saving
 * uses the platform chooser when available; otherwise it opens the framework's browser in a modal
 * window, whose result passes through saveConfirmed. Every asynchronous callback holds a weak
 * reference and does nothing once this object is destroyed. The chooser, browser, window and About
 * box are members so they outlive the calls that open them.
 */
#include "PresetActions.h"

#include "Palette.h"
#include "PresetLibrary.h"
#include "PresetMenu.h"
#include "StateIo.h"
#include "Texts.h"
#include "VovuzaAudioProcessor.h"

namespace {

juce::String utf8(const char* s) { return juce::String::fromUTF8(s); }

} // namespace

PresetActions::PresetActions(VovuzaAudioProcessor& p, juce::Component& ownerComponent, juce::LookAndFeel& lnf)
    : processor(p), owner(ownerComponent), lookAndFeel(lnf)
{
}

PresetActions::~PresetActions() = default;

juce::String PresetActions::presetName() const
{
    // An absent property yields an empty string, which the menu treats as no preset loaded.
    return processor.parameters.state.getProperty(vovuza::props::presetName, juce::String()).toString();
}

void PresetActions::showPresetMenu(juce::Component& target)
{
    // The folder is listed once per opening, and files and folder are copied into the callback.
    // Indices the menu assigned thus still match the files it showed, even if the folder changes
    // while it is open.
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    const auto files = vovuza::listPresets(folder);
    auto menu = presetmenu::build(vovuza::factoryPresets(), files, presetName(), ui::langEn());
    menu.setLookAndFeel(&lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target),
                       [safe = juce::WeakReference<PresetActions>(this), files, folder](int result) {
                           // The menu may outlive this object; the weak reference turns a late
                           // result into a no-op.
                           if (safe != nullptr)
                               safe->handlePresetChoice(result, files, folder);
                       });
}

void PresetActions::handlePresetChoice(int result, const juce::Array<juce::File>& files, const juce::File& folder)
{
    // IDs fall in ranges: factory items from firstFactoryItem up to firstPresetItem, then user
    // files from firstPresetItem on, so firstPresetItem + 2 loads files[2].
    if (result == presetmenu::initItem)
    {
        processor.initPreset();
    }
    else if (result >= presetmenu::firstFactoryItem && result < presetmenu::firstPresetItem)
    {
        const auto factory = vovuza::factoryPresets();
        const auto index = static_cast<size_t>(result - presetmenu::firstFactoryItem);
        // The index is checked against a freshly fetched factory list before it is used.
        if (index < factory.size())
            vovuza::loadFactoryPreset(processor.parameters, factory[index]);
    }
    else if (result >= presetmenu::firstPresetItem && result - presetmenu::firstPresetItem < files.size())
    {
        // The condition above bounds the index within files.
        processor.loadPreset(files[result - presetmenu::firstPresetItem]);
    }
    else if (result == presetmenu::saveItem)
    {
        showSaveDialog(folder);
    }
    else if (result == presetmenu::openFolderItem)
    {
        // Created first so that opening the folder works even before any preset was saved; it
        // opens only if it really is a directory.
        folder.createDirectory();
        if (folder.isDirectory())
            folder.startAsProcess();
    }
}

void PresetActions::showSaveDialog(const juce::File& folder)
{
    // Ensures the folder exists so either dialog can start inside it.
    folder.createDirectory();
    const auto title = ui::langEn() ? juce::String("Save preset") : juce::String("Guardar preset");
    const auto proposed = vovuza::proposedPresetFile(presetName(), folder);
    if (! juce::FileChooser::isPlatformDialogAvailable())
    {
        openSaveBrowser(title, proposed);
        return;
    }
    // Held as a member because launchAsync returns at once and the chooser must live until its
    // callback runs.
    presetChooser = std::make_unique<juce::FileChooser>(title, proposed, "*.opreset");
    presetChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting,
                               [safe = juce::WeakReference<PresetActions>(this)](const juce::FileChooser& chooser) {
                                   const auto file = chooser.getResult();
                                   // A cancelled dialog returns an empty File, which saves
                                   // nothing.
                                   if (safe != nullptr && file != juce::File())
                                       safe->processor.savePreset(file);
                               });
}

void PresetActions::openSaveBrowser(const juce::String& title, const juce::File& proposed)
{
    // The old window goes first because it displays the old browser, which the next line replaces.
    saveWindow.reset();
    saveBrowser = std::make_unique<juce::FileBrowserComponent>(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, proposed, &presetFilter,
        nullptr);
    saveWindow = std::make_unique<juce::FileChooserDialogBox>(
        title, juce::String(), *saveBrowser, true, ui::bg, nullptr);
    saveWindow->setLookAndFeel(&lookAndFeel);
    saveWindow->centreAroundComponent(&owner, 600, 500);   // the framework's own default size
    const auto closed = [safe = juce::WeakReference<PresetActions>(this)](int chosen) {
        // A null saveWindow means the window was already torn down, so the callback has nothing to
        // act on.
        if (safe == nullptr || safe->saveWindow == nullptr)
            return;
        // A result of 0 means the window was cancelled, so no file is taken.
        const auto file = chosen != 0 ? safe->saveBrowser->getSelectedFile(0) : juce::File();
        if (file != juce::File())
            safe->saveConfirmed(file);
        // The window is still unwinding its modal state: it goes on the next message.
        juce::MessageManager::callAsync([safe] {
            if (safe != nullptr)
            {
                // The window is reset before the browser it shows.
                safe->saveWindow.reset();
                safe->saveBrowser.reset();
            }
        });
    };
    // The last argument keeps the modal window from deleting itself; the unique_ptr member owns
    // it.
    saveWindow->enterModalState(true, juce::ModalCallbackFunction::create(closed), false);
}

void PresetActions::saveConfirmed(const juce::File& chosen)
{
    // The browser asks before replacing the file it names; a name typed without
    // the extension stands for another file, which is asked about here.
    const auto target = vovuza::presetFileFor(chosen);
    // Saves straight away when the target is the chosen file itself, which the browser already
    // confirmed, or when nothing exists there to replace.
    if (target == chosen || ! target.existsAsFile())
    {
        // The save goes to chosen, as typed, not to target.
        processor.savePreset(chosen);
        return;
    }
    const bool english = ui::langEn();
    const auto options = juce::MessageBoxOptions::makeOptionsOkCancel(
        juce::MessageBoxIconType::WarningIcon, english ? "File already exists" : "El archivo ya existe",
        (english ? "Replace " : utf8("\xc2\xbfReemplazar ")) + target.getFileName() + "?",
        english ? "Overwrite" : "Reemplazar", english ? "Cancel" : "Cancelar", &owner);
    juce::AlertWindow::showAsync(options, [safe = juce::WeakReference<PresetActions>(this), chosen](int answer) {
        // Only the Overwrite button gives a non-zero answer; Cancel and dismissal give 0.
        if (safe != nullptr && answer != 0)
            safe->processor.savePreset(chosen);
    });
}

juce::String PresetActions::aboutMessage(bool english, const juce::File& presetFolder)
{
    // The version string comes from the plugin's build settings.
    auto message = (english ? juce::String("Version ") : utf8("Versi\xc3\xb3n ")) + JucePlugin_VersionString;
    message << "\n\n"
            << (english ? juce::String("Channel strip: filters, console EQ, gate, transients and compressor.")
                        : utf8("Tira de canal: filtros, EQ de consola, puerta, transitorios y compresor."))
            << "\n\n"
            << (english ? "User presets in:" : "Presets de usuario en:") << "\n"
            << presetFolder.getFullPathName();
    return message;
}

void PresetActions::showAbout()
{
    const bool english = ui::langEn();
    const auto message = aboutMessage(english, VovuzaAudioProcessor::userPresetFolder());
    // Any earlier About box is dropped so only one is held at a time.
    aboutWindow.reset();
    aboutWindow = std::make_unique<juce::AlertWindow>("Vovuza", message, juce::MessageBoxIconType::NoIcon, &owner);
    aboutWindow->setLookAndFeel(&lookAndFeel);
    // The single Close button returns 0 and also answers the Escape key.
    aboutWindow->addButton(english ? "Close" : "Cerrar", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    const auto closed = [safe = juce::WeakReference<PresetActions>(this)](int) {
        if (safe != nullptr)
            safe->aboutWindow.reset();
    };
    // The box stays owned by aboutWindow; the callback releases it when closed.
    aboutWindow->enterModalState(true, juce::ModalCallbackFunction::create(closed), false);
}
