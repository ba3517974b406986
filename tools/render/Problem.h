#pragma once

#include <functional>
#include <iostream>
#include <string>

// What went wrong, as the exit code the program ends with and a one-line message.

namespace render {

enum ExitCode : int
{
    exitOk = 0,
    exitUsage = 1,     // bad command line, unknown parameter ID, unparsable value
    exitFiles = 2,     // input, output or preset file problems
    exitPlugin = 3,    // bundle not found, not loadable or not behaving
};

struct Problem
{
    ExitCode code = exitOk;
    std::string message;

    explicit operator bool() const { return code != exitOk; }
};

inline Problem usageProblem(std::string message) { return { exitUsage, std::move(message) }; }
inline Problem fileProblem(std::string message) { return { exitFiles, std::move(message) }; }
inline Problem pluginProblem(std::string message) { return { exitPlugin, std::move(message) }; }

// Tells the problem on standard error; the exit code to end with.
inline int fail(const Problem& problem)
{
    std::cerr << "vovuza-render: " << problem.message << "\n";
    return problem.code;
}

// Warnings go into the report and, through this, out as they arise.
using WarningSink = std::function<void(const std::string& warning)>;

} // namespace render
