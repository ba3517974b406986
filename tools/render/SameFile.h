#pragma once

#include <optional>
#include <string>

// Whether an output would replace an input. Paths are compared after resolving
// every folder on the way (".", "..", links to folders), and files by device and
// inode, so "./a.wav", "/abs/a.wav" and a hard link to a.wav are all a.wav. The
// output's own name is not followed when it is a symbolic link: a finished render
// replaces the link, not the file it points to.

namespace render {

struct FileIdentity
{
    unsigned long long device = 0, inode = 0;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The file an input path reads ("-": standard input), following links.
std::optional<FileIdentity> inputIdentity(const std::string& path);

// The absolute path the output path names, its folders resolved and its own name
// kept; empty when its folder does not exist.
std::string resolvedOutputPath(const std::string& path);

// Whether writing output would replace the file input reads.
bool replacesInput(const std::string& output, const std::string& input);

} // namespace render
