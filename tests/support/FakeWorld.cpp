/*
 * Builds a world record on top of a byte buffer that the test owns and fills it with a
 * position-dependent pattern. The constructor sizes the buffer from the pixel format and then
 * points the record at the buffer and at the object itself, so the buffer must not be resized
 * afterwards.
 */
#include "support/FakeWorld.h"

#include <stdexcept>

namespace ornavel::test {

namespace {

    size_t PixelSizeOf(int32_t pixelFormat)
    {
        switch (pixelFormat) {
        case kPixelFormatArgb32:
            return sizeof(Pixel8);
        case kPixelFormatArgb64:
            return sizeof(Pixel16);
        case kPixelFormatArgb128:
            return sizeof(PixelFloat);
        default:
            throw std::invalid_argument("FakeWorld: not a pixel format");
        }
    }

} // namespace

// An unknown format throws before any storage exists. A zero or negative size gives an empty
// buffer and zero rowBytes, while width and height keep the values passed in.
FakeWorld::FakeWorld(int32_t format, int32_t width, int32_t height, int32_t originX, int32_t originY)
    : pixelFormat(format)
    , pixelSize(PixelSizeOf(format))
    , storage(static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0)
          * PixelSizeOf(format))
{
    world.flags = format == kPixelFormatArgb64 ? kWorldFlagDeep : 0;
    world.width = width;
    world.height = height;
    // Rows are packed without padding: 10 pixels of Pixel8 take 10 times its size.
    world.rowBytes = static_cast<int32_t>(static_cast<size_t>(width > 0 ? width : 0) * pixelSize);
    world.data = storage.data();
    world.extent = { 0, 0, width, height };
    world.originX = originX;
    world.originY = originY;
    world.hostData = this;
}

void FakeWorld::FillPattern()
{
    for (int32_t y = 0; y < world.height; ++y) {
        for (int32_t x = 0; x < world.width; ++x) {
            // Pixel (10, 20) gets a 225, r 10, g 20 and b 74, from 330 % 256. Colours repeat every
            // 256 pixels in either direction, so larger worlds hold duplicates.
            const int32_t a = 255 - (x + y) % 64;
            const int32_t r = x % 256;
            const int32_t g = y % 256;
            const int32_t b = (x * 7 + y * 13) % 256;
            switch (pixelFormat) {
            case kPixelFormatArgb32:
                At<Pixel8>(x, y) = { static_cast<uint8_t>(a), static_cast<uint8_t>(r),
                    static_cast<uint8_t>(g), static_cast<uint8_t>(b) };
                break;
            case kPixelFormatArgb64:
                // Multiplying by 128 takes 255 to 32640, which fits in 16 bits.
                At<Pixel16>(x, y) = { static_cast<uint16_t>(a * 128), static_cast<uint16_t>(r * 128),
                    static_cast<uint16_t>(g * 128), static_cast<uint16_t>(b * 128) };
                break;
            default:
                At<PixelFloat>(x, y) = { static_cast<float>(a) / 255.0f, static_cast<float>(r) / 255.0f,
                    static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f };
                break;
            }
        }
    }
}

} // namespace ornavel::test
