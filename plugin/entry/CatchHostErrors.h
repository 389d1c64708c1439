// The one place where thrown values become host error codes.
#pragma once

#include "host/HostInterface.h"

#include <new>

namespace ornavel {

// Runs body and returns its result; what it throws becomes the result:
// out of memory 4, a thrown 32-bit code itself, anything else 516.
template <typename Body> HostError CatchHostErrors(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kHostErrOutOfMemory;
    } catch (int32_t code) {
        return code;
    } catch (...) {
        return kHostErrInternal;
    }
}

} // namespace ornavel
