/*
 * Turns a rendered RGB world into one planar 4:2:0 frame with integer arithmetic. WorldToYuv420
 * derives the fixed-point coefficients once per call, sizes the buffer and hands bands of chroma
 * rows to EncoderThreads; each band runs ConvertRows for the pixel type of the world's depth. A
 * band writes only its own luma and chroma rows, so bands share the output buffer without a lock
 * and may finish in any order.
 */
#include "YuvFrames.h"

#include "EncoderThreads.h"
#include "WorldConversion.h"
#include "mapping/TruncateToInt32.h"

#include <algorithm>
#include <type_traits>

namespace ornavel::cli {

namespace {
    // The conversion in 16-bit fixed point, from 8-bit RGB: at limited range
    // Y = 16 + 219/255 (Kr R + Kg G + Kb B), Cb and Cr = 128 + 224/255 of
    // (B - Y') / (2 (1 - Kb)) and (R - Y') / (2 (1 - Kr)), each rounded half
    // up; at full range the scales are 1 and Y starts at 0.
    struct Coefficients {
        int32_t yr, yg, yb; // luma, over 2^16
        int32_t ur, ug, ub, vr, vg, vb; // chroma of a 2x2 sum, over 2^18
        int32_t lumaOffset;
    };

    // For BT.709 at limited range the luma weights come to 11966, 40254 and 4064, 56284 together.
    // White then gives (255 * 56284 + 32768) >> 16 = 219, and the offset of 16 makes it 235.
    Coefficients MakeCoefficients(const YuvMatrix& matrix)
    {
        const double kRed = matrix.red;
        const double kBlue = matrix.blue;
        const double kGreen = 1.0 - kRed - kBlue;
        constexpr double kOne = 65536.0;
        const double luma = (matrix.fullRange ? 1.0 : 219.0 / 255.0) * kOne;
        const double chroma = matrix.fullRange ? 1.0 : 224.0 / 255.0;
        const double cb = chroma / (2.0 * (1.0 - kBlue)) * kOne;
        const double cr = chroma / (2.0 * (1.0 - kRed)) * kOne;
        return { RoundToInt32(luma * kRed), RoundToInt32(luma * kGreen), RoundToInt32(luma * kBlue),
            RoundToInt32(-cb * kRed), RoundToInt32(-cb * kGreen), RoundToInt32(cb * (1.0 - kBlue)),
            RoundToInt32(cr * (1.0 - kRed)), RoundToInt32(-cr * kGreen), RoundToInt32(-cr * kBlue),
            matrix.fullRange ? 0 : 16 };
    }

    struct Rgb {
        int32_t red = 0, green = 0, blue = 0;
    };

    // Pixel x of a row as 8-bit samples; black past the world's edge (a
    // null row is below it).
    template <typename Pixel> Rgb SampleAt(const Pixel* row, int32_t x, int32_t worldWidth)
    {
        if (!row || x >= worldWidth)
            return {};
        if constexpr (std::is_same_v<Pixel, Pixel8>)
            return { row[x].red, row[x].green, row[x].blue };
        else
            return { ToFile8(row[x].red), ToFile8(row[x].green), ToFile8(row[x].blue) };
    }

    uint8_t Clamped(int32_t value) { return uint8_t(std::clamp(value, 0, 255)); }

    // Chroma rows first .. first + count - 1 and the two luma rows of each.
    template <typename Pixel>
    void ConvertRows(const minihost::HostWorld& world, const Coefficients& k, int32_t first, int32_t count,
        int32_t width, uint8_t* luma, uint8_t* cb, uint8_t* cr)
    {
        const int32_t chromaWidth = width / 2;
        for (int32_t row = first; row < first + count; ++row) {
            // An odd height leaves the last pair without its second row: with 5 rows, chroma row 2
            // reads world row 4 and a null, which SampleAt turns into black. The first row of a
            // pair is always there.
            const Pixel* rows[2] = { world.Row<Pixel>(2 * row),
                2 * row + 1 < world.height() ? world.Row<Pixel>(2 * row + 1) : nullptr };
            uint8_t* lumaRows[2]
                = { luma + size_t(2 * row) * size_t(width), luma + size_t(2 * row + 1) * size_t(width) };
            for (int32_t column = 0; column < chromaWidth; ++column) {
                Rgb sum;
                for (int32_t dy = 0; dy < 2; ++dy) {
                    for (int32_t dx = 0; dx < 2; ++dx) {
                        const int32_t x = 2 * column + dx;
                        const Rgb c = SampleAt(rows[dy], x, world.width());
                        lumaRows[dy][x] = Clamped(k.lumaOffset
                            + ((k.yr * c.red + k.yg * c.green + k.yb * c.blue + (1 << 15)) >> 16));
                        sum.red += c.red;
                        sum.green += c.green;
                        sum.blue += c.blue;
                    }
                }
                const size_t at = size_t(row) * size_t(chromaWidth) + size_t(column);
                // The shift by 18 undoes the 2^16 scale and divides the sum of four pixels by 4 in
                // one rounding. Pure blue at full range gives 128 + 128 = 256, which Clamped
                // brings back to 255.
                cb[at] = Clamped(
                    128 + ((k.ur * sum.red + k.ug * sum.green + k.ub * sum.blue + (1 << 17)) >> 18));
                cr[at] = Clamped(
                    128 + ((k.vr * sum.red + k.vg * sum.green + k.vb * sum.blue + (1 << 17)) >> 18));
            }
        }
    }
} // namespace

int32_t EvenSize(int32_t size) { return size + (size & 1); }

void WorldToYuv420(const minihost::HostWorld& world, std::vector<uint8_t>& frame, const YuvMatrix& matrix)
{
    const Coefficients coefficients = MakeCoefficients(matrix);
    const int32_t width = EvenSize(world.width());
    const int32_t height = EvenSize(world.height());
    const size_t lumaBytes = size_t(width) * size_t(height);
    // Both sides are even, so the division is exact: 1920 x 1080 takes 2073600 luma bytes and
    // 518400 for each chroma plane.
    const size_t chromaBytes = lumaBytes / 4;
    frame.resize(lumaBytes + 2 * chromaBytes);
    uint8_t* luma = frame.data();
    uint8_t* cb = luma + lumaBytes;
    uint8_t* cr = cb + chromaBytes;
    const auto convert = [&](int32_t first, int32_t count) {
        minihost::VisitDepth(world.depth(), [&](auto pixel) {
            ConvertRows<typename decltype(pixel)::Type>(
                world, coefficients, first, count, width, luma, cb, cr);
        });
    };
    // Bands are counted in chroma rows so that the two luma rows feeding a chroma row are never
    // split between bands.
    EncoderThreads().RunBands(height / 2, convert);
}

} // namespace ornavel::cli
