/*
 * Checks how a caught exception becomes an exit status, an HTTP status and a one-line message. The
 * first test goes through a table of exceptions and compares all three. The second turns
 * exceptions into a Failure value and throws again from it, as happens across the boundary of the
 * image object, and expects kind and message to survive.
 */
#include "CliError.h"

#include "minihost/MiniHost.h"

#include <gtest/gtest.h>

#include <new>

namespace ornavel::cli {

namespace {

    // Failure is deduced from the argument, so the pointer holds the exact type given, be it an
    // exception class or a plain int.
    template <typename Failure> std::exception_ptr Thrown(Failure failure)
    {
        return std::make_exception_ptr(failure);
    }

} // namespace

TEST(ReportFailure, EachFailureHasItsStatusAndOnlyTheModulesOwnBlameTheModule)
{
    // Both InputError classes, the renderer's and the host's, must end as bad input. A RenderError
    // built with a third argument names that frame; without one, its message names the command.
    const struct {
        const char* what;
        std::exception_ptr failure;
        ExitStatus status;
        int http;
        std::string message;
    } cases[] = {
        { "renderer input", Thrown(InputError("--size: no")), kExitBadInput, 400, "--size: no" },
        { "host input", Thrown(minihost::InputError("Size: 0")), kExitBadInput, 400, "Size: 0" },
        { "load", Thrown(minihost::LoadError("no module")), kExitBadInput, 400, "no module" },
        { "a frame the module refused", Thrown(minihost::RenderError(24, 37, 3)), kExitModuleFailure, 500,
            "frame 3: the module reported error 37" },
        { "a command the module refused", Thrown(minihost::RenderError(24, 37)), kExitModuleFailure, 500,
            "the module answered command 24 with error code 37" },
        { "out of memory", Thrown(std::bad_alloc()), kExitInternalFailure, 500, "out of memory" },
        { "a fault", Thrown(std::logic_error("row 9 of 4")), kExitInternalFailure, 500,
            "internal error: row 9 of 4" },
        { "anything", Thrown(42), kExitInternalFailure, 500, "internal error: an unknown failure" },
    };
    for (const auto& c : cases) {
        const FailureReport report = ReportFailure(c.failure);
        EXPECT_EQ(report.status, c.status) << c.what;
        EXPECT_EQ(report.message, c.message) << c.what;
        EXPECT_EQ(HttpStatusOf(ClassifyFailure(c.failure).kind), c.http) << c.what;
        // An internal failure must not send the user looking for a fault in the module, so its
        // line may not contain the word at all.
        if (c.status == kExitInternalFailure) {
            EXPECT_EQ(report.message.find("module"), std::string::npos) << c.what;
        }
    }
}

// What the image object reports comes back on the renderer's side as the
// same kind of failure with the same line, and a call that was done throws
// nothing.
TEST(ReportFailure, TheImageObjectsResultCodesThrowTheSameFailureAgain)
{
    EXPECT_NO_THROW(ThrowIfFailed(Failure {}));
    // One of each sort: bad input, out of memory, a standard exception with text, and an int that
    // carries no text of its own.
    for (const std::exception_ptr& failure : { Thrown(InputError("cannot read \"a.exr\"")),
             Thrown(std::bad_alloc()), Thrown(std::runtime_error("the library broke")), Thrown(7) }) {
        const Failure reported = ClassifyFailure(failure, "the image library failed without saying why");
        // A kind of None would make ThrowIfFailed return quietly, and there would be nothing to
        // compare.
        ASSERT_NE(reported.kind, FailureKind::None);
        std::exception_ptr again;
        try {
            ThrowIfFailed(reported);
        } catch (...) {
            // The exception_ptr keeps the exception alive after the handler ends, so it can be
            // classified twice below.
            again = std::current_exception();
        }
        // Still null if nothing was thrown; stop before it is passed on.
        ASSERT_TRUE(again);
        EXPECT_EQ(ClassifyFailure(again).kind, reported.kind) << reported.message;
        EXPECT_EQ(ReportFailure(again).message, FailureLine(reported));
    }
}
} // namespace ornavel::cli
