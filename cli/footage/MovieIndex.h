// The index a movie's frames are numbered by, made by the decoder helper
// (ornavel-decode, footage/decoder/): frame N is the N-th picture a plain
// decode from the start presents, in presentation order, counting only the
// pictures that decode. Each frame has its own timestamp, and a keyframe
// packet a decode of it can start from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ornavel::cli {

class ChildPipe;

struct MovieKey {
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t pos = -1; // byte position in the file; -1: unknown
    // The pictures from pts up to the next keyframe follow a break in the
    // file (a piece cut out): only a decode from the start gives them.
    bool fromStart = false;
};

struct MovieIndex {
    int64_t timeBaseNum = 1;
    int64_t timeBaseDen = 1;
    int64_t startMicroseconds = 0; // the file's start, where ffmpeg's input seek counts from
    // Keyframes in increasing timestamps; none: frames are found by
    // decoding from the start.
    std::vector<MovieKey> keys;
    std::vector<int64_t> pts; // each frame's timestamp, in frame order
    // False when a frame has no timestamp (a raw stream): frames are then
    // found by decoding from the start, and have no times.
    bool timed = true;
    // The reading stopped before the end of the file, or at a piece of a
    // packet: the file was cut short.
    bool cutShort = false;
    // Packets the container holds but marks as not shown (an edit list's).
    int64_t discarded = 0;
    // The timestamps, increasing, of the pictures the indexer's decodes
    // found damaged (part of them made up by the decoder).
    std::vector<int64_t> damaged;

    int32_t Frames() const { return int32_t(pts.size()); }
    // A frame's time in seconds from the start of the file, on the clock
    // ffmpeg's input seek (-ss) uses.
    double Seconds(int32_t frame) const;
    // The keyframe a decode of frame starts from: the last one at or before
    // its time; -1: from the start of the file (before the first keyframe,
    // or after a break).
    int32_t KeyFor(int32_t frame) const;
    // Whether a damaged picture lies between the keyframes around frame:
    // what the decoder makes of it, and of the pictures that refer to it,
    // is only the same from run to run on one thread.
    bool NearDamage(int32_t frame) const;
};

// The decoder helper beside the renderer (or installed with the module).
std::filesystem::path DecoderProgram();

// Starts indexing path's first video stream (stream -1) or stream index; the
// index is read with ReadMovieIndex.
std::unique_ptr<ChildPipe> StartIndexing(const std::string& path, int32_t stream = -1);
// InputError when the helper fails or holds more than 2^31 frames.
MovieIndex ReadMovieIndex(ChildPipe& indexer, const std::string& path);

// A movie's index saved in a file, so that many renders of one movie (a
// farm job's chunks) read it rather than each index the movie again: the
// helper's lines, headed by the movie's identity (its inode, size and
// modification time; not its device, which a network file system numbers
// on each machine of its own). Written under a temporary name and renamed;
// InputError when the movie cannot be indexed or the file written.
void SaveMovieIndex(const std::string& moviePath, const std::string& indexFile);
// The index in the file, when it was made of the movie at path as the movie
// is now; none when the file is missing or unreadable, or the movie has
// changed since (then it is indexed anew, as without the file).
std::optional<MovieIndex> LoadMovieIndex(const std::string& moviePath, const std::string& indexFile);

} // namespace ornavel::cli
