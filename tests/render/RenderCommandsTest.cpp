#include "support/FakeHost.h"

#include <gtest/gtest.h>

namespace ornavel::test {

TEST(RenderCommands, WithoutSuiteAccessEveryRenderCommandEndsWith516BeforeAnythingElse)
{
    FakeWorld input(kPixelFormatArgb32, 4, 4);
    FakeWorld output(kPixelFormatArgb32, 4, 4);
    for (const int32_t command : { kCommandRender, kCommandSmartPreRender, kCommandSmartRender }) {
        FakeHost host;
        host.callInfo.suiteAccess = nullptr;
        host.SetDefaultParameters(4, 4);
        host.layerBounds = { 0, 0, 4, 4 };
        HostError result = 0;
        if (command == kCommandRender)
            result = host.ClassicRender(input, output);
        else if (command == kCommandSmartPreRender)
            result = host.SmartPreRender({ 0, 0, 4, 4 });
        else
            result = host.SmartRender(&input, &output, { 0, 0, 4, 4 });
        EXPECT_EQ(result, kHostErrInternal) << command;
        EXPECT_TRUE(host.log.empty()) << command;
        EXPECT_EQ(output.formatQueries, 0);
    }
}

TEST(RenderCommands, MissingRecordsAre516RatherThanFollowed)
{
    FakeHost host;
    FakeWorld output(kPixelFormatArgb32, 4, 4);
    ParamRecord* noRecords[6] = {};
    SmartPreRenderExtra emptyPreRender {};
    SmartRenderExtra emptyRender {};

    EXPECT_EQ(host.Call(kCommandRender, nullptr, &output.world), kHostErrInternal);
    EXPECT_EQ(host.Call(kCommandRender, noRecords, &output.world), kHostErrInternal);
    EXPECT_EQ(MainEntry(kCommandRender, &host.callInfo, nullptr, host.paramPointers, &output.world, nullptr),
        kHostErrInternal);
    // Classic render without an output world: no format, nothing rendered.
    EXPECT_EQ(host.Call(kCommandRender, host.paramPointers, nullptr), kHostErrInternal);
    for (const int32_t command : { kCommandSmartPreRender, kCommandSmartRender }) {
        EXPECT_EQ(host.Call(command, host.paramPointers, nullptr, nullptr), kHostErrInternal) << command;
        EXPECT_EQ(MainEntry(command, nullptr, nullptr, nullptr, nullptr, nullptr), kHostErrInternal)
            << command;
    }
    EXPECT_EQ(
        host.Call(kCommandSmartPreRender, host.paramPointers, nullptr, &emptyPreRender), kHostErrInternal);
    EXPECT_EQ(host.Call(kCommandSmartRender, host.paramPointers, nullptr, &emptyRender), kHostErrInternal);
    EXPECT_TRUE(host.checkouts.empty());
    EXPECT_TRUE(host.iterations.empty());
    EXPECT_TRUE(host.Balanced());
}

} // namespace ornavel::test
