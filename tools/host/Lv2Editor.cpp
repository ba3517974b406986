/*
 * Opens the plug-in's LV2 user interface by loading its shared library again with dlopen and
 * taking the first descriptor that lv2ui_descriptor exports. The host features it offers are the
 * parent window, instance access, the plug-in's URID map, the idle interface and ui:resize. It
 * receives size requests and control writes through two static callbacks, which recover the
 * Lv2Editor from their handle. Features lives on the heap and is owned by the editor, so the
 * pointers handed to instantiate stay valid until the destructor calls cleanup.
 */
#include "Lv2Editor.h"

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

namespace probe {

// Storage for the feature structs and their null-terminated pointer list. The list has six slots:
// five features and the terminating null.
struct Lv2Editor::Features
{
    LV2UI_Resize resize {};
    LV2_Feature parent {}, instanceAccess {}, map {}, idle {}, resizeFeature {};
    const LV2_Feature* list[6] {};
};

// The ui:resize callback, whose handle is the editor stored in f.resize. It records the requested
// size and returns 0 for success.
int Lv2Editor::onResize(void* handle, int w, int h)
{
    auto& self = *static_cast<Lv2Editor*>(handle);
    self.width = w;
    self.height = h;
    return 0;
}

// Only format 0, a plain float control value, is recorded. Any other format or size is ignored,
// and a later write to the same port replaces the earlier one.
void Lv2Editor::onWrite(void* handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
{
    if (format == 0 && size == sizeof(float))
        static_cast<Lv2Editor*>(handle)->writes[port] = *static_cast<const float*>(buffer);
}

std::unique_ptr<Lv2Editor> Lv2Editor::open(Lv2Plugin& plugin, unsigned long parentWindow, std::string& error)
{
    std::unique_ptr<Lv2Editor> self(new Lv2Editor());
    // The plug-in's library is open already; this takes one more reference to it.
    self->library = dlopen(plugin.binary().c_str(), RTLD_NOW | RTLD_LOCAL);
    using DescriptorFn = const LV2UI_Descriptor* (*)(std::uint32_t);
    // If the library does not open, or the symbol is missing, the chain leaves descriptor null and
    // ends in the same error.
    auto getDescriptor = self->library != nullptr ? reinterpret_cast<DescriptorFn>(dlsym(self->library, "lv2ui_descriptor")) : nullptr;
    const auto* descriptor = getDescriptor != nullptr ? getDescriptor(0) : nullptr;
    if (descriptor == nullptr)
    {
        error = "the plug-in's binary has no LV2 user interface";
        return nullptr;
    }
    self->descriptor = descriptor;

    // The features are allocated before instantiate because the interface receives pointers into
    // them.
    auto& f = *(self->features = std::make_unique<Features>());
    f.resize = { self.get(), onResize };
    // The X window ID travels as a pointer-sized value through uintptr_t.
    f.parent = { LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parentWindow)) };
    f.instanceAccess = { LV2_INSTANCE_ACCESS_URI, plugin.handle() };
    f.map = { LV2_URID__map, plugin.uridMapFeature() };
    f.idle = { LV2_UI__idleInterface, nullptr };
    f.resizeFeature = { LV2_UI__resize, &f.resize };
    // A local array is copied into f.list because f.list lives as long as the editor.
    const LV2_Feature* list[] = { &f.parent, &f.instanceAccess, &f.map, &f.idle, &f.resizeFeature, nullptr };
    std::copy(std::begin(list), std::end(list), f.list);

    // The bundle is the directory of the binary, with its trailing slash: "/a/b.lv2/ui.so" gives
    // "/a/b.lv2/".
    const auto bundle = plugin.binary().substr(0, plugin.binary().find_last_of('/') + 1);
    LV2UI_Widget widget = nullptr;
    self->instance = descriptor->instantiate(descriptor, plugin.uri().c_str(), bundle.c_str(), onWrite, self.get(),
                                             &widget, f.list);
    // Returning null destroys self, and its destructor cleans up any instance and closes the
    // library.
    if (self->instance == nullptr || widget == nullptr)
    {
        error = "the plug-in's user interface did not open";
        return nullptr;
    }
    self->widget = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(widget));
    return self;
}

void Lv2Editor::idle()
{
    const auto* d = static_cast<const LV2UI_Descriptor*>(descriptor);
    // The extension is looked up on every call, and nothing happens when the interface has none.
    if (const auto* idle = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface)))
        idle->idle(instance);
}

void Lv2Editor::portEvent(std::uint32_t port, float value)
{
    const auto* d = static_cast<const LV2UI_Descriptor*>(descriptor);
    if (d->port_event != nullptr)
        d->port_event(instance, port, sizeof(float), 0, &value);
}

// The interface is cleaned up before dlclose, because cleanup is code inside that library.
Lv2Editor::~Lv2Editor()
{
    if (instance != nullptr)
        static_cast<const LV2UI_Descriptor*>(descriptor)->cleanup(instance);
    if (library != nullptr)
        dlclose(library);
}

} // namespace probe
