#include "TestPattern.h"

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
            colour = bars[std::clamp(int(u / aspect * 8.0), 0, 7)];
        }
        // Grey ramp in sixteen steps along the bottom.
        if (v >= 0.9)
            colour = Mix(Rgb { 0, 0, 0 }, Rgb { 1, 1, 1 }, std::floor(u / aspect * 16.0) / 15.0);

        // Grid: thin lines every 1/12 of the height, every third one bright.
        const double cell = 1.0 / 12.0;
        const double gu = std::fmod(u, cell), gv = std::fmod(v, cell);
        const double line = 0.0035;
        if (v >= 0.16 && v < 0.9 && (gu < line || gv < line)) {
            const bool major = (gu < line && int(u / cell) % 3 == 0) || (gv < line && int(v / cell) % 3 == 0);
            colour = major ? Rgb { 0.95, 0.95, 0.95 } : Mix(colour, Rgb { 0, 0, 0 }, 0.6);
        }

        // An orange disc with a white ring, left of the middle.
        const double du = u - 0.55, dv = v - 0.52;
        const double r = std::sqrt(du * du + dv * dv);
        if (r < 0.15)
            colour = Rgb { 1.0, 0.55, 0.05 };
        if (r >= 0.15 && r < 0.17)
            colour = Rgb { 1, 1, 1 };
        // A blue triangle pointing up, right of the middle.
        static const double triangle[6] = { 1.25, 0.28, 1.05, 0.70, 1.45, 0.70 };
        if (InTriangle(u, v, triangle))
            colour = Rgb { 0.15, 0.3, 1.0 };
        // A green square turned by 30 degrees.
        const double su = u - 1.42, sv = v - 0.50;
        const double c = 0.8660254037844386, s = 0.5; // cos and sin of 30 degrees
        if (std::fabs(su * c + sv * s) < 0.09 && std::fabs(-su * s + sv * c) < 0.09)
            colour = Rgb { 0.1, 0.85, 0.25 };
        // A black and white checker patch, lower left.
        if (InBox(u, v, 0.08, 0.62, 0.32, 0.86))
            colour = ((int(u * 50.0) + int(v * 50.0)) % 2 == 0) ? Rgb { 1, 1, 1 } : Rgb { 0, 0, 0 };
        // The letter F, which shows every mirroring and turn at a glance.
        if (InBox(u, v, 0.86, 0.24, 0.92, 0.62) || InBox(u, v, 0.86, 0.24, 1.06, 0.30)
            || InBox(u, v, 0.86, 0.40, 1.01, 0.46))
            colour = Rgb { 0.98, 0.1, 0.55 };
        return colour;
    }

    uint8_t ToByte(double value)
    {
        return static_cast<uint8_t>(std::floor(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5));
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
