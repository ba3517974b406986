// Clients connecting to and leaving the X display from several threads at once,
// as ctest's parallel test processes do. Exits non-zero if a connection fails
// to open, and Xlib ends the process if the server drops one: the display the
// test scripts start must serve every client, whenever the others come and go.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

std::atomic<int> failures { 0 };

void churn(int connections)
{
    for (int i = 0; i < connections; ++i)
    {
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr)
        {
            failures.fetch_add(1);
            continue;
        }
        XSync(d, False);
        XCloseDisplay(d);
    }
}

} // namespace

int main()
{
    XInitThreads();
    constexpr int kThreads = 4, kConnections = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(churn, kConnections);
    for (auto& t : threads)
        t.join();
    std::printf("%d of %d connections failed to open\n", failures.load(), kThreads * kConnections);
    return failures.load() == 0 ? 0 : 1;
}
