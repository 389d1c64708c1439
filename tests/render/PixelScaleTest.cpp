/*
 * Checks that PixelScaleOf turns the host's downsampling ratios and pixel aspect into factors
 * between buffer pixels and square layer units, by loading table rows into a zeroed CallInfo.
 */
#include "render/PixelScale.h"

#include <gtest/gtest.h>

namespace ornavel::test {

TEST(PixelScale, UndoesDownsamplingAndThePixelAspectRatio)
{
    const struct {
        HostRational downsampleX, downsampleY, pixelAspect;
        // Rows fill this by position. At half resolution downsampleX is 0.5, scaleX its reciprocal
        // 2, and toFixedX is 0.5 * 65536 = 32768.
        PixelScale expected;
    } cases[] = {
        // inverseAspect, scaleX, scaleY, downsampleX, downsampleY, toFixedX, toFixedY
        { { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1, 1, 1, 1, 65536, 65536 } },
        { { 1, 2 }, { 1, 2 }, { 1, 1 }, { 1, 2, 2, 0.5, 0.5, 32768, 32768 } },
        { { 1, 1 }, { 1, 1 }, { 2, 1 }, { 0.5, 2, 1, 0.5, 1, 32768, 65536 } },
        // Non-square pixels and downsampling together: 1/3 over 10/11.
        { { 1, 3 }, { 1, 4 }, { 10, 11 },
            { 1.1, 1.0 / ((1.0 * 1.1) / 3.0), 4, (1.0 * 1.1) / 3.0, 0.25, ((1.0 * 1.1) / 3.0) * 65536,
                16384 } },
    };
    for (const auto& c : cases) {
        CallInfo info {};
        info.downsampleX = c.downsampleX;
        info.downsampleY = c.downsampleY;
        info.pixelAspect = c.pixelAspect;
        const PixelScale scale = PixelScaleOf(info);
        // Exact comparison: the last row spells out the order of operations, since a different
        // order can change the final bit.
        EXPECT_EQ(scale.inverseAspect, c.expected.inverseAspect);
        EXPECT_EQ(scale.scaleX, c.expected.scaleX);
        EXPECT_EQ(scale.scaleY, c.expected.scaleY);
        EXPECT_EQ(scale.downsampleX, c.expected.downsampleX);
        EXPECT_EQ(scale.downsampleY, c.expected.downsampleY);
        EXPECT_EQ(scale.toFixedX, c.expected.toFixedX);
        EXPECT_EQ(scale.toFixedY, c.expected.toFixedY);
    }
}

} // namespace ornavel::test
