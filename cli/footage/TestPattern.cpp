#include "TestPattern.h"

#include "mapping/TruncateToInt32.h"

#include <algorithm>
#include <cmath>

namespace ornavel::cli {

namespace {
    struct Rgb {
        double r, g, b;
    };

    Rgb Mix(Rgb a, Rgb b, double t)
    {
        return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
    }

    // Hue 0..1 around the colour wheel at full saturation.
    Rgb Hue(double h)
    {
        const double k = h * 6.0;
        const auto channel = [&](double offset) {
            const double d = std::fmod(k + offset, 6.0);
            return std::clamp(std::fabs(d - 3.0) - 1.0, 0.0, 1.0);
        };
        return { channel(0.0), channel(4.0), channel(2.0) };
    }

    bool InBox(double x, double y, double left, double top, double right, double bottom)
    {
        return x >= left && x < right && y >= top && y < bottom;
    }

    // Which side of the line from a to b the point lies on.
    double Side(double px, double py, double ax, double ay, double bx, double by)
    {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    }

    bool InTriangle(double x, double y, const double (&p)[6])
    {
        const double a = Side(x, y, p[0], p[1], p[2], p[3]);
        const double b = Side(x, y, p[2], p[3], p[4], p[5]);
        const double c = Side(x, y, p[4], p[5], p[0], p[1]);
        return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
    }

    // The pattern at a point given in units of the picture's height (u
    // across, 0..aspect; v down, 0..1), drawn back to front.
    Rgb PatternAt(double u, double v, double aspect)
    {
        // Hue across, darker downwards.
        Rgb colour = Mix(Hue(u / aspect), Rgb { 0.05, 0.05, 0.08 }, 0.15 + 0.55 * v);

        // Colour bars across the top.
        if (v < 0.16) {
            static const Rgb bars[8] = { { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 1 }, { 0, 1, 0 }, { 1, 0, 1 },
                { 1, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 } };
            colour = bars[std::clamp(TruncateToInt32(u / aspect * 8.0), 0, 7)];
        }
        // Grey ramp in sixteen steps along the bottom.
        if (v >= 0.9)
            colour = Mix(Rgb { 0, 0, 0 }, Rgb { 1, 1, 1 }, std::floor(u / aspect * 16.0) / 15.0);

        // Grid: thin lines every 1/12 of the height, every third one bright.
        const double cell = 1.0 / 12.0;
        const double gu = std::fmod(u, cell), gv = std::fmod(v, cell);
        const double line = 0.0035;
        if (v >= 0.16 && v < 0.9 && (gu < line || gv < line)) {
            const bool major = (gu < line && TruncateToInt32(u / cell) % 3 == 0)
                || (gv < line && TruncateToInt32(v / cell) % 3 == 0);
            colour = major ? Rgb { 0.95, 0.95, 0.95 } : Mix(colour, Rgb { 0, 0, 0 }, 0.6);
        }

        // Around the middle, where the default centre takes its picture
        // from, four small shapes meet: a disc up left, a triangle up right,
        // a checker patch down left and the letter F down right.
        const double du = u - 0.80, dv = v - 0.42;
        const double r = std::sqrt(du * du + dv * dv);
        if (r < 0.10)
            colour = Rgb { 1.0, 0.55, 0.05 };
        else if (r < 0.115)
            colour = Rgb { 1, 1, 1 };
        static const double smallTriangle[6] = { 1.02, 0.26, 0.93, 0.47, 1.11, 0.47 };
        if (InTriangle(u, v, smallTriangle))
            colour = Rgb { 0.15, 0.3, 1.0 };
        if (InBox(u, v, 0.74, 0.55, 0.87, 0.68))
            colour = ((TruncateToInt32(u * 60.0) + TruncateToInt32(v * 60.0)) % 2 == 0) ? Rgb { 1, 1, 1 }
                                                                                        : Rgb { 0, 0, 0 };
        // The F shows every mirroring and turn at a glance.
        if (InBox(u, v, 0.91, 0.51, 0.95, 0.78) || InBox(u, v, 0.91, 0.51, 1.05, 0.55)
            || InBox(u, v, 0.91, 0.62, 1.01, 0.66))
            colour = Rgb { 0.98, 0.1, 0.55 };

        // Larger shapes further out: a yellow ring on the left, a green
        // square turned by 30 degrees on the right, a big checker lower left.
        const double lu = u - 0.38, lv = v - 0.45;
        const double lr = std::sqrt(lu * lu + lv * lv);
        if (lr >= 0.12 && lr < 0.17)
            colour = Rgb { 1.0, 0.9, 0.1 };
        const double su = u - 1.45, sv = v - 0.50;
        const double c = 0.8660254037844386, s = 0.5; // cos and sin of 30 degrees
        if (std::fabs(su * c + sv * s) < 0.11 && std::fabs(-su * s + sv * c) < 0.11)
            colour = Rgb { 0.1, 0.85, 0.25 };
        if (InBox(u, v, 0.10, 0.68, 0.34, 0.86))
            colour = ((TruncateToInt32(u * 25.0) + TruncateToInt32(v * 25.0)) % 2 == 0)
                ? Rgb { 1, 1, 1 }
                : Rgb { 0.1, 0.1, 0.1 };
        return colour;
    }

    uint8_t ToByte(double value)
    {
        // Within 0.5 .. 255.5, where truncating is rounding down.
        return static_cast<uint8_t>(TruncateToInt32(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5));
    }
} // namespace

FileImage MakeTestPattern(int32_t width, int32_t height)
{
    FileImage image = MakeFileImage(width, height, Depth::Bits8);
    auto& samples = std::get<std::vector<uint8_t>>(image.samples);
    const double aspect = double(width) / double(height);
    // Four samples per pixel smooth the edges of the shapes.
    static const double offsets[4][2] = { { 0.25, 0.25 }, { 0.75, 0.25 }, { 0.25, 0.75 }, { 0.75, 0.75 } };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            Rgb sum { 0, 0, 0 };
            for (const auto& offset : offsets) {
                const Rgb c = PatternAt((x + offset[0]) / height, (y + offset[1]) / height, aspect);
                sum = { sum.r + c.r, sum.g + c.g, sum.b + c.b };
            }
            uint8_t* p = &samples[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = ToByte(sum.r * 0.25);
            p[1] = ToByte(sum.g * 0.25);
            p[2] = ToByte(sum.b * 0.25);
            p[3] = 255;
        }
    }
    return image;
}

} // namespace ornavel::cli
