// The LV2 plug-in's user interface (lv2ui_descriptor): the plug-in's editor in
// the host's window, for hosts that give it the running instance. It tells the
// host about every change the editor makes (a knob, a preset, A/B, undo), as
// LV2 interfaces do, by writing the parameter's control port through the host,
// so that the host's own controls, automation and saved values follow it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "Lv2Features.h"
#include "Lv2Instance.h"

#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace vovuza::lv2 {
namespace {

float scaleFactorOption(const LV2_Feature* const* features)
{
    const auto* value = optionValue(features, LV2_UI__scaleFactor, LV2_ATOM__Float, sizeof(float));
    return value != nullptr ? *static_cast<const float*>(value) : 1.0f;
}

class Lv2Ui final : private juce::Component, private juce::AudioProcessorParameter::Listener
{
public:
    Lv2Ui(Lv2Instance& instanceIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, void* parent,
          const LV2UI_Resize* resizeIn, float scale)
        : instance(instanceIn), write(writeIn), controller(controllerIn), resizeFeature(resizeIn),
          editor(instance.processor().createEditorIfNeeded())
    {
        hostValues.fill(std::numeric_limits<float>::quiet_NaN());
        for (std::size_t row = 0; row < vaz::param::kCount; ++row)
            if (portOfRow(row) < kPortCount)
                instance.parameter(row).addListener(this);
        if (editor == nullptr)
            return;
        setOpaque(true);
        addAndMakeVisible(*editor);
        editor->setScaleFactor(scale);
        setSize(editor->getWidth(), editor->getHeight());
        addToDesktop(0, parent);
        setVisible(true);
        requestSize();
    }

    ~Lv2Ui() override
    {
        for (std::size_t row = 0; row < vaz::param::kCount; ++row)
            if (portOfRow(row) < kPortCount)
                instance.parameter(row).removeListener(this);
        if (editor != nullptr)
        {
            removeChildComponent(editor);
            instance.processor().editorBeingDeleted(editor);
            delete editor;
        }
    }

    void* window() { return editor != nullptr ? getWindowHandle() : nullptr; }

    // The host's value of a port: when it moves one, and when the interface opens.
    void portEvent(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        const auto row = rowOfPort(port);
        if (row < vaz::param::kCount && format == 0 && size == sizeof(float) && buffer != nullptr)
            hostValues[row] = *static_cast<const float*>(buffer);
    }

    void idle()
    {
        events->processPendingEvents();
        // Parameters the editor moved: the host learns their values, unless it
        // holds them already (the change came from its own port).
        auto moved = changedRows.exchange(0, std::memory_order_acquire);
        for (std::size_t row = 0; moved != 0; ++row, moved >>= 1)
        {
            if ((moved & 1) == 0)
                continue;
            const auto& p = instance.parameter(row);
            float value = p.convertFrom0to1(p.getValue());
            // A port whose value the host never told stays as the host has it.
            if (std::isnan(hostValues[row]) || juce::exactlyEqual(value, hostValues[row]))
                continue;
            hostValues[row] = value;
            write(controller, portOfRow(row), sizeof(float), 0, &value);
        }
    }

private:
    static_assert(vaz::param::kCount <= 64, "one bit per row");

    // The editor's changes, presets and restored states; not the host's own
    // values on their way in.
    void parameterValueChanged(int index, float) override
    {
        if (! Lv2Instance::handingOverOnThisThread())
            changedRows.fetch_or(std::uint64_t { 1 } << index, std::memory_order_release);
    }
    void parameterGestureChanged(int, bool) override {}

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    void childBoundsChanged(juce::Component*) override { requestSize(); }

    void requestSize()
    {
        const auto bounds = getLocalArea(editor, editor->getLocalBounds());
        setSize(bounds.getWidth(), bounds.getHeight());
        if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize(resizeFeature->handle, bounds.getWidth(), bounds.getHeight());
    }

    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> events;
    Lv2Instance& instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* resizeFeature;
    juce::AudioProcessorEditor* editor;
    std::array<float, vaz::param::kCount> hostValues {};
    std::atomic<std::uint64_t> changedRows { 0 };
};

} // namespace
} // namespace vovuza::lv2

using vovuza::lv2::Lv2Ui;

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
    static const std::string uri(vovuza::lv2::kUiUri);
    static const LV2UI_Descriptor descriptor {
        uri.c_str(),
        [](const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
           LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
            using vovuza::lv2::featureData;
            auto* instance = static_cast<vovuza::lv2::Lv2Instance*>(
                const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI)));
            auto* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
            if (instance == nullptr || parent == nullptr || widget == nullptr)
                return nullptr;
            juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> events;
            auto ui = std::make_unique<Lv2Ui>(*instance, write, controller, parent,
                                              static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize)),
                                              vovuza::lv2::scaleFactorOption(features));
            *widget = ui->window();
            return *widget != nullptr ? ui.release() : nullptr;
        },
        [](LV2UI_Handle ui) {
            juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> events;
            delete static_cast<Lv2Ui*>(ui);
        },
        [](LV2UI_Handle ui, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
            static_cast<Lv2Ui*>(ui)->portEvent(port, size, format, buffer);
        },
        [](const char* extension) -> const void* {
            static const LV2UI_Idle_Interface idle { [](LV2UI_Handle ui) {
                static_cast<Lv2Ui*>(ui)->idle();
                return 0;
            } };
            return std::strcmp(extension, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
        }
    };
    return index == 0 ? &descriptor : nullptr;
}
