// One movie from parts that were each encoded on their own in the final
// codec and container (a farm's chunks), joined by copying their packets
// with ffmpeg's concat demuxer, never decoding or encoding a frame. The
// input's audio is cut once over the whole movie, as a single render cuts
// it, and copied under the joined frames: it is never cut into pieces.
#pragma once

#include "MovieWriter.h"
#include "PendingFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ornavel::cli {

struct MoviePart {
    std::string path;
    int64_t frames = 0;
};

// The frames of a part as ffprobe counts them (packets of its first video
// stream), or -1 with why into reason when the part cannot be read.
int64_t CountPartFrames(const std::string& path, std::string& reason);

// The movie of the parts, in order, into the pending file, whose temporary
// name is committed once ffmpeg ended cleanly and the movie holds every
// frame. format is the whole movie's (its container, rate and audio cut);
// scratchFolder takes the concat list and the audio cut while they are
// needed. Each part's frames lie on the movie's frame grid, as one render
// of all of them puts them, whatever rounding its container's timestamps
// made. InputError with ffmpeg's own message when the join fails.
void JoinMovieParts(PendingFile& file, const MovieFormat& format, const std::vector<MoviePart>& parts,
    const std::string& scratchFolder);

} // namespace ornavel::cli
