// A world whose pixels the test owns, at one of the three depths. The world's
// hostData points back at it, so the host double's callbacks find its format
// and storage; it therefore neither copies nor moves.
#pragma once

#include "host/HostInterface.h"

#include <cstddef>
#include <vector>

namespace ornavel::test {

class FakeWorld {
public:
    // pixelFormat is one of the three host codes; a 16-bit world carries
    // kWorldFlagDeep as a host would. The extent is the whole world.
    FakeWorld(int32_t pixelFormat, int32_t width, int32_t height, int32_t originX = 0, int32_t originY = 0);
    FakeWorld(const FakeWorld&) = delete;
    FakeWorld& operator=(const FakeWorld&) = delete;

    static FakeWorld& From(const World* world) { return *static_cast<FakeWorld*>(world->hostData); }

    template <typename Pixel> Pixel& At(int32_t x, int32_t y)
    {
        return *reinterpret_cast<Pixel*>(storage.data()
            + static_cast<size_t>(y) * static_cast<size_t>(world.rowBytes)
            + static_cast<size_t>(x) * sizeof(Pixel));
    }

    // Every pixel a different colour, so a test sees which one was sampled.
    void FillPattern();
    bool SamePixels(const FakeWorld& other) const { return storage == other.storage; }

    int32_t pixelFormat;
    size_t pixelSize;
    // The world suite's format query takes no effect handle, so the world
    // counts the queries about it; with answersFormat false the query writes
    // nothing.
    int formatQueries = 0;
    bool answersFormat = true;
    World world {};
    std::vector<unsigned char> storage;
};

} // namespace ornavel::test
