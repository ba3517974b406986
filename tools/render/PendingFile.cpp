#include "PendingFile.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

// Temporary files the signal handler removes. Paths are copied in before a slot is
// marked used, so the handler only ever reads complete strings.
constexpr int kSlots = 8;
constexpr size_t kPathMax = 4096;
std::array<std::array<char, kPathMax>, kSlots> pendingPaths {};
volatile std::sig_atomic_t slotUsed[kSlots] {};

extern "C" void removePendingAndStop(int signalNumber)
{
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i] != 0)
            ::unlink(pendingPaths[static_cast<size_t>(i)].data());
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removePendingAndStop;
    sigemptyset(&action.sa_mask);
    for (const int s : { SIGINT, SIGTERM, SIGHUP })
        sigaction(s, &action, nullptr);
}

int takeSlot(const std::string& path)
{
    if (path.size() >= kPathMax)
        return -1;
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i] == 0)
        {
            std::memcpy(pendingPaths[static_cast<size_t>(i)].data(), path.c_str(), path.size() + 1);
            slotUsed[i] = 1;
            return i;
        }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        slotUsed[slot] = 0;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

PendingFile::~PendingFile() { discard(); }

Problem PendingFile::create(const std::string& destinationPath)
{
    discard();
    struct stat info {};
    if (::stat(destinationPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return fileProblem("cannot write " + destinationPath + ": it is a folder");

    const auto slash = destinationPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : destinationPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destinationPath : destinationPath.substr(slash + 1);
    std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." + name + ".partial-XXXXXX";

    installHandlers();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fileProblem("cannot write " + destinationPath + ": " + std::strerror(errno));
    ::fchmod(fd, 0666 & ~currentUmask());
    ::close(fd);

    temporary = pattern;
    target = destinationPath;
    slot = takeSlot(temporary);
    return {};
}

Problem PendingFile::commit()
{
    if (temporary.empty())
        return fileProblem("cannot write " + target + ": nothing was written");
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        const std::string reason = std::strerror(errno);
        discard();
        return fileProblem("cannot write " + target + ": " + reason);
    }
    releaseSlot(slot);
    slot = -1;
    temporary.clear();
    return {};
}

void PendingFile::discard()
{
    if (! temporary.empty())
        ::unlink(temporary.c_str());
    releaseSlot(slot);
    slot = -1;
    temporary.clear();
}

} // namespace render
