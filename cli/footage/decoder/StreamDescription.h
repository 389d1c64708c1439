// What ornavel-decode tells of a movie it reads from standard input, which
// no other program can open after it: one line
//   STREAM JSON
// before the frames, JSON holding what the renderer's probe reads of a file
// from ffprobe, in ffprobe's own names ("streams", "format",
// "pixel_formats"), so that a movie on a pipe is described as its file
// would be.
#pragma once

#include <string>

namespace ornavel::decode {

class LibavInput;

// The JSON text, on one line. A PQ or HLG stream's mastering display and
// light levels are in its side_data_list, from the stream's own side data
// and its first frame's (where HEVC and AV1 carry them), which is decoded
// for that and given again.
std::string DescribeStreams(LibavInput& input);

} // namespace ornavel::decode
