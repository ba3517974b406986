/*
 * On SIGINT, SIGTERM or SIGHUP, the handler forwards the signal to registered children and waits
 * for each, counting those that exited with status 0. It then unlinks every registered path,
 * optionally reports on standard error, and re-raises the signal under its default action. The
 * program registers cleanup through fixed slot tables: holdPath and holdChild return a slot, or -1
 * when none fits, and the matching release clears it. countFinished adds outputs completed
 * in-process to the tally.
 */
#include "Interrupt.h"

#include <array>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace render::interrupt {
namespace {

// Everything the handler reads is written completely before its slot is marked used.
constexpr int kPathSlots = 8;
// A path must fit with its terminating null, so holdPath refuses lengths of kPathMax or more.
constexpr size_t kPathMax = 4096;
std::array<std::array<char, kPathMax>, kPathSlots> paths {};
volatile std::sig_atomic_t pathUsed[kPathSlots] {};

constexpr int kChildSlots = 512;
volatile pid_t children[kChildSlots] {};

volatile std::sig_atomic_t finished = 0;
volatile std::sig_atomic_t announcing = 1;

// Only async-signal-safe calls from here on: write, kill, waitpid, unlink.
void say(const char* text) { (void)! ::write(STDERR_FILENO, text, std::strlen(text)); }

void sayNumber(long n)
{
    char digits[24];
    int i = sizeof digits;
    // Digits are written backwards from the end, and the do loop runs at least once, so 0 prints
    // as "0".
    digits[--i] = '\0';
    do
    {
        digits[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && i > 0);
    say(digits + i);
}

extern "C" void onSignal(int signalNumber)
{
    for (int i = 0; i < kChildSlots; ++i)
        if (children[i] > 0)
            ::kill(children[i], signalNumber);
    for (int i = 0; i < kChildSlots; ++i)
    {
        const pid_t child = children[i];
        if (child <= 0)
            continue;
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            finished = finished + 1;
        children[i] = 0;
    }
    for (int i = 0; i < kPathSlots; ++i)
        if (pathUsed[i] != 0)
            ::unlink(paths[static_cast<size_t>(i)].data());

    if (announcing != 0)
    {
        if (finished == 0)
            say("vovuza-render: interrupted; nothing was written\n");
        else
        {
            say("vovuza-render: interrupted; ");
            sayNumber(finished);
            say(finished == 1 ? " finished file was kept, nothing else was written\n"
                              : " finished files were kept, nothing else was written\n");
        }
    }
    // With the default action restored, raising again ends the process by this signal instead of
    // returning to the interrupted code.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

void install(bool announce)
{
    announcing = announce ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Blocking all three signals while the handler runs keeps a second one from entering it
    // mid-cleanup.
    for (const int s : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&action.sa_mask, s);
    for (const int s : { SIGINT, SIGTERM, SIGHUP })
        sigaction(s, &action, nullptr);
}

int holdPath(const std::string& path)
{
    if (path.size() >= kPathMax)
        return -1;
    for (int i = 0; i < kPathSlots; ++i)
        if (pathUsed[i] == 0)
        {
            std::memcpy(paths[static_cast<size_t>(i)].data(), path.c_str(), path.size() + 1);
            pathUsed[i] = 1;
            return i;
        }
    return -1;
}

void releasePath(int slot)
{
    if (slot >= 0)
        pathUsed[slot] = 0;
}

int holdChild(pid_t pid)
{
    for (int i = 0; i < kChildSlots; ++i)
        if (children[i] == 0)
        {
            children[i] = pid;
            return i;
        }
    return -1;
}

void releaseChild(int slot)
{
    if (slot >= 0)
        children[slot] = 0;
}

void countFinished() { finished = finished + 1; }

} // namespace render::interrupt
