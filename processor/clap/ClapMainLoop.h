#pragma once

// The framework's message loop (its timers, repaints, the X11 connection) run
// by the host's main thread while an editor is open, the way the framework's
// LV2 and VST3 clients let their hosts run it on Linux. While no editor is open
// the framework runs its messages on a thread of its own.
//
// The host drives the loop through two of its extensions: posix-fd-support
// tells the plug-in when one of the framework's file descriptors (its message
// queue, the X11 connection) is ready, and timer-support calls the plug-in
// regularly, which then dispatches whatever is pending. Every open editor
// registers a timer with its host; the descriptors are registered with one host
// at a time (the first editor's, then the next one's when it closes), so that
// the framework hears of each event once.

#include "ClapAbi.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vovuza::clap {

// What an editor's host offers for driving the loop.
struct HostLoop
{
    const clap_host* host = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;
    const clap_host_timer_support* timers = nullptr;

    bool usable() const { return host != nullptr && (fds != nullptr || timers != nullptr); }
};

// The framework's own message thread, shared by every instance and running
// while one lives and no editor has the host run the messages.
class FrameworkMessages
{
public:
    FrameworkMessages();
    ~FrameworkMessages();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

class ClapMainLoop
{
public:
    ClapMainLoop();
    ~ClapMainLoop();

    // [the host's main thread]
    void attach(const HostLoop& loop);
    void detach(const HostLoop& loop);
    // A registered descriptor is ready.
    void onFd(int fd);
    // Dispatches every pending message.
    void dispatch();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace vovuza::clap
