#include "PresetActions.h"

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
    return processor.parameters.state.getProperty(vovuza::props::presetName, juce::String()).toString();
}

void PresetActions::showPresetMenu(juce::Component& target)
{
    const auto folder = VovuzaAudioProcessor::userPresetFolder();
    const auto files = vovuza::listPresets(folder);
    auto menu = presetmenu::build(vovuza::factoryPresets(), files, ui::langEn());
    menu.setLookAndFeel(&lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target),
                       [safe = juce::WeakReference<PresetActions>(this), files, folder](int result) {
                           if (safe != nullptr)
                               safe->handlePresetChoice(result, files, folder);
                       });
}

void PresetActions::handlePresetChoice(int result, const juce::Array<juce::File>& files, const juce::File& folder)
{
    if (result == presetmenu::initItem)
    {
        processor.initPreset();
    }
    else if (result >= presetmenu::firstFactoryItem && result < presetmenu::firstPresetItem)
    {
        const auto factory = vovuza::factoryPresets();
        const auto index = static_cast<size_t>(result - presetmenu::firstFactoryItem);
        if (index < factory.size())
            vovuza::loadFactoryPreset(processor.parameters, factory[index]);
    }
    else if (result >= presetmenu::firstPresetItem && result - presetmenu::firstPresetItem < files.size())
    {
        processor.loadPreset(files[result - presetmenu::firstPresetItem]);
    }
    else if (result == presetmenu::saveItem)
    {
        folder.createDirectory();
        const auto name = presetName();
        const bool english = ui::langEn();
        presetChooser = std::make_unique<juce::FileChooser>(english ? "Save preset" : "Guardar preset",
                                                            vovuza::proposedPresetFile(name, folder), "*.opreset");
        presetChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting,
                                   [safe = juce::WeakReference<PresetActions>(this)](const juce::FileChooser& chooser) {
                                       const auto file = chooser.getResult();
                                       if (safe != nullptr && file != juce::File())
                                           safe->processor.savePreset(file);
                                   });
    }
    else if (result == presetmenu::openFolderItem)
    {
        folder.createDirectory();
        if (folder.isDirectory())
            folder.startAsProcess();
    }
}

juce::String PresetActions::aboutMessage(bool english, const juce::File& presetFolder)
{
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
    aboutWindow.reset();
    aboutWindow = std::make_unique<juce::AlertWindow>("Vovuza", message, juce::MessageBoxIconType::NoIcon, &owner);
    aboutWindow->setLookAndFeel(&lookAndFeel);
    aboutWindow->addButton(english ? "Close" : "Cerrar", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    const auto closed = [safe = juce::WeakReference<PresetActions>(this)](int) {
        if (safe != nullptr)
            safe->aboutWindow.reset();
    };
    aboutWindow->enterModalState(true, juce::ModalCallbackFunction::create(closed), false);
}
