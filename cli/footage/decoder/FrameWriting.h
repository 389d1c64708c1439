// ornavel-decode's frames: the pictures of a decode converted by a filter
// graph the renderer gives. Descriptor 3 holds a first line
//   start KEYPOS KEYPTS KEYDTS FROMPTS
// (the keyframe packet to start from and the timestamp of the first picture
// to write), "start from FROMPTS" (from the start of the file, the pictures
// before that timestamp not written) or "start" alone for every picture
// from the start, each with " onethread" at its end for a decoder on one
// thread (pictures the index holds damaged), then the graph. The frames
// are written on standard output one after another as
//   FRAME PTS WIDTH HEIGHT BYTES\n   and BYTES of samples:
// packed rows for RGB formats (rgba, rgba64le), whole planes one after
// another for planar ones (gbrpf32le, gbrapf32le), a row the width times
// the bytes of one sample. A format of subsampled planes, bit fields or a
// palette is refused. Between the frames come "alive" lines while the
// pictures before the first one asked for are decoded and not written
// (Heartbeat.h), and "restart" where a seek missed its keyframe and the
// decode starts again from the start of the file.
#pragma once

#include <cstdint>
#include <string>

namespace ornavel::decode {

struct FrameRequest {
    std::string path;
    int streamIndex = 0;
    std::string decoder; // empty: libav's own for the stream
};

// Decodes and writes frames until the stream ends or standard output
// closes; descriptor 3 is read once the file is open. A movie on standard
// input (path "-") is described first (StreamDescription.h) and decoded
// from its start only.
// 0, or throws DecodeError.
int WriteFrames(const FrameRequest& request);

} // namespace ornavel::decode
