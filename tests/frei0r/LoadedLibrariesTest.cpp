#include "frei0r/LoadedLibraries.h"

#include <gtest/gtest.h>

namespace ornavel::frei0r {
namespace {

    TEST(LoadedLibraries, RefusesOnlyFfmpegWidthsItWouldPad)
    {
        struct Case {
            const char* caller;
            unsigned width;
            bool refused;
        };
        const Case cases[] = {
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 1000, true },
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 8, true },
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 1008, false },
            { "/usr/lib/x86_64-linux-gnu/libavfilter.so.8", 1920, false },
            { "/usr/lib/x86_64-linux-gnu/mlt-7/libmltfrei0r.so", 1000, false },
            { "", 7, false },
        };
        for (const Case& c : cases)
            EXPECT_EQ(PaddedRowsRefusal(c.caller, c.width).has_value(), c.refused)
                << c.caller << ", width " << c.width;
    }

    TEST(LoadedLibraries, MessageNamesTheWidthAndTheWayOut)
    {
        const auto message = PaddedRowsRefusal("libavfilter.so.8", 1000);
        ASSERT_TRUE(message.has_value());
        EXPECT_NE(message->find("1000 pixels"), std::string::npos) << *message;
        EXPECT_NE(message->find("multiple of 16 pixels"), std::string::npos) << *message;
    }

} // namespace
} // namespace ornavel::frei0r
