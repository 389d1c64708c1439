/*
 * Works out once per frame the cell offsets that OpenCellOffset looks up. TableLength decides for
 * each axis whether a table is made, Fill writes it with the same WrapIntoCell call that the
 * fallback uses, and FillCellOffsetTables then puts pointers, first indices and counts into the
 * sample context. Scale and shutter-open placement must already be in the context.
 */
#include "render/CellOffsetTables.h"

#include "mapping/PlacePixel.h"

#include <cstdint>

namespace ornavel {

namespace {

    // Longer areas than any real frame are wrapped pixel by pixel instead of
    // being given a table the host's numbers might make huge.
    constexpr int64_t kMaxTableLength = 1 << 20;

    // The subtraction is done in 64 bits, as two int32 ends can lie further apart than int32
    // holds. A reversed range gives 0, like an empty one.
    uint32_t TableLength(int32_t first, int32_t end)
    {
        const int64_t length = static_cast<int64_t>(end) - first;
        return length > 0 && length <= kMaxTableLength ? static_cast<uint32_t>(length) : 0;
    }

    void Fill(std::vector<double>& table, int32_t first, uint32_t length, double scale, double gridOrigin,
        double cellSize, double halfCell)
    {
        table.resize(length);
        for (uint32_t i = 0; i < length; ++i) {
            const int32_t pixel = static_cast<int32_t>(first + static_cast<int64_t>(i));
            // With pixel 25, scale 2, origin 10 and cell 30, position 40 leaves the remainder 10,
            // and the entry is 10 - 15 = -5.
            table[i] = WrapIntoCell(pixel * scale - gridOrigin, cellSize, halfCell);
        }
    }

} // namespace

template <typename Pixel>
void FillCellOffsetTables(SampleContext<Pixel>& sample, const HostRect& area, CellOffsetTables& tables)
{
    const uint32_t columns = TableLength(area.left, area.right);
    const uint32_t rows = TableLength(area.top, area.bottom);
    Fill(tables.columns, area.left, columns, sample.scaleX, sample.gridOriginX0, sample.cellSize0,
        sample.halfCell0);
    Fill(tables.rows, area.top, rows, sample.scaleY, sample.gridOriginY0, sample.cellSize0, sample.halfCell0);
    sample.cellOffsetX = tables.columns.data();
    sample.cellOffsetY = tables.rows.data();
    sample.offsetLeft = area.left;
    sample.offsetTop = area.top;
    sample.offsetColumns = columns;
    sample.offsetRows = rows;
}

template void FillCellOffsetTables<Pixel8>(SampleContext<Pixel8>&, const HostRect&, CellOffsetTables&);
template void FillCellOffsetTables<Pixel16>(SampleContext<Pixel16>&, const HostRect&, CellOffsetTables&);
template void FillCellOffsetTables<PixelFloat>(
    SampleContext<PixelFloat>&, const HostRect&, CellOffsetTables&);

} // namespace ornavel
