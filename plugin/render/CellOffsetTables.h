// Per-frame tables of the shutter-open cell wrap, one entry per column and
// per row of the iterated area, so the still routine does no cell-wrap
// division per pixel.
#pragma once

#include "host/HostInterface.h"
#include "mapping/SampleContext.h"

#include <vector>

namespace ornavel {

struct CellOffsetTables {
    std::vector<double> columns;
    std::vector<double> rows;
};

// Fills tables for the columns and rows of area from the shutter-open
// placement, scale and grid already in sample, and points sample at them.
// An area too large for a table (or empty) gets none: the routine then wraps
// each pixel itself. tables must outlive the iterate call.
template <typename Pixel>
void FillCellOffsetTables(SampleContext<Pixel>& sample, const HostRect& area, CellOffsetTables& tables);

} // namespace ornavel
