// Sample contexts for the mapping tests, filled by hand as frame setup would.
#pragma once

#include "mapping/PixelRoutines.h"

#include <cmath>

namespace ornavel::test {

// Copies the shutter-open placement into the shutter-close one.
template <typename Pixel> void CloseAsOpen(SampleContext<Pixel>& c) { c.close = c.open; }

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
    c.open.cellSize = (1000 * sizePercent) * 0.01;
    c.open.halfCell = c.open.cellSize * 0.5;
    c.open.gridOriginX = 1000 * 0.5 - c.open.halfCell;
    c.open.gridOriginY = 500 * 0.5 - c.open.halfCell;
    c.open.centerX = 500;
    c.open.centerY = 250;
    const double theta = (0.0 + 180) * -0.017453292519943295;
    c.open.cosine = std::cos(theta);
    c.open.sine = std::sin(theta);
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
    c.open.cellSize = 1000;
    c.open.halfCell = 500;
    c.open.gridOriginX = c.open.gridOriginY = -500;
    c.open.centerX = c.open.centerY = 100;
    c.open.cosine = 1;
    c.open.sine = 0;
    CloseAsOpen(c);
    return c;
}

} // namespace ornavel::test
