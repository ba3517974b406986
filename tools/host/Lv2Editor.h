#pragma once

#include "Lv2Host.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace probe {

// The plug-in's X11 user interface, opened in a host's window as an LV2 host opens
// it: from the plug-in's binary, with direct access to the running instance. The
// host calls idle() regularly; the interface asks for its size through ui:resize,
// learns the host's control port values through port events and writes the
// values it changes to the host.
class Lv2Editor
{
public:
    // Null on failure, with the reason in error. parentWindow is an X window ID.
    static std::unique_ptr<Lv2Editor> open(Lv2Plugin& plugin, unsigned long parentWindow, std::string& error);
    ~Lv2Editor();

    void idle();
    // Tells the interface the host's value of a control port.
    void portEvent(std::uint32_t port, float value);
    // The last value the interface wrote to each control port.
    const std::map<std::uint32_t, float>& written() const { return writes; }
    // The interface's own window (an X window ID, a child of the parent).
    unsigned long window() const { return widget; }
    // The size it last asked for; 0 x 0 before it asked.
    int requestedWidth() const { return width; }
    int requestedHeight() const { return height; }

private:
    Lv2Editor() = default;
    static int onResize(void* handle, int w, int h);
    static void onWrite(void* handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);

    void* library = nullptr;
    const void* descriptor = nullptr;
    void* instance = nullptr;
    unsigned long widget = 0;
    int width = 0, height = 0;
    std::map<std::uint32_t, float> writes;
    struct Features;
    std::unique_ptr<Features> features;

    Lv2Editor(const Lv2Editor&) = delete;
    Lv2Editor& operator=(const Lv2Editor&) = delete;
};

} // namespace probe
