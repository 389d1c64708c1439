// The threads that convert frames for the encoding ffmpeg (YuvFrames.h,
// RawFrames.h): every core, kept for the program's life. A pool of their own,
// so that a frame being written never waits for the image conversions'
// pool, where the frame being read converts at the same time.
#pragma once

#include "minihost/ThreadPool.h"

namespace ornavel::cli {

minihost::ThreadPool& EncoderThreads();

} // namespace ornavel::cli
