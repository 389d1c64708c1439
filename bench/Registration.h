// Each benchmark file registers its own benchmarks; the thread counts and
// the depths are only known at run time.
#pragma once

namespace ornavel::bench {

void RegisterRoutineBenchmarks(); // the per-pixel routines on one thread
void RegisterFloorBenchmarks(); // a plain rotated lookup and a copy of the frame
void RegisterFrameBenchmarks(); // whole frames through MainEntry and the stand-in host
void RegisterPreviewBenchmarks(); // the preview: a parameter change to image bytes
void RegisterPreviewServerBenchmarks(); // the preview server's answer under 100 slow clients
void RegisterFilterBenchmarks(); // whole frames through the frei0r filter's f0r_update
void RegisterPoolBenchmarks(); // the machine's ceiling through the thread pool, and its wake-up

} // namespace ornavel::bench
