/*
 * Ties an image's depth to the sample type its variant holds, so the depth is never stored
 * separately; the case numbers follow the order of the variant's types.
 */
#include "FileImage.h"

namespace ornavel::cli {

Depth FileImage::depth() const
{
    switch (samples.index()) {
    case 0:
        return Depth::Bits8;
    case 1:
        return Depth::Bits16;
    default:
        return Depth::Float;
    }
}

FileImage MakeFileImage(int32_t width, int32_t height, Depth depth)
{
    FileImage image;
    image.width = width;
    image.height = height;
    // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, past int32_t.
    const size_t count = size_t(width) * size_t(height) * 4;
    switch (depth) {
    case Depth::Bits8:
        image.samples = std::vector<uint8_t>(count);
        break;
    case Depth::Bits16:
        image.samples = std::vector<uint16_t>(count);
        break;
    case Depth::Float:
        image.samples = std::vector<float>(count);
        break;
    }
    return image;
}

} // namespace ornavel::cli
