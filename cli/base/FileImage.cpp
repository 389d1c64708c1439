#include "FileImage.h"

#include <type_traits>

namespace ornavel::cli {

Depth FileImage::depth() const { return Depth(samples.index()); }

FileImage MakeFileImage(int32_t width, int32_t height, Depth depth)
{
    FileImage image;
    image.width = width;
    image.height = height;
    const size_t count = size_t(width) * size_t(height) * 4;
    minihost::VisitDepth(depth,
        [&](auto pixel) { image.samples = std::vector<FileSample<typename decltype(pixel)::Type>>(count); });
    return image;
}

namespace {
    // Where a stored pixel lands in the upright image of the orientation
    // (width and height are the stored ones).
    struct Placement {
        int64_t x;
        int64_t y;
    };
    Placement Upright(int orientation, int64_t x, int64_t y, int64_t width, int64_t height)
    {
        switch (orientation) {
        case 2: // mirrored left to right
            return { width - 1 - x, y };
        case 3: // a half turn
            return { width - 1 - x, height - 1 - y };
        case 4: // mirrored top to bottom
            return { x, height - 1 - y };
        case 5: // mirrored about the main diagonal
            return { y, x };
        case 6: // stored a quarter turn anticlockwise: turned clockwise
            return { height - 1 - y, x };
        case 7: // mirrored about the other diagonal
            return { height - 1 - y, width - 1 - x };
        case 8: // stored a quarter turn clockwise: turned anticlockwise
            return { y, width - 1 - x };
        default:
            return { x, y };
        }
    }
} // namespace

void TurnUpright(FileImage& image, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return;
    const int64_t width = image.width;
    const int64_t height = image.height;
    const bool quarter = orientation >= 5;
    const int64_t uprightWidth = quarter ? height : width;
    std::visit(
        [&](auto& samples) {
            std::remove_reference_t<decltype(samples)> upright(samples.size());
            for (int64_t y = 0; y < height; ++y)
                for (int64_t x = 0; x < width; ++x) {
                    const Placement to = Upright(orientation, x, y, width, height);
                    const size_t from = size_t(y * width + x) * 4;
                    const size_t into = size_t(to.y * uprightWidth + to.x) * 4;
                    for (size_t c = 0; c < 4; ++c)
                        upright[into + c] = samples[from + c];
                }
            samples = std::move(upright);
        },
        image.samples);
    if (quarter)
        std::swap(image.width, image.height);
    image.orientation = orientation;
}

const char* OrientationName(int orientation)
{
    switch (orientation) {
    case 2:
        return "mirrored left to right";
    case 3:
        return "turned a half turn";
    case 4:
        return "mirrored top to bottom";
    case 5:
        return "mirrored about its main diagonal";
    case 6:
        return "turned a quarter turn clockwise";
    case 7:
        return "mirrored about its other diagonal";
    case 8:
        return "turned a quarter turn anticlockwise";
    default:
        return "as stored";
    }
}

} // namespace ornavel::cli
