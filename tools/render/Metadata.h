#pragma once

#include "Loudness.h"

#include <string>
#include <utility>
#include <vector>

// What an input file says about itself beyond its samples, carried over to the
// output so that a rendered stem keeps its place in a session: the Broadcast WAV
// "bext" chunk (with its time reference), the "iXML" chunk, cue markers, the
// sampler loop points and the text tags (title, artist, comment...). The audio
// library writes bext, iXML, cue markers and loops into WAV files only, text tags
// into all three types. Everything else in the input's header is not carried over.

struct sf_private_tag;

namespace render {

struct FileMetadata
{
    std::vector<char> broadcast;   // the audio library's bext record, empty when absent
    std::string ixml;
    std::vector<char> cues;        // the library's cue list, empty when absent
    std::vector<char> instrument;  // the library's sampler record (loops), empty when absent
    std::vector<std::pair<int, std::string>> strings;

    bool empty() const
    {
        return broadcast.empty() && ixml.empty() && cues.empty() && instrument.empty() && strings.empty();
    }

    // The version of the input's bext chunk; -1 without one.
    int broadcastVersion() const;
};

FileMetadata readMetadata(sf_private_tag* file);

// The audio library writes every bext chunk as version 2. Once the file is
// closed, its chunk gets back the input's version; a version 2 chunk also gets the
// output's own loudness figures (EBU Tech 3285), where the rest are "not measured".
void finishBroadcastChunk(const std::string& path, int version, const Levels& output);

// Writes what the open output file, of the given libsndfile container, can hold;
// must come before its first sample. The metadata must live until the file is closed.
void writeMetadata(sf_private_tag* file, int container, FileMetadata& metadata);

} // namespace render
