/*
 * Writes a file under a temporary name and then renames it into place. create makes an empty
 * temporary beside the destination and registers it with the interrupt handler. commit renames it
 * over the destination, and discard unlinks it. The temporary's name holds this process's PID and
 * host, which removeStalePendingFiles reads back to delete leftovers whose writer no longer runs
 * on this machine.
 */
#include "PendingFile.h"

#include "Interrupt.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

constexpr const char* kMarker = ".partial-";
constexpr size_t kRandomLength = 6;   // mkstemp's XXXXXX

mode_t currentUmask()
{
    // The umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string hostName()
{
    char name[256] {};
    // One byte is kept back so the name stays null-terminated even when it is cut short. A failed
    // or empty result falls back to localhost.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host = name;
    // Slashes and at signs are replaced so the host can neither split the path nor the PID@HOST
    // part that writerOf parses.
    for (auto& c : host)
        if (c == '/' || c == '@')
            c = '_';
    return host;
}

// The writer of a temporary file named ".NAME.partial-PID@HOST-XXXXXX"; 0 when
// the name is not one.
pid_t writerOf(const std::string& name, const std::string& host)
{
    // ".out.wav.partial-1234@box-a1B2c3" on host "box" gives 1234. The name must start with a dot,
    // as create's names do.
    if (name.empty() || name[0] != '.')
        return 0;
    const auto marker = name.rfind(kMarker);
    if (marker == std::string::npos)
        return 0;
    const auto rest = name.substr(marker + std::strlen(kMarker));
    const auto at = rest.find('@');
    // The PID must be one to nine digits, which also keeps the sum below within range.
    if (at == std::string::npos || at == 0 || at > 9)
        return 0;
    const std::string suffix = "@" + host + "-";
    // The host must be this machine's exactly and be followed by exactly six random characters, so
    // files written from other hosts sharing the folder are left alone.
    if (rest.compare(at, suffix.size(), suffix) != 0 || rest.size() != at + suffix.size() + kRandomLength)
        return 0;
    pid_t pid = 0;
    for (size_t i = 0; i < at; ++i)
    {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

// Signal 0 only checks that the process exists. EPERM, a process of another user, also counts as
// running, so only ESRCH marks the writer gone.
bool isRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

} // namespace

void removeStalePendingFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const auto host = hostName();
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        const pid_t writer = writerOf(name, host);
        // Zero means the name is not a pending file.
        if (writer <= 0 || isRunning(writer))
            continue;
        struct stat info {};
        // Only regular files are unlinked. lstat keeps a symlink or folder with a matching name
        // from being touched.
        if (::lstat((prefix + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink((prefix + name).c_str());
    }
    ::closedir(dir);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // "a.wav" gives ".", "/a.wav" gives "/", and "out/a.wav" gives "out".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

PendingFile::~PendingFile() { discard(); }

Problem PendingFile::create(const std::string& destinationPath)
{
    // An earlier temporary of this object is removed first, so each object holds at most one.
    discard();
    struct stat info {};
    const bool replaces = ::stat(destinationPath.c_str(), &info) == 0;
    if (replaces && S_ISDIR(info.st_mode))
        return fileProblem("cannot write " + destinationPath + ": it is a folder");
    // A file its owner protected from writing is not replaced behind their back,
    // as cp would not replace it.
    if (replaces && ::access(destinationPath.c_str(), W_OK) != 0)
        return fileProblem("cannot write " + destinationPath + ": " + std::strerror(errno)
                           + " (the file is write-protected; nothing was changed)");

    const auto slash = destinationPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? destinationPath : destinationPath.substr(slash + 1);
    // Stale leftovers are cleared before this process adds its own.
    removeStalePendingFiles(folderOf(destinationPath));

    // The temporary sits in the destination's own folder, so commit's rename never crosses file
    // systems.
    std::string pattern = (slash == std::string::npos ? std::string() : destinationPath.substr(0, slash + 1)) + "."
                          + name + kMarker + std::to_string(::getpid()) + "@" + hostName() + "-XXXXXX";
    // mkstemp replaces the XXXXXX in place and creates the file exclusively, readable and writable
    // by the owner only. fchmod below widens that.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fileProblem("cannot write " + destinationPath + ": " + std::strerror(errno));
    // A replaced file keeps its permissions, and its owner and group where this
    // process may give them; a new one gets the usual ones.
    if (replaces && S_ISREG(info.st_mode))
    {
        // When the owner cannot be given, only the group is tried, with -1 leaving the owner as it
        // is. Failures are ignored.
        if (::fchown(fd, info.st_uid, info.st_gid) != 0)
            (void) ::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        ::fchmod(fd, info.st_mode & 0777);
    }
    else
        ::fchmod(fd, 0666 & ~currentUmask());
    ::close(fd);

    temporary = pattern;
    target = destinationPath;
    // holdPath registers the temporary so an interrupt removes it, and slot is what releasePath
    // needs later.
    slot = interrupt::holdPath(temporary);
    return {};
}

Problem PendingFile::commit()
{
    // A commit without a successful create, or after a commit or discard, finds no temporary.
    if (temporary.empty())
        return fileProblem("cannot write " + target + ": nothing was written");
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        const std::string reason = std::strerror(errno);
        // A failed rename removes the temporary and leaves any existing destination as it was.
        discard();
        return fileProblem("cannot write " + target + ": " + reason);
    }
    // The temporary is released only after the rename, so an interrupt before that still removes
    // it.
    interrupt::releasePath(slot);
    interrupt::countFinished();
    slot = -1;
    temporary.clear();
    return {};
}

void PendingFile::discard()
{
    if (! temporary.empty())
        ::unlink(temporary.c_str());
    // releasePath is called with -1 when nothing is held, as after a commit or on destruction.
    interrupt::releasePath(slot);
    slot = -1;
    temporary.clear();
}

} // namespace render
