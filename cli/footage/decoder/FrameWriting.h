// ornavel-decode's frames: the pictures of a decode converted by a filter
// graph the renderer gives, written on standard output one after another as
//   FRAME PTS WIDTH HEIGHT BYTES\n   and BYTES of samples:
// packed rows for RGB formats (rgba, rgba64be), whole planes one after
// another for planar float ones (gbrpf32le, gbrapf32le).
#pragma once

#include <cstdint>
#include <string>

namespace ornavel::decode {

struct FrameRequest {
    std::string path;
    int streamIndex = 0;
    std::string decoder; // empty: libav's own for the stream
    // The keyframe packet to start from (its byte position and decoding
    // time); no seek when start is false.
    bool seek = false;
    int64_t keyPos = -1;
    int64_t keyPts = 0;
    int64_t keyDts = 0;
    // Pictures before this timestamp are decoded and not written.
    int64_t fromPts = INT64_MIN;
};

// Decodes and writes frames until the stream ends or standard output
// closes; the filter graph is read from descriptor 3 once the file is open.
// 0, or throws DecodeError.
int WriteFrames(const FrameRequest& request);

} // namespace ornavel::decode
