/*
 * Registers the benchmark groups, then runs those the command line selects.
 */
#include "bench/Registration.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so a leftover one ends the
    // program before anything is registered.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ornavel::bench::RegisterRoutineBenchmarks();
    ornavel::bench::RegisterFloorBenchmarks();
    ornavel::bench::RegisterFrameBenchmarks();
    ornavel::bench::RegisterPreviewBenchmarks();
    ornavel::bench::RegisterPreviewServerBenchmarks();
    ornavel::bench::RegisterFilterBenchmarks();
    ornavel::bench::RegisterPoolBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
