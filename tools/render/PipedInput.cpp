/*
 * Turns a stream that cannot seek into a descriptor the audio library can read. It looks at the
 * first twelve bytes. For a RIFF, RF64 or FORM header it returns the read end of a pipe that a
 * detached thread fills. Otherwise it copies the whole stream into an unlinked temporary file and
 * rewinds it. On every failure the source is closed (unless it is standard input) and a file
 * Problem is returned.
 */
#include "PipedInput.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace render {
namespace {

constexpr size_t kSniffBytes = 12;   // "RIFF" size "WAVE", "FORM" size "AIFF"

bool writeAll(int fd, const char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t n = ::write(fd, bytes, count);
        // Interrupted writes are retried. A write of zero bytes counts as failure, so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t readSome(int fd, char* into, size_t count)
{
    for (;;)
    {
        const ssize_t n = ::read(fd, into, count);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

void closeSource(int source)
{
    // Standard input is never closed, only streams opened from a path.
    if (source != STDIN_FILENO)
        ::close(source);
}

// Copies source into fd after the bytes already taken from it, until either
// side ends; closes fd (and source, unless it is standard input).
void relay(std::vector<char> head, int source, int fd)
{
    // A reader that stops early must end the relay, not the program: the write
    // then fails with EPIPE instead of raising SIGPIPE.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Signal masks belong to a thread, so only this relay's writes get EPIPE instead of SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::vector<char> buffer(1 << 16);
    // The bytes already looked at go first, so the reader sees the stream from its first byte.
    bool open = writeAll(fd, head.data(), head.size());
    while (open)
    {
        const ssize_t n = readSome(source, buffer.data(), buffer.size());
        // The relay ends at end of input, on a read error, or when a write fails, as when the
        // reader has closed its end.
        open = n > 0 && writeAll(fd, buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    closeSource(source);
}

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

} // namespace

bool standardInputIsStream()
{
    // lseek fails on pipes, sockets and terminals and succeeds on a regular file.
    return ::lseek(STDIN_FILENO, 0, SEEK_CUR) < 0;
}

bool pathIsStream(const std::string& path)
{
    struct stat info {};
    // "-" is never treated as a path. stat follows symlinks, so a link to a named pipe counts as a
    // stream.
    return path != "-" && ::stat(path.c_str(), &info) == 0
           && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode));
}

Problem openPipedInput(int source, const std::string& name, int& descriptor)
{
    descriptor = -1;
    std::vector<char> head(kSniffBytes);
    size_t got = 0;
    // Reads until twelve bytes have arrived or input ends. A shorter stream keeps what came.
    while (got < head.size())
    {
        const ssize_t n = readSome(source, head.data() + got, head.size() - got);
        if (n < 0)
        {
            const std::string reason = std::strerror(errno);
            closeSource(source);
            return fileProblem("cannot read " + name + ": " + reason);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);

    // A magic word only matches when at least four bytes arrived past its offset. A stream of
    // fewer than four bytes matches nothing and goes to the temporary file.
    const auto is = [&](const char* magic, size_t at) { return got >= at + 4 && std::memcmp(head.data() + at, magic, 4) == 0; };
    if ((is("RIFF", 0) || is("RF64", 0)) || is("FORM", 0))
    {
        int ends[2];
        // O_CLOEXEC keeps both pipe ends out of any child process.
        if (::pipe2(ends, O_CLOEXEC) != 0)
        {
            const std::string reason = std::strerror(errno);
            closeSource(source);
            return fileProblem("cannot read " + name + ": " + reason);
        }
        // The detached thread owns head, source and the write end, and the caller gets only the
        // read end.
        std::thread(relay, std::move(head), source, ends[1]).detach();
        descriptor = ends[0];
        return {};
    }

    // Kept whole in a file nobody else can see, removed when it is closed.
    std::string pattern = temporaryFolder() + "/vovuza-render-input-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
    {
        const std::string reason = std::strerror(errno);
        closeSource(source);
        return fileProblem("cannot keep " + name + " in " + temporaryFolder() + ": " + reason
                           + " (set TMPDIR to a folder with room)");
    }
    ::unlink(pattern.c_str());
    bool ok = writeAll(fd, head.data(), head.size());
    std::vector<char> buffer(1 << 16);
    while (ok)
    {
        const ssize_t n = readSome(source, buffer.data(), buffer.size());
        // End of input ends the copy. A read error leaves ok false.
        if (n == 0)
            break;
        ok = n > 0 && writeAll(fd, buffer.data(), static_cast<size_t>(n));
    }
    closeSource(source);
    // The file is rewound so the library reads from its first byte. On failure, closing the
    // descriptor frees the unlinked file.
    if (! ok || ::lseek(fd, 0, SEEK_SET) != 0)
    {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        return fileProblem("cannot keep " + name + " in " + temporaryFolder() + ": " + reason
                           + " (set TMPDIR to a folder with room)");
    }
    descriptor = fd;
    return {};
}

} // namespace render
