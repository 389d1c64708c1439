/*
 * Turns a caught exception into an exit status and a message by rethrowing it and matching its
 * type. The specific types stand before std::exception, which would otherwise take them and report
 * bad input or a module's error as an internal failure.
 */
#include "CliError.h"

#include "minihost/MiniHost.h"

#include <new>

namespace ornavel::cli {

// The pointer must hold an exception, as rethrowing a null one is undefined.
FailureReport ReportFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const InputError& error) {
        return { kExitBadInput, error.what() };
    } catch (const minihost::InputError& error) {
        return { kExitBadInput, error.what() };
    } catch (const minihost::LoadError& error) {
        return { kExitBadInput, error.what() };
    } catch (const ModuleFailure& failure) {
        return { kExitModuleFailure, failure.what() };
    } catch (const minihost::RenderError& error) {
        return { kExitModuleFailure, error.what() };
    } catch (const std::bad_alloc&) {
        return { kExitInternalFailure, "out of memory" };
    } catch (const std::exception& error) {
        return { kExitInternalFailure, std::string("internal error: ") + error.what() };
    } catch (...) {
        return { kExitInternalFailure, "internal error: an unknown failure" };
    }
}

} // namespace ornavel::cli
