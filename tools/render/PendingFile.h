#pragma once

#include "Problem.h"

#include <string>

// A file that appears under its name only when it is complete. It is written under a
// temporary name in the destination's own folder and renamed over the destination on
// commit, so an existing file is replaced whole or not at all. The temporary file is
// removed on every other way out: destruction without commit, or the process being
// stopped by SIGINT, SIGTERM or SIGHUP (Interrupt.h).
//
// The temporary name, ".NAME.partial-PID@HOST-XXXXXX", says which process wrote
// it. A process killed outright (SIGKILL, a power cut) cannot clean up, so each
// new pending file first removes the temporary files in its folder whose writer,
// on this machine, no longer runs.

namespace render {

class PendingFile
{
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the empty temporary file beside the destination. An existing
    // destination this process may not write is refused, as cp refuses it; one it
    // may is replaced by a file with its permissions (owner and group too, where
    // allowed).
    Problem create(const std::string& destinationPath);

    const std::string& path() const { return temporary; }
    const std::string& destination() const { return target; }

    Problem commit();
    void discard();

private:
    std::string target, temporary;
    int slot = -1;
};

// Removes the temporary files in folder left by processes of this machine that
// no longer run.
void removeStalePendingFiles(const std::string& folder);

// The folder a file at path is written into ("." for a bare name).
std::string folderOf(const std::string& path);

} // namespace render
