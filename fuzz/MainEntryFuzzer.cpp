// A hostile host drives the module through MainEntry: every record, value and
// callback result comes from the fuzz input (HostileHost.h). Whatever the
// host does, the module must not crash, trip a sanitizer, touch memory it was
// not given, or keep a suite or a parameter record past the command; and it
// must answer 0, 4, 516 or a code the host returned during the command.
#include "host/HostInterface.h"

#include "FuzzInput.h"
#include "HostileHost.h"

#include <cstdint>
#include <iterator>
#include <memory>

namespace ornavel::fuzz {

namespace {

    // Commands in the order of the command table, then the unlisted ones
    // the entry must answer with 0.
    constexpr int32_t kCommands[] = { kCommandAbout, kCommandGlobalSetup, kCommandParamSetup, kCommandRender,
        kCommandSmartPreRender, kCommandSmartRender, kCommandRender, kCommandSmartRender };
    constexpr int32_t kOtherCommands[] = { 2, 3, 5, 12, 25, -1 };

    int32_t TakeCommand(FuzzInput& in)
    {
        const uint8_t tag = TakeByte(in);
        if (tag < 0xC0)
            return kCommands[tag % std::size(kCommands)];
        if (tag < 0xF0)
            return kOtherCommands[tag % std::size(kOtherCommands)];
        return static_cast<int32_t>(TakeWord(in));
    }

    void RunCommand(HostileHost& host, int32_t command)
    {
        // A host may also pass no record at all where one belongs.
        const uint8_t missing = TakeMask(host.in);
        CallInfo* callInfo = (missing & 1) ? nullptr : host.callInfo.get();
        CallResult* callResult = (missing & 2) ? nullptr : host.callResult.get();
        ParamArray params = (missing & 4) ? nullptr : host.params.get();
        World* output = (missing & 8) ? nullptr : &host.output->record;
        void* extra = nullptr;
        if (!(missing & 16)) {
            if (command == kCommandSmartPreRender)
                extra = host.preRenderExtra.get();
            else if (command == kCommandSmartRender)
                extra = host.smartRenderExtra.get();
        }

        OpenBooks(host);
        const HostError result = MainEntry(command, callInfo, callResult, params, output, extra);
        CloseBooks(host, result);
        if (static_cast<uint32_t>(command) > 24 && result != kHostErrNone)
            ModuleFault("an unlisted command that did not answer 0");
    }

} // namespace

} // namespace ornavel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ornavel::fuzz;
    std::unique_ptr<HostileHost> host = BuildHostileHost(data, size);
    SetAnsweringHost(host.get());
    const int commands = 1 + TakeByte(host->in) % 6;
    for (int i = 0; i < commands; ++i)
        RunCommand(*host, TakeCommand(host->in));
    SetAnsweringHost(nullptr);
    return 0;
}
