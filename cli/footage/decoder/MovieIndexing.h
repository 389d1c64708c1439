// ornavel-decode's index of a movie's video stream, written on standard
// output as lines (read by the renderer's MovieIndex):
//   timebase NUM DEN      the stream's time base
//   start US              the file's start time in microseconds
//   linear | keys         frames are found by decoding from the start, or
//                         from the keyframes listed next
//   key PTS DTS POS       each keyframe packet, in file order
//   nokey PTS             the pictures from PTS up to the next keyframe are
//                         decoded from the start (they follow a break)
//   frame PTS             each presented picture, in presentation order
#pragma once

#include <string>

namespace ornavel::decode {

// Writes the index; 0, or throws DecodeError.
int WriteIndex(const std::string& path, int streamIndex, const std::string& decoder);

} // namespace ornavel::decode
