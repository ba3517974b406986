#pragma once

#include "vaz/Listen.h"

#include <atomic>

// The editor's listen request, read by the audio thread once a block: a band
// held with the listen gesture, or a detector's LISTEN switch. It is an editor
// tool, not a setting: never saved, never in the undo history, A/B or presets,
// and ended when the editor closes.

namespace vovuza {

class Audition
{
public:
    // Any thread. A new target replaces the one before (one listen at a time).
    void listen(vaz::ListenTarget t) noexcept { target.store(static_cast<int>(t), std::memory_order_release); }
    void end() noexcept { listen(vaz::ListenTarget::none); }
    // Ends the listen only if it is still t (a released band does not end a
    // detector listen started since).
    void end(vaz::ListenTarget t) noexcept
    {
        int expected = static_cast<int>(t);
        target.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    }
    vaz::ListenTarget current() const noexcept { return static_cast<vaz::ListenTarget>(target.load(std::memory_order_acquire)); }
    bool active() const noexcept { return current() != vaz::ListenTarget::none; }

private:
    std::atomic<int> target { 0 };
};

} // namespace vovuza
