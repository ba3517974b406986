/*
 * Runs a batch by starting one worker process per plan item, at most settings.jobs at a time, and
 * reading three pipes from each worker: standard output, which holds its JSON report; standard
 * error, which is relayed and scanned for warnings and errors; and a progress descriptor.
 * Batch::run loops through four steps: fill free slots, poll every open pipe, reap workers whose
 * pipes have all closed, and redraw the progress line. Results are stored by item index, so the
 * final table or JSON follows plan order whatever order the files finish in. The returned exit
 * code is the largest of the files' exit codes.
 */
#include "BatchRun.h"

#include "Interrupt.h"
#include "Json.h"
#include "NumberText.h"
#include "Report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so each worker inherits this process's environment.
extern char** environ;

namespace render {
namespace {

using Clock = std::chrono::steady_clock;

// The worker is told this number through --worker-progress, and its progress pipe is dup2'd onto
// it. The option accepts only 3 to 1000.
constexpr int kProgressFd = 3;            // the worker's descriptor for progress lines
// Pipe ends are moved to 10 or above so they never coincide with 0 to 3, the targets of the
// spawn's dup2 actions. Otherwise one dup2 could overwrite a pipe end that a later dup2 still
// reads from.
constexpr int kLowestPipeFd = 10;         // pipes stay clear of the descriptors children get
// Used both as the poll timeout (200 ms) and as the shortest gap between unforced redraws.
constexpr double kRedrawSeconds = 0.2;
// Worker error lines that start with this prefix carry the file's error. The warning prefix is
// checked first because it begins with this one.
const std::string kPrefix = "vovuza-render: ";
const std::string kWarningPrefix = "vovuza-render: warning: ";

// One entry per plan item, at the same index. It is filled by spawn when a start fails, by
// takeLines as lines arrive, and by finish.
struct FileResult
{
    bool finished = false;
    int exitCode = 0;
    std::string error;
    std::vector<std::string> warnings;
    std::string json;
    // Indices 0 to 3 hold loudness in, true peak in, loudness out and true peak out, in the order
    // printTable prints them.
    std::array<double, 4> levels { Levels::silent, Levels::silent, Levels::silent, Levels::silent };
    // While false, the table prints "-" for all four levels, whatever levels holds.
    bool haveLevels = false;
};

// A worker under way and what it has said so far.
struct Worker
{
    // Index into plan.items and results.
    size_t item = 0;
    pid_t pid = -1;
    // The slot returned by interrupt::holdChild, handed back through releaseChild once the worker
    // is reaped.
    int slot = -1;
    std::array<int, 3> fds { -1, -1, -1 };   // its standard output, standard error, progress
    // Bytes read so far from each stream. Standard output builds up whole; the other two are
    // consumed line by line.
    std::array<std::string, 3> text;
    double fraction = 0.0;

    // A worker stays listed until all three of its pipes have reached end of file or an error; run
    // then reaps it.
    bool open() const { return fds[0] >= 0 || fds[1] >= 0 || fds[2] >= 0; }
};

// Creates a close-on-exec pipe and moves each end to descriptor 10 or higher, closing the
// original. A failed end is left at -1 while the other end may still be open, so the caller must
// close any end that is 0 or greater.
bool makePipe(int ends[2])
{
    ends[0] = ends[1] = -1;
    int raw[2];
    if (::pipe2(raw, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, kLowestPipeFd);
        ::close(raw[i]);
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

// Keeps the tail of a long path. With width 36, a 40-character path becomes "..." plus its last 33
// characters. Width must be at least 3.
std::string shortName(const std::string& path, size_t width)
{
    return path.size() <= width ? path : "..." + path.substr(path.size() - (width - 3));
}

// Rounds to whole seconds before formatting: 3725 gives "1 h 02 min", 125 gives "2 min 05 s", and
// 42.4 gives "42 s".
std::string durationText(double seconds)
{
    const auto s = static_cast<long>(std::lround(seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, s / 60 % 60);
    else if (s >= 60)
        std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld s", s);
    return text;
}

// When standard error is not a terminal, or reports 20 columns or fewer, the width falls back to
// 80.
int terminalWidth()
{
    winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

// Holds references to the plan and settings, so both must outlive the Batch; runBatch keeps all
// three on one stack frame.
class Batch
{
public:
    Batch(const BatchPlan& p, const BatchSettings& s) : plan(p), settings(s), results(p.items.size()) {}

    int run()
    {
        start = Clock::now();
        size_t next = 0;
        // The loop ends only when every item has been started and every worker has been reaped.
        while (next < plan.items.size() || ! workers.empty())
        {
            // A failed spawn adds no worker and records its result directly, so the loop simply
            // moves on to the next item.
            while (static_cast<int>(workers.size()) < settings.jobs && next < plan.items.size())
                spawn(next++);
            listen();
            for (auto it = workers.begin(); it != workers.end();)
            {
                if (it->open())
                    ++it;
                else
                {
                    // finish reads the worker's buffered text, so it must run before erase
                    // destroys the worker.
                    finish(*it);
                    it = workers.erase(it);
                }
            }
            drawProgress(false);
        }
        clearProgress();
        return summarise();
    }

private:
    // The worker command is the program path, the batch's general and per-file options, and the
    // internal switches, followed by the input. The output path is added only when rendering, not
    // when analysing.
    std::vector<std::string> argumentsFor(const BatchItem& item) const
    {
        std::vector<std::string> args { settings.program };
        args.insert(args.end(), settings.workerArgs.begin(), settings.workerArgs.end());
        args.insert(args.end(), { "--json", "--quiet", "--worker-progress", std::to_string(kProgressFd), item.input });
        if (! settings.analyze)
            args.push_back(item.output);
        return args;
    }

    void spawn(size_t index)
    {
        Worker worker;
        worker.item = index;
        int pipes[3][2] { { -1, -1 }, { -1, -1 }, { -1, -1 } };
        bool ok = true;
        // makePipe is still called for every pipe after one fails; the cleanup below closes
        // whichever ends were opened.
        for (auto& p : pipes)
            ok = makePipe(p) && ok;
        if (ok)
        {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Workers read /dev/null as standard input, so none of them takes the batch's own
            // input.
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
            posix_spawn_file_actions_adddup2(&actions, pipes[2][1], kProgressFd);
            auto args = argumentsFor(plan.items[index]);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ok = posix_spawn(&worker.pid, settings.program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
            posix_spawn_file_actions_destroy(&actions);
        }
        // The parent always closes its copies of the write ends, so each read end sees end of file
        // once the worker exits. The read ends are kept only when the start succeeded.
        for (int i = 0; i < 3; ++i)
        {
            if (pipes[i][1] >= 0)
                ::close(pipes[i][1]);
            worker.fds[static_cast<size_t>(i)] = ok ? pipes[i][0] : -1;
            if (! ok && pipes[i][0] >= 0)
                ::close(pipes[i][0]);
        }
        // A worker that cannot start counts as a file error (exitFiles) with a relayed message.
        if (! ok)
        {
            auto& result = results[index];
            result.finished = true;
            result.exitCode = exitFiles;
            result.error = std::string("cannot start a worker process: ") + std::strerror(errno);
            relay(kPrefix + plan.items[index].input + ": " + result.error);
            return;
        }
        // Registers the child with the interrupt module, which tracks running children.
        worker.slot = interrupt::holdChild(worker.pid);
        workers.push_back(std::move(worker));
    }

    // Polls every open descriptor of every worker. The owners vector runs parallel to the poll
    // list and maps each entry back to its worker and stream; the pointers stay valid because the
    // workers vector is not changed while this runs.
    void listen()
    {
        std::vector<pollfd> polled;
        std::vector<std::pair<Worker*, size_t>> owners;
        for (auto& w : workers)
            for (size_t i = 0; i < 3; ++i)
                if (w.fds[i] >= 0)
                {
                    polled.push_back({ w.fds[i], POLLIN, 0 });
                    owners.emplace_back(&w, i);
                }
        if (polled.empty())
            return;
        // A timeout or any poll failure, EINTR included, returns to run, which redraws and polls
        // again.
        if (::poll(polled.data(), polled.size(), static_cast<int>(kRedrawSeconds * 1000)) <= 0)
            return;
        char buffer[65536];
        for (size_t k = 0; k < polled.size(); ++k)
        {
            // POLLHUP and POLLERR are also read, so that end of file is seen and the descriptor
            // gets closed.
            if ((polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            auto& [worker, which] = owners[k];
            // Each ready descriptor gets one read per round; output larger than the buffer is
            // collected over later rounds.
            const auto n = ::read(polled[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file or a read error closes only this stream; run reaps the worker once all
            // three are closed.
            if (n <= 0)
            {
                ::close(worker->fds[which]);
                worker->fds[which] = -1;
                continue;
            }
            worker->text[which].append(buffer, static_cast<size_t>(n));
            // Standard output is not split into lines, because finish reads it as one JSON object.
            if (which != 0)
                takeLines(*worker, which);
        }
    }

    // Complete lines from a worker's error stream (relayed) or progress channel.
    void takeLines(Worker& worker, size_t which)
    {
        auto& text = worker.text[which];
        size_t newline;
        while ((newline = text.find('\n')) != std::string::npos)
        {
            const auto line = text.substr(0, newline);
            text.erase(0, newline + 1);
            auto& result = results[worker.item];
            // On standard error, the last line carrying the error prefix becomes the file's error.
            // Every line is relayed, whatever its prefix.
            if (which == 1)
            {
                if (line.rfind(kWarningPrefix, 0) == 0)
                    result.warnings.push_back(line.substr(kWarningPrefix.size()));
                else if (line.rfind(kPrefix, 0) == 0)
                    result.error = line.substr(kPrefix.size());
                relay(line);
            }
            else if (line.rfind("progress ", 0) == 0)
            {
                if (const auto f = vovuza::parseNumber(line.substr(9)))
                    worker.fraction = std::clamp(*f, 0.0, 1.0);
            }
            else if (line.rfind("levels ", 0) == 0)
            {
                std::istringstream fields(line.substr(7));
                std::string field;
                for (size_t i = 0; i < 4 && fields >> field; ++i)
                    if (const auto v = vovuza::parseNumber(field))
                        result.levels[i] = *v;
                result.haveLevels = true;
            }
        }
    }

    void finish(Worker& worker)
    {
        int status = 0;
        // Retries waitpid when a signal interrupts it, so the exit status is not lost.
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        interrupt::releaseChild(worker.slot);
        // A last line without a newline on standard error or the progress channel is completed
        // here so that it still gets handled.
        for (size_t which = 1; which < 3; ++which)
            if (! worker.text[which].empty())
            {
                worker.text[which] += '\n';
                takeLines(worker, which);
            }
        auto& result = results[worker.item];
        result.finished = true;
        const auto& item = plan.items[worker.item];
        // A normal exit keeps the worker's code. Death by a signal counts as a plug-in failure,
        // with a message naming the signal.
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else
        {
            result.exitCode = exitPlugin;
            result.error = "the render of " + item.input + " stopped with signal " + std::to_string(WTERMSIG(status))
                           + " (" + strsignal(WTERMSIG(status)) + ")";
            relay(kPrefix + result.error);
        }
        // A worker prints its report, or the report of its failure, as one JSON object.
        auto json = worker.text[0];
        // Trailing newlines and spaces are trimmed. Anything that is not then brace-delimited is
        // dropped, and printJson builds a report in its place.
        while (! json.empty() && (json.back() == '\n' || json.back() == ' '))
            json.pop_back();
        if (! json.empty() && json.front() == '{' && json.back() == '}')
            result.json = json;
        // Only successful renders are counted with the interrupt module; analysis runs are not.
        // Any other outcome without an error line gets a message built from its exit code.
        if (result.exitCode == exitOk && ! settings.analyze)
            interrupt::countFinished();
        else if (result.error.empty())
            result.error = "failed with exit code " + std::to_string(result.exitCode);
        // A finished file adds its full length, so the time estimate counts it as complete
        // whatever its last progress fraction was.
        secondsDone += item.seconds;
        ++filesDone;
    }

    // A worker's line, printed whole even while the progress line is showing.
    void relay(const std::string& line)
    {
        // The progress line is cleared first so the relayed line does not run on after it, then
        // redrawn at once.
        clearProgress();
        std::cerr << line << "\n" << std::flush;
        drawProgress(true);
    }

    // The time left is the remaining audio seconds times elapsed over processed. For example, with
    // 600 s in total, 150 s processed and 30 s elapsed, (450 × 30) / 150 gives 90 s, shown as "1
    // min 30 s left". The guards skip the estimate during the first second and avoid dividing by
    // zero.
    void drawProgress(bool force)
    {
        if (! settings.showProgress)
            return;
        const auto now = Clock::now();
        if (! force && std::chrono::duration<double>(now - lastDraw).count() < kRedrawSeconds)
            return;
        lastDraw = now;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        double total = 0.0, processed = secondsDone;
        for (const auto& item : plan.items)
            total += item.seconds;
        std::string line = (settings.analyze ? "Analysing " : "Rendering ") + std::to_string(filesDone) + "/"
                           + std::to_string(plan.items.size()) + " files";
        std::string current;
        for (const auto& w : workers)
        {
            processed += w.fraction * plan.items[w.item].seconds;
            const auto name = std::filesystem::path(plan.items[w.item].input).filename().string();
            current += (current.empty() ? "" : ", ") + name + " " + std::to_string(static_cast<int>(w.fraction * 100))
                       + " %";
        }
        if (! current.empty())
            line += " | " + current;
        if (processed > 0.0 && elapsed > 1.0 && total > processed)
            line += " | " + durationText((total - processed) * elapsed / processed) + " left";
        // One column is kept free so the line never wraps the cursor onto a new row.
        const auto width = static_cast<size_t>(terminalWidth() - 1);
        if (line.size() > width)
            line = line.substr(0, width - 3) + "...";
        // Spaces cover whatever is left of a longer previous line (50 characters then 44 gives 6
        // spaces). The second carriage return and reprint leave the cursor at the end of the text.
        std::cerr << "\r" << line << std::string(shownWidth > line.size() ? shownWidth - line.size() : 0, ' ')
                  << "\r" << line << std::flush;
        shownWidth = line.size();
    }

    void clearProgress()
    {
        if (settings.showProgress && shownWidth > 0)
            std::cerr << "\r" << std::string(shownWidth, ' ') << "\r" << std::flush;
        // Zero means nothing is on screen, so a later clear prints nothing.
        shownWidth = 0;
    }

    // The worst code is the numeric maximum, which relies on the exit codes rising with severity
    // (0 ok, 1 usage, 2 files, 3 plug-in). A file counts as failed for any nonzero code.
    int summarise()
    {
        int worst = exitOk;
        size_t failed = 0;
        for (const auto& r : results)
        {
            worst = std::max(worst, r.exitCode);
            failed += r.exitCode != exitOk ? 1 : 0;
        }
        const auto ok = results.size() - failed;
        if (settings.json)
            printJson(worst, ok, failed);
        else
            printTable(ok, failed);
        return worst;
    }

    // The name and the four figures have fixed widths; the status comes last and unpadded, so long
    // error texts do not shift the columns. snprintf cuts a row at 255 characters.
    void printTable(size_t ok, size_t failed) const
    {
        constexpr size_t nameWidth = 36;
        char line[256];
        std::snprintf(line, sizeof line, "%-*s %8s %8s %9s %9s %8s  %s\n", static_cast<int>(nameWidth), "File",
                      "In LUFS", "In dBTP", "Out LUFS", "Out dBTP", "Warnings", "Status");
        std::cout << line;
        // Prints "-" when a file has no levels, "-inf" for a non-finite level, and otherwise the
        // given number of decimals.
        auto figure = [](const FileResult& r, size_t i, int decimals) {
            if (! r.haveLevels)
                return std::string("-");
            if (! std::isfinite(r.levels[i]))
                return std::string("-inf");
            char text[32];
            std::snprintf(text, sizeof text, "%.*f", decimals, r.levels[i]);
            return std::string(text);
        };
        for (size_t i = 0; i < results.size(); ++i)
        {
            const auto& r = results[i];
            const auto status = r.exitCode == exitOk ? std::string("ok")
                                                     : "failed (exit " + std::to_string(r.exitCode) + "): " + r.error;
            std::snprintf(line, sizeof line, "%-*s %8s %8s %9s %9s %8zu  ", static_cast<int>(nameWidth),
                          shortName(plan.items[i].input, nameWidth).c_str(), figure(r, 0, 1).c_str(),
                          figure(r, 1, 2).c_str(), figure(r, 2, 1).c_str(), figure(r, 3, 2).c_str(),
                          r.warnings.size());
            std::cout << line << status << "\n";
        }
        std::cout << results.size() << (results.size() == 1 ? " file: " : " files: ") << ok
                  << (settings.analyze ? " analysed" : " rendered") << ", " << failed << " failed\n";
    }

    void printJson(int worst, size_t ok, size_t failed) const
    {
        JsonWriter w(std::cout);
        w.beginObject();
        w.key("files");
        w.beginArray();
        for (size_t i = 0; i < results.size(); ++i)
        {
            const auto& r = results[i];
            // Each worker's own object is inserted unchanged, in plan order.
            if (! r.json.empty())
            {
                w.raw(r.json);
                continue;
            }
            // A worker that said nothing (it crashed, or never started): the same shape.
            RenderReport report;
            report.inputPath = plan.items[i].input;
            report.outputPath = plan.items[i].output;
            report.warnings = r.warnings;
            // A file that exited with 0 but left no report is given exitPlugin, so no synthesised
            // entry claims success.
            writeReportJson(w, report, Problem { r.exitCode == exitOk ? exitPlugin : static_cast<ExitCode>(r.exitCode),
                                                 r.error.empty() ? std::string("no report") : r.error });
        }
        w.endArray();
        w.integerField(settings.analyze ? "analysed" : "rendered", static_cast<long long>(ok));
        w.integerField("failed", static_cast<long long>(failed));
        w.integerField("exit_code", worst);
        w.nullField("error");
        w.endObject();
        std::cout << "\n";
    }

    const BatchPlan& plan;
    const BatchSettings& settings;
    std::vector<FileResult> results;
    std::vector<Worker> workers;
    // lastDraw starts at the clock's epoch, so the very first unforced redraw is not held back.
    Clock::time_point start, lastDraw;
    double secondsDone = 0.0;
    size_t filesDone = 0;
    // How many characters of progress are on screen, used to blank them out.
    size_t shownWidth = 0;
};

} // namespace

// Counts the CPUs in this process's affinity mask, falling back to the online processor count and
// then to 1.
int availableCores()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

int runBatch(const BatchPlan& plan, const BatchSettings& settings)
{
    Batch batch(plan, settings);
    return batch.run();
}

} // namespace render
