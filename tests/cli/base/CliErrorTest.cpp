#include "CliError.h"

#include "minihost/MiniHost.h"

#include <gtest/gtest.h>

#include <new>

namespace ornavel::cli {

namespace {

    template <typename Failure> std::exception_ptr Thrown(Failure failure)
    {
        return std::make_exception_ptr(failure);
    }

} // namespace

TEST(ReportFailure, EachFailureHasItsStatusAndOnlyTheModulesOwnBlameTheModule)
{
    const struct {
        const char* what;
        std::exception_ptr failure;
        ExitStatus status;
        std::string message;
    } cases[] = {
        { "renderer input", Thrown(InputError("--size: no")), kExitBadInput, "--size: no" },
        { "host input", Thrown(minihost::InputError("Size: 0")), kExitBadInput, "Size: 0" },
        { "load", Thrown(minihost::LoadError("no module")), kExitBadInput, "no module" },
        { "module failure", Thrown(ModuleFailure("frame 3", 37)), kExitModuleFailure,
            "frame 3: the module reported error 37" },
        { "render error", Thrown(minihost::RenderError(24, 37)), kExitModuleFailure,
            "the module answered command 24 with error code 37" },
        { "out of memory", Thrown(std::bad_alloc()), kExitInternalFailure, "out of memory" },
        { "a fault", Thrown(std::logic_error("row 9 of 4")), kExitInternalFailure,
            "internal error: row 9 of 4" },
        { "anything", Thrown(42), kExitInternalFailure, "internal error: an unknown failure" },
    };
    for (const auto& c : cases) {
        const FailureReport report = ReportFailure(c.failure);
        EXPECT_EQ(report.status, c.status) << c.what;
        EXPECT_EQ(report.message, c.message) << c.what;
        if (c.status == kExitInternalFailure) {
            EXPECT_EQ(report.message.find("module"), std::string::npos) << c.what;
        }
    }
}

} // namespace ornavel::cli
