// One JPEG from JPEGs of a picture's horizontal strips, each encoded alone
// with the same tables, so that a large picture is encoded on several cores:
// the strips' coded data one after another, a restart marker between them.
// A restart resets what the coding carries from block to block, which an
// encoder starts afresh anyway at the top of each strip; so the joined file
// decodes to exactly the pixels of the picture encoded whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ornavel::cli {

// The rows of each strip but the last when a picture of this size is
// encoded in strips over this many threads: a whole number of the coding's
// 16-row block rows; 0 when one piece is better (small pictures, one thread).
int32_t JpegStripRows(int32_t width, int32_t height, int threads);

// strips: the JPEGs of the rows 0 .. stripRows - 1, stripRows .. 2 stripRows
// - 1, ... of a picture of this size, encoded with the same settings.
// std::runtime_error when they are not such JPEGs (baseline, same tables,
// strips of whole block rows).
std::string JoinJpegStrips(
    const std::vector<std::string>& strips, int32_t width, int32_t height, int32_t stripRows);

} // namespace ornavel::cli
