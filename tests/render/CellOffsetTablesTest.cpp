#include "render/CellOffsetTables.h"

#include "mapping/MappingContexts.h"
#include "mapping/PixelRoutines.h"
#include "mapping/SamplerDouble.h"

#include <gtest/gtest.h>

namespace ornavel::test {

namespace {
    template <typename Pixel>
    std::pair<HostFixed, HostFixed> Still(const SampleContext<Pixel>& c, int32_t x, int32_t y)
    {
        const RoutineRun<Pixel> run = RunRoutine<Pixel>(MapPixelStill<Pixel>, c, { {} }, x, y);
        EXPECT_EQ(run.calls.size(), 1u);
        return run.calls.empty() ? std::pair<HostFixed, HostFixed> {}
                                 : std::pair { run.calls[0].x, run.calls[0].y };
    }
} // namespace

TEST(CellOffsetTables, StillPixelsSampleWhereTheyDoWithoutTables)
{
    // Odd cells, a downsampled scale and a grid origin that is not a whole
    // number, so every column and row wraps differently.
    SampleContext<Pixel8> plain = DefaultContext<Pixel8>(13.7);
    plain.scaleX = 2;
    plain.scaleY = 1.5;
    plain.gridOriginX0 += 0.3;
    plain.styleIndex = 8;
    SampleContext<Pixel8> tabled = plain;
    CellOffsetTables tables;
    FillCellOffsetTables(tabled, HostRect { -7, 3, 301, 170 }, tables);
    ASSERT_EQ(tabled.offsetColumns, 308u);
    ASSERT_EQ(tabled.offsetRows, 167u);

    // Inside the tables, on their edges, and outside them (wrapped on the spot).
    for (int32_t y : { -1000, 2, 3, 4, 99, 169, 170, 4000 })
        for (int32_t x : { -1000, -8, -7, 0, 150, 300, 301, 5000 })
            EXPECT_EQ(Still(tabled, x, y), Still(plain, x, y)) << x << ", " << y;
}

TEST(CellOffsetTables, AreasWithoutARealExtentGetNone)
{
    for (const HostRect area :
        { HostRect { 0, 0, 0, 10 }, HostRect { 5, 0, 4, 10 }, HostRect { INT32_MIN, 0, INT32_MAX, 10 } }) {
        SampleContext<Pixel8> c = DefaultContext<Pixel8>();
        CellOffsetTables tables;
        FillCellOffsetTables(c, area, tables);
        EXPECT_EQ(c.offsetColumns, 0u);
        EXPECT_EQ(c.offsetRows, 10u);
    }
}

} // namespace ornavel::test
