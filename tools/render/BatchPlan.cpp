/*
 * Expands batch inputs into input/output pairs and refuses a plan that would write over an input,
 * send two inputs to one output, or replace existing files without overwrite. planBatch gathers
 * files through Scanner for folders or as given for files, drops repeated files by device and
 * inode, reads each duration through AudioReader and builds output paths under the output folder,
 * keeping each file's scanned sub-folder. Outputs are then compared with inputs both by resolved
 * path and by file identity. createOutputFolders is meant to run after a plan succeeds. When
 * analysing, no outputs are built and these checks are skipped.
 */
#include "BatchPlan.h"

#include "AudioFile.h"
#include "SameFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

namespace render {
namespace {

namespace fs = std::filesystem;

// listOf shows at most this many names and counts the rest, e.g. 11 names give 8 then "and 3
// more".
constexpr size_t kListedAtMost = 8;

std::string lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string listOf(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < kListedAtMost; ++i)
        text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > kListedAtMost)
        text += " and " + std::to_string(names.size() - kListedAtMost) + " more";
    return text;
}

// Device and inode from stat, which follows links; nullopt when stat fails.
std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity { static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino) };
}

bool isHidden(const fs::path& path)
{
    const auto name = path.filename().string();
    return ! name.empty() && name[0] == '.';
}

// An input file and the sub-folder (relative to the output folder) its output goes to.
struct Found
{
    std::string path, subfolder;
};

// The visited set lives for the whole scan, so a folder given twice or reached again through a
// link is searched once.
class Scanner
{
public:
    Scanner(bool recursive, std::optional<FileIdentity> skip) : deep(recursive), outputFolder(skip) {}

    // A sub-folder that is the output folder is not searched (a later run would
    // find the outputs of this one there), nor one already searched (links).
    void folder(const fs::path& dir, const std::string& subfolder, std::vector<Found>& found)
    {
        // The output folder is skipped only when met as a sub-folder; given directly (subfolder
        // empty) it is still searched. A folder that cannot be stat'ed is skipped without a
        // message.
        const auto id = identityOf(dir.string());
        const bool given = subfolder.empty();
        if (! id || (! given && outputFolder && *id == *outputFolder) || ! visited.insert({ id->device, id->inode }).second)
            return;
        std::vector<fs::path> files, folders;
        std::error_code error;
        // With an error code, a folder that cannot be opened yields no entries, and an entry whose
        // type cannot be read is skipped.
        for (const auto& entry : fs::directory_iterator(dir, error))
        {
            if (isHidden(entry.path()))
                continue;
            std::error_code ignored;
            if (entry.is_directory(ignored))
                folders.push_back(entry.path());
            else if (entry.is_regular_file(ignored) && hasAudioExtension(entry.path().filename().string()))
                files.push_back(entry.path());
        }
        // Sorting gives outputs in name order, with a folder's own files before those of its
        // sub-folders.
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
        for (const auto& f : files)
            found.push_back({ f.string(), subfolder });
        if (deep)
            for (const auto& d : folders)
                folder(d, subfolder + d.filename().string() + "/", found);
    }

private:
    bool deep;
    std::optional<FileIdentity> outputFolder;
    std::set<std::pair<unsigned long long, unsigned long long>> visited;
};

// A dot at position 0 is not an extension. Example: "take.2.aif" with suffix "_r" gives
// "take.2_r.aif", or "take.2_r.flac" when FLAC is asked for; a name without an extension gets
// "wav".
std::string outputName(const std::string& input, const JobOptions& options)
{
    const auto name = fs::path(input).filename().string();
    const auto dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const auto stem = hasExtension ? name.substr(0, dot) : name;
    const auto extension = options.container != 0 ? extensionOf(options.container)
                                                  : hasExtension ? name.substr(dot + 1) : std::string("wav");
    return stem + options.suffix + "." + extension;
}

double durationOf(const std::string& path)
{
    AudioReader reader;
    // A file that cannot be opened, or whose frame count is unknown (-1), counts as 0 seconds.
    if (reader.open(path))
        return 0.0;
    const auto& f = reader.format();
    return f.frames > 0 && f.sampleRate > 0 ? static_cast<double>(f.frames) / f.sampleRate : 0.0;
}

} // namespace

bool hasAudioExtension(const std::string& name)
{
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const auto extension = lower(name.substr(dot + 1));
    return extension == "wav" || extension == "wave" || extension == "aif" || extension == "aiff"
           || extension == "flac";
}

Problem planBatch(const std::vector<std::string>& inputs, const JobOptions& options, BatchPlan& plan)
{
    plan = {};
    const bool analysing = options.analyze;
    std::string outDir = options.outDir;
    // Trailing slashes are trimmed so that joining with "/" does not double them; a lone "/" is
    // kept.
    while (outDir.size() > 1 && outDir.back() == '/')
        outDir.pop_back();

    // When analysing no output folder exists, so no folder is skipped.
    Scanner scanner(options.recursive, analysing ? std::nullopt : identityOf(outDir));
    std::vector<Found> found;
    for (const auto& input : inputs)
    {
        if (input == "-")
            return usageProblem("standard input (-) cannot be one of several inputs");
        std::error_code error;
        if (fs::is_directory(input, error))
            scanner.folder(input, "", found);
        else
            found.push_back({ input, "" });   // missing or unreadable: that file fails, the others go on
    }
    if (found.empty())
        return fileProblem("no WAV, AIFF or FLAC files in " + listOf(inputs));

    // The same file given twice is rendered once.
    std::set<std::pair<unsigned long long, unsigned long long>> seen;
    std::set<std::string> folders;
    for (const auto& f : found)
    {
        // Only files whose identity can be read are compared, so a missing path given twice stays
        // twice.
        if (const auto id = identityOf(f.path); id && ! seen.insert({ id->device, id->inode }).second)
            continue;
        BatchItem item;
        item.input = f.path;
        item.seconds = durationOf(f.path);
        if (! analysing)
        {
            // The set keeps each output folder once, in sorted order.
            const auto folder = outDir + "/" + f.subfolder;
            item.output = folder + outputName(f.path, options);
            folders.insert(folder);
        }
        plan.items.push_back(item);
    }
    plan.folders.assign(folders.begin(), folders.end());
    if (analysing)
        return {};

    // An output is an input when it has an input's path (folders resolved) or,
    // existing, is an input's file.
    std::set<std::string> inputPaths;
    std::set<std::pair<unsigned long long, unsigned long long>> inputFiles;
    for (const auto& item : plan.items)
    {
        // Each input is recorded by two resolved forms of its path and by its file identity, so an
        // output can match it either way.
        for (const auto& path : { resolvedOutputPath(item.input), fs::weakly_canonical(item.input).string() })
            if (! path.empty())
                inputPaths.insert(path);
        if (const auto id = inputIdentity(item.input))
            inputFiles.insert({ id->device, id->inode });
    }

    std::vector<std::string> replacing, existing, doubled;
    std::map<std::string, std::string> byOutput;
    for (const auto& item : plan.items)
    {
        const auto resolved = fs::weakly_canonical(item.output).string();
        struct stat own {};
        // lstat does not follow a final link, so a dangling link at the output path still counts
        // as existing.
        const bool exists = ::lstat(item.output.c_str(), &own) == 0;
        if (inputPaths.count(resolvedOutputPath(item.output)) > 0 || inputPaths.count(resolved) > 0
            || (exists && inputFiles.count({ static_cast<unsigned long long>(own.st_dev),
                                             static_cast<unsigned long long>(own.st_ino) }) > 0))
            replacing.push_back(item.output);
        // Keyed by the canonical output path: with FLAC asked for, "a.wav" and "a.flac" both map
        // to "a.flac" and are reported as a pair.
        if (const auto [at, fresh] = byOutput.emplace(resolved, item.input); ! fresh)
            doubled.push_back(at->second + " and " + item.input + " (both " + item.output + ")");
        if (exists)
            existing.push_back(item.output);
    }
    // The three kinds of clash are reported in this order, and only the first kind found is
    // returned.
    if (! replacing.empty())
        return fileProblem("cannot write into " + outDir + ": " + std::to_string(replacing.size())
                           + (replacing.size() == 1 ? " output is its input" : " outputs are their inputs")
                           + " (choose another folder or a --suffix): " + listOf(replacing));
    if (! doubled.empty())
        return fileProblem("cannot write into " + outDir + ": inputs with the same output name: " + listOf(doubled));
    if (! existing.empty() && ! options.overwrite)
        return fileProblem(std::to_string(existing.size()) + (existing.size() == 1 ? " file exists" : " files exist")
                           + " already in " + outDir + " (--overwrite replaces them): " + listOf(existing));
    return {};
}

// Folders are created in plan order; it stops at the first failure, and folders already made are
// left in place.
Problem createOutputFolders(const BatchPlan& plan)
{
    for (const auto& folder : plan.folders)
    {
        std::error_code error;
        fs::create_directories(folder, error);
        // The is_directory test catches a path that is something other than a folder when no error
        // was reported.
        if (error || ! fs::is_directory(folder))
            return fileProblem("cannot create the folder " + folder + ": "
                               + (error ? error.message() : std::string("a file of that name is in the way")));
    }
    return {};
}

} // namespace render
