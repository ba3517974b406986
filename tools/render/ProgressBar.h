#pragma once

#include <iostream>
#include <string>

namespace render {

// A one-line bar on the terminal's error stream, redrawn when the percentage changes.
class ProgressBar
{
public:
    ProgressBar(bool enabled, const std::string& label) : on(enabled), name(label) {}
    ~ProgressBar() { finish(); }

    void update(double fraction)
    {
        const int percent = static_cast<int>(fraction * 100.0);
        if (! on || percent == shown)
            return;
        shown = percent;
        constexpr int width = 40;
        const int filled = percent * width / 100;
        std::cerr << "\r" << name << " [" << std::string(static_cast<size_t>(filled), '#')
                  << std::string(static_cast<size_t>(width - filled), '-') << "] " << percent << " %" << std::flush;
    }

    void finish()
    {
        if (on && shown >= 0)
            std::cerr << "\r" << std::string(name.size() + 50, ' ') << "\r" << std::flush;
        shown = -1;
    }

private:
    bool on;
    std::string name;
    int shown = -1;
};

// Long enough to want a progress bar.
constexpr double kProgressSeconds = 3.0;

} // namespace render
