/*
 * Decides whether writing an output path would overwrite the file an input path reads. It compares
 * resolved paths first, then device and inode pairs, which also catches hard links and standard
 * input.
 */
#include "SameFile.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

FileIdentity identityOf(const struct stat& info)
{
    return { static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino) };
}

std::string realPath(const std::string& path)
{
    // realpath with a null buffer allocates the result, freed here; on failure, for example a
    // missing file, the result is empty.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

} // namespace

std::optional<FileIdentity> inputIdentity(const std::string& path)
{
    struct stat info {};
    const int status = path == "-" ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
    if (status != 0)
        return std::nullopt;
    return identityOf(info);
}

std::string resolvedOutputPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // "a.wav" splits into "." and "a.wav", "/a.wav" into "/" and "a.wav"; "dir/" has an empty name
    // and is resolved whole.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto resolvedFolder = realPath(folder);
    if (resolvedFolder.empty())
        return {};
    if (name.empty() || name == "." || name == "..")
        return realPath(path);
    return resolvedFolder + (resolvedFolder == "/" ? "" : "/") + name;
}

bool replacesInput(const std::string& output, const std::string& input)
{
    if (output == "-" || output.empty())
        return false;
    const auto resolved = resolvedOutputPath(output);
    if (resolved.empty())
        return false;   // no such folder: nothing there can be replaced
    // The input is matched both with its own name kept and with its links followed.
    if (input != "-" && (resolved == resolvedOutputPath(input) || resolved == realPath(input)))
        return true;
    const auto source = inputIdentity(input);
    struct stat info {};
    // lstat so an output that is a symbolic link is compared as the link itself, not its target.
    if (! source || ::lstat(resolved.c_str(), &info) != 0)
        return false;
    return identityOf(info) == *source;
}

} // namespace render
