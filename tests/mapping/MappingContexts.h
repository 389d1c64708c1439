// Sample contexts for the mapping tests, filled by hand as frame setup would.
#pragma once

#include "mapping/SampleContext.h"

#include <cmath>

namespace ornavel::test {

// Copies the shutter-open placement into the shutter-close one.
template <typename Pixel> void CloseAsOpen(SampleContext<Pixel>& c)
{
    c.gridOriginX1 = c.gridOriginX0;
    c.gridOriginY1 = c.gridOriginY0;
    c.centerX1 = c.centerX0;
    c.centerY1 = c.centerY0;
    c.cellSize1 = c.cellSize0;
    c.halfCell1 = c.halfCell0;
    c.cos1 = c.cos0;
    c.sin1 = c.sin0;
}

// The defaults on a 1000 x 500 input at full resolution with square pixels:
// "Flower", "Rotation" 0 (a half turn, -pi), "Center" (500, 250), the grid
// centred on the input; "Size" as given.
template <typename Pixel> SampleContext<Pixel> DefaultContext(double sizePercent = 20)
{
    SampleContext<Pixel> c {};
    c.wrapWidth = 999;
    c.wrapHeight = 499;
    c.scaleX = c.scaleY = 1;
    c.toFixedX = c.toFixedY = 65536;
    c.styleIndex = 5;
    c.cellSize0 = (1000 * sizePercent) * 0.01;
    c.halfCell0 = c.cellSize0 * 0.5;
    c.gridOriginX0 = 1000 * 0.5 - c.halfCell0;
    c.gridOriginY0 = 500 * 0.5 - c.halfCell0;
    c.centerX0 = 500;
    c.centerY0 = 250;
    const double theta = (0.0 + 180) * -0.017453292519943295;
    c.cos0 = std::cos(theta);
    c.sin0 = std::sin(theta);
    CloseAsOpen(c);
    return c;
}

// A placement that shows the cell wrap directly: no fold (an index outside
// the styles), no turn, cells of 1000 with the grid at (-500, -500), so the
// pixel (x, y) for |x|, |y| < 500 lands at (x, y) + centre, centre (100, 100).
template <typename Pixel> SampleContext<Pixel> PlainContext()
{
    SampleContext<Pixel> c {};
    c.wrapWidth = 999;
    c.wrapHeight = 499;
    c.scaleX = c.scaleY = 1;
    c.toFixedX = c.toFixedY = 65536;
    c.styleIndex = 9;
    c.cellSize0 = 1000;
    c.halfCell0 = 500;
    c.gridOriginX0 = c.gridOriginY0 = -500;
    c.centerX0 = c.centerY0 = 100;
    c.cos0 = 1;
    c.sin0 = 0;
    CloseAsOpen(c);
    return c;
}

} // namespace ornavel::test
