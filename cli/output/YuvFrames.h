// Frames for the 8-bit 4:2:0 encoders, converted from RGB here rather than
// by ffmpeg: ffmpeg's scaler runs on one thread of the encoding process,
// beside the encoder, and takes frames of four bytes a pixel through the
// pipe; here the conversion runs on every core and the pipe carries a byte
// and a half a pixel.
#pragma once

#include "minihost/MiniHost.h"

#include <cstdint>
#include <vector>

namespace ornavel::cli {

// The YUV a frame is converted to: the matrix by its luma weights of red
// and blue (BT.709 unless said), and the range.
struct YuvMatrix {
    double red = 0.2126;
    double blue = 0.0722;
    bool fullRange = false; // Y 0..255, Cb and Cr 0..255 around 128
};

// The size of the frame WorldToYuv420 makes: the world's, rounded up to even.
int32_t EvenSize(int32_t size);

// The world as one 8-bit 4:2:0 frame in ffmpeg's yuv420p layout: the Y plane,
// then Cb and Cr at half the size in both directions, one after the other.
// The matrix at its range (limited: Y 16..235, Cb and Cr 16..240 around
// 128); each chroma sample is that of the mean colour of its 2x2 pixels. The
// world's channels are first taken to 8-bit samples by the world conversion
// rules (alpha is dropped, as an encoder without alpha drops it); a world of
// odd width or height gets one more column or row of black. frame is resized
// to fit.
void WorldToYuv420(
    const minihost::HostWorld& world, std::vector<uint8_t>& frame, const YuvMatrix& matrix = {});

} // namespace ornavel::cli
