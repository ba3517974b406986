// The framework's Linux message loop, as its own plug-in clients reach it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapMainLoop.h"

#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <algorithm>

namespace vovuza::clap {

// Listens for changes in the framework's set of descriptors and mirrors them to one host's
// posix-fd-support.
struct ClapMainLoop::Impl final : private juce::LinuxEventLoopInternal::Listener
{
    Impl() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this); }

    ~Impl() override
    {
        // Descriptors are returned to the host before the listener goes, so no late callback can
        // register them again.
        unregisterAll();
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
    }

    void attach(const HostLoop& loop)
    {
        // Loops are kept in order of attachment; `refresh` always chooses the first one with fds,
        // so a later editor does not take the descriptors over.
        loops.push_back(loop);
        refresh();
    }

    void detach(const HostLoop& loop)
    {
        // Matched by host pointer; only the first match is removed.
        const auto it = std::find_if(loops.begin(), loops.end(), [&](const HostLoop& l) { return l.host == loop.host; });
        if (it != loops.end())
            loops.erase(it);
        refresh();
    }

    void onFd(int fd)
    {
        // Descriptors that are not registered are ignored, such as ones dropped by an earlier
        // `refresh`.
        if (std::find(registered.begin(), registered.end(), fd) != registered.end())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
    }

    // The framework added or removed a descriptor: the host gets the new set.
    void fdCallbacksChanged() override { refresh(); }

    void unregisterAll()
    {
        // Unregisters from the host that holds the descriptors, which may differ from the loop
        // that caused this call.
        if (attached.host != nullptr && attached.fds != nullptr)
            for (const int fd : registered)
                attached.fds->unregister_fd(attached.host, fd);
        registered.clear();
        attached = {};
    }

    void refresh()
    {
        unregisterAll();
        // Loops that offer only timer-support never receive descriptors.
        const auto withFds = std::find_if(loops.begin(), loops.end(), [](const HostLoop& l) { return l.fds != nullptr; });
        if (withFds == loops.end())
            return;
        attached = *withFds;
        // A descriptor the host refuses is not recorded, so `onFd` ignores it.
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (attached.fds->register_fd(attached.host, fd, kClapPosixFdRead | kClapPosixFdError))
                registered.push_back(fd);
    }

    // Stops the framework's own message thread and makes this one the message
    // thread while it lives; the last one gone starts the framework's again.
    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> hostDriven;
    std::vector<HostLoop> loops;
    HostLoop attached;
    std::vector<int> registered;
};

struct FrameworkMessages::Impl
{
    // Holding this pointer keeps the framework's shared message thread alive.
    juce::SharedResourcePointer<juce::detail::MessageThread> thread;
};

FrameworkMessages::FrameworkMessages() : impl(std::make_unique<Impl>()) {}
FrameworkMessages::~FrameworkMessages() = default;

ClapMainLoop::ClapMainLoop() : impl(std::make_unique<Impl>()) {}
ClapMainLoop::~ClapMainLoop() = default;

void ClapMainLoop::attach(const HostLoop& loop) { impl->attach(loop); }
void ClapMainLoop::detach(const HostLoop& loop) { impl->detach(loop); }
void ClapMainLoop::onFd(int fd) { impl->onFd(fd); }
// Runs whatever the framework has pending, on the calling thread.
void ClapMainLoop::dispatch() { impl->hostDriven->processPendingEvents(); }

} // namespace vovuza::clap
