#pragma once

#include <string>
#include <sys/types.h>

// What Ctrl+C (SIGINT), SIGTERM and SIGHUP do to a render: every temporary file
// still pending is removed, the worker processes of a batch are stopped and
// waited for, one line says what was kept, and the process ends by the same
// signal, so that the shell sees it interrupted (exit status 130 for Ctrl+C).

namespace render::interrupt {

// Installs the handlers. announce: print the line (worker processes do not;
// their batch speaks for them).
void install(bool announce);

// Temporary files to remove; holdPath returns a slot, or -1 when none is free.
int holdPath(const std::string& path);
void releasePath(int slot);

// Worker processes to stop and wait for.
int holdChild(pid_t pid);
void releaseChild(int slot);

// One output was completed and is kept.
void countFinished();

} // namespace render::interrupt
