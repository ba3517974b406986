#pragma once

// The plug-in's editor in a CLAP host's window (the gui extension, X11,
// embedded): the framework's editor inside a plain component that the host's
// window takes as its child, sized in physical pixels. The host's scale
// (set_scale) scales the editor as the VST3's content scale does; resizing
// keeps the editor's aspect ratio and limits as in the VST3 (adjust_size gives
// the size the VST3's size check gives); when the editor changes its own size
// (the expand control), the host is asked to follow.

#include "ClapAbi.h"
#include "ClapMainLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vovuza::clap {

class ClapEditor
{
public:
    // Null when the host cannot run the message loop (neither posix-fd-support
    // nor timer-support) or the processor has no editor. [main thread]
    static std::unique_ptr<ClapEditor> create(juce::AudioProcessor& processor, const HostLoop& loop,
                                              const clap_host_gui* hostGui);
    ~ClapEditor();

    bool setScale(double scale);
    void size(uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool resizeHints(clap_gui_resize_hints& hints) const;
    void adjustSize(uint32_t& width, uint32_t& height) const;
    bool setSize(uint32_t width, uint32_t height);
    bool setParent(unsigned long x11Window);
    bool show();
    bool hide();

    void onTimer(clap_id timer);
    void onFd(int fd);

private:
    explicit ClapEditor(const HostLoop& loop);
    class Content;

    HostLoop loop;
    clap_id timer = kClapInvalidId;
    juce::SharedResourcePointer<ClapMainLoop> mainLoop;
    std::unique_ptr<Content> content;
};

} // namespace vovuza::clap
