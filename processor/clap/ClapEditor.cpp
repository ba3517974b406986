/*
 * Shows the processor's editor inside an X11 window that a CLAP host provides. `create` builds a
 * `ClapEditor`. That editor attaches its host's loop to the shared main loop and registers a
 * timer, then builds a `Content` component that owns the editor and applies the host's scale to
 * it. Each gui call from the host goes through `ClapEditor` to `Content`, which converts between
 * its own physical pixels and the editor's logical units. Two flags on `Content` stop
 * editor-driven and host-driven size changes from triggering each other. When the editor resizes
 * itself, the window follows and the host is asked to resize.
 */
#include "ClapEditor.h"

#include <cmath>

namespace vovuza::clap {
namespace {

// Period of the host timer that pumps pending framework messages, about 60 dispatches a second.
constexpr uint32_t kTimerMs = 16;

// Rounds to the nearest whole pixel and never returns less than 1, so 799.6 gives 800 and 0.3 or
// any negative value gives 1.
uint32_t pixels(float x) { return static_cast<uint32_t>(std::max(1, juce::roundToInt(x))); }

} // namespace

// The component the host's window holds: the editor, scaled by the host's
// factor, and nothing else.
class ClapEditor::Content final : public juce::Component
{
public:
    // `createEditorIfNeeded` may return null; `create` then drops this object through `hasEditor`,
    // and every member below except `hasEditor` dereferences the editor.
    Content(juce::AudioProcessor& processor, const clap_host* h, const clap_host_gui* g)
        : host(h), hostGui(g), editor(processor.createEditorIfNeeded())
    {
        setOpaque(true);
        setBroughtToFrontOnMouseClick(true);
        if (editor == nullptr)
            return;
        addAndMakeVisible(*editor);
        editor->setTopLeftPosition(0, 0);
        // The component is not on the desktop yet, so this only sets its size and sends no
        // `request_resize`.
        fitToEditor();
    }

    ~Content() override
    {
        if (editor != nullptr)
        {
            // Menus are closed and the processor is told first, because the `unique_ptr` destroys
            // the editor only after this body has run.
            juce::PopupMenu::dismissAllActiveMenus();
            editor->processor.editorBeingDeleted(editor.get());
        }
    }

    bool hasEditor() const { return editor != nullptr; }
    juce::AudioProcessorEditor& getEditor() { return *editor; }

    void setScale(float scale)
    {
        // The window's area in the editor's units is taken under the old scale and reused, so the
        // editor keeps its logical size and the window follows: 800x600 at 1.0 becomes 1600x1200
        // at 2.0.
        const auto editorBounds = editor->getLocalArea(this, getLocalBounds());
        {
            // Stops `childBoundsChanged` from fitting the window halfway through; the one
            // `fitToEditor` below does it after both steps.
            const juce::ScopedValueSetter<bool> guard(resizingChild, true);
            editor->setScaleFactor(scale);
            editor->setBounds(editorBounds.withZeroOrigin());
        }
        fitToEditor();
    }

    // The size the host's window may take near (width, height): the editor's
    // limits and aspect ratio applied as the VST3's size check applies them.
    juce::Rectangle<float> constrain(float width, float height) const
    {
        // The host's size is turned into the editor's logical units, in which the constrainer's
        // limits are given; a non-resizable editor keeps its current size.
        auto wanted = editor->getLocalArea(this, juce::Rectangle<float>(width, height));
        auto* constrainer = editor->getConstrainer();
        if (! editor->isResizable() || constrainer == nullptr)
            return containing();
        const auto minW = static_cast<float>(constrainer->getMinimumWidth());
        const auto maxW = static_cast<float>(constrainer->getMaximumWidth());
        const auto minH = static_cast<float>(constrainer->getMinimumHeight());
        const auto maxH = static_cast<float>(constrainer->getMaximumHeight());
        float w = juce::jlimit(minW, maxW, wanted.getWidth());
        float h = juce::jlimit(minH, maxH, wanted.getHeight());
        const auto aspect = static_cast<float>(constrainer->getFixedAspectRatio());
        // With a fixed aspect ratio, an area that is too wide is trimmed in width and one that is
        // too tall is trimmed in height; if that breaks a limit, the other side is recomputed.
        // With aspect 2 and a wanted size of 1000x300, the width becomes 600, giving 600x300.
        if (aspect > 0.0f)
        {
            if (w / h > aspect)
            {
                w = h * aspect;
                if (w > maxW || w < minW)
                {
                    w = juce::jlimit(minW, maxW, w);
                    h = w / aspect;
                }
            }
            else
            {
                h = w / aspect;
                if (h > maxH || h < minH)
                {
                    h = juce::jlimit(minH, maxH, h);
                    w = h * aspect;
                }
            }
        }
        // Back in this component's physical pixels, which is what the host deals in.
        return getLocalArea(editor.get(), juce::Rectangle<float>(w, h));
    }

    juce::Rectangle<float> containing() const
    {
        // The editor's whole area as this component sees it, i.e. its scaled size.
        return getLocalArea(editor.get(), editor->getLocalBounds().toFloat());
    }

    // The black shows wherever the window is larger than the scaled editor, such as the fraction
    // of a pixel lost to rounding.
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    void resized() override
    {
        // `resizingParent` is set while `fitToEditor` itself sets the size, so the editor is not
        // resized back to the window it has just produced.
        if (editor == nullptr || resizingParent)
            return;
        const juce::ScopedValueSetter<bool> guard(resizingChild, true);
        editor->setBounds(editor->getLocalArea(this, getLocalBounds()).withZeroOrigin());
    }

    // The editor changed its own size (the expand control, a scale of its own):
    // the host's window is asked to follow.
    void childBoundsChanged(juce::Component*) override
    {
        // Changes made by `setScale` and `resized` are skipped; they already keep the window and
        // editor in step.
        if (resizingChild)
            return;
        fitToEditor();
    }

private:
    void fitToEditor()
    {
        // Rounding up keeps the whole editor visible: 801 logical pixels at 1.25 are 1001.25, so
        // the window becomes 1002.
        const auto bounds = containing().getSmallestIntegerContainer();
        // Skips an unchanged size so the host is not asked to resize for nothing.
        if (bounds.getWidth() == getWidth() && bounds.getHeight() == getHeight())
            return;
        {
            const juce::ScopedValueSetter<bool> guard(resizingParent, true);
            setSize(bounds.getWidth(), bounds.getHeight());
        }
        // The request goes out only once the window is embedded through `setParent`; before that
        // the host reads the size through `size`.
        if (hostGui != nullptr && hostGui->request_resize != nullptr && isOnDesktop())
            hostGui->request_resize(host, static_cast<uint32_t>(getWidth()), static_cast<uint32_t>(getHeight()));
    }

    const clap_host* host;
    const clap_host_gui* hostGui;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingChild = false, resizingParent = false;
};

std::unique_ptr<ClapEditor> ClapEditor::create(juce::AudioProcessor& processor, const HostLoop& loop,
                                               const clap_host_gui* hostGui)
{
    // A null result also covers the host offering neither fds nor timers, since nothing would run
    // the message loop.
    if (! loop.usable() || ! processor.hasEditor())
        return nullptr;
    // Plain `new` because the constructor is private. If the editor cannot be made, the returned
    // null destroys this object, which undoes its attach and its timer.
    std::unique_ptr<ClapEditor> editor(new ClapEditor(loop));
    editor->content = std::make_unique<Content>(processor, loop.host, hostGui);
    if (! editor->content->hasEditor())
        return nullptr;
    return editor;
}

ClapEditor::ClapEditor(const HostLoop& l) : loop(l)
{
    // Attaching may register the framework's descriptors with this host if it is the first one
    // with posix-fd-support.
    mainLoop->attach(loop);
    // A failed registration leaves `timer` invalid, so `onTimer` ignores every id and the
    // destructor skips `unregister_timer`.
    if (loop.timers != nullptr && ! loop.timers->register_timer(loop.host, kTimerMs, &timer))
        timer = kClapInvalidId;
}

ClapEditor::~ClapEditor()
{
    // Content and editor go first, while the timer and the loop attachment still exist; detaching
    // last may move the descriptors to another editor's host.
    content.reset();
    if (timer != kClapInvalidId)
        loop.timers->unregister_timer(loop.host, timer);
    mainLoop->detach(loop);
}

bool ClapEditor::setScale(double scale)
{
    // The negated test rejects zero, negatives and NaN alike.
    if (! (scale > 0.0))
        return false;
    content->setScale(static_cast<float>(scale));
    return true;
}

void ClapEditor::size(uint32_t& width, uint32_t& height) const
{
    width = static_cast<uint32_t>(content->getWidth());
    height = static_cast<uint32_t>(content->getHeight());
}

bool ClapEditor::canResize() const { return content->getEditor().isResizable(); }

// The ratio passed is the editor's current logical width and height, floored at 1 so neither part
// is 0; the call always succeeds.
bool ClapEditor::resizeHints(clap_gui_resize_hints& hints) const
{
    auto& editor = content->getEditor();
    hints = {};
    hints.can_resize_horizontally = hints.can_resize_vertically = editor.isResizable();
    const auto* constrainer = editor.getConstrainer();
    hints.preserve_aspect_ratio = constrainer != nullptr && constrainer->getFixedAspectRatio() > 0.0;
    if (hints.preserve_aspect_ratio)
    {
        hints.aspect_ratio_width = static_cast<uint32_t>(std::max(1, editor.getWidth()));
        hints.aspect_ratio_height = static_cast<uint32_t>(std::max(1, editor.getHeight()));
    }
    return true;
}

void ClapEditor::adjustSize(uint32_t& width, uint32_t& height) const
{
    // The host's proposal is replaced by the nearest size `constrain` accepts, rounded to whole
    // pixels of at least 1.
    const auto fitted = content->constrain(static_cast<float>(width), static_cast<float>(height));
    width = pixels(fitted.getWidth());
    height = pixels(fitted.getHeight());
}

bool ClapEditor::setSize(uint32_t width, uint32_t height)
{
    // `resized` then fits the editor to the new area; the call always reports success.
    content->setSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

bool ClapEditor::setParent(unsigned long x11Window)
{
    // A window id of 0 is refused.
    if (x11Window == 0)
        return false;
    // The window is hidden and taken off the desktop first, so a repeated call moves it to the new
    // parent instead of adding it twice.
    content->setVisible(false);
    content->removeFromDesktop();
    content->addToDesktop(0, reinterpret_cast<void*>(x11Window));
    content->setVisible(true);
    // Reports whether embedding in the host's window actually worked.
    return content->isOnDesktop();
}

bool ClapEditor::show()
{
    content->setVisible(true);
    return true;
}

bool ClapEditor::hide()
{
    content->setVisible(false);
    return true;
}

void ClapEditor::onTimer(clap_id id)
{
    // The host may run other timers through the same callback; only this editor's own id
    // dispatches.
    if (id == timer)
        mainLoop->dispatch();
}

// The main loop ignores descriptors it did not register.
void ClapEditor::onFd(int fd) { mainLoop->onFd(fd); }

} // namespace vovuza::clap
