// The module's error vocabulary. Inside a command every failure travels as a
// thrown 32-bit host error code, whether the effect finds a record missing or
// the host refuses a call: a refusal is thrown with the host's own code
// (CheckHost), never handed back through return values. Only the entry points
// catch, in CatchHostErrors, so nothing thrown ever reaches the host.
#pragma once

#include "host/HostInterface.h"

#include <new>

namespace ornavel {

// Throws code, by default the effect's own failure code 516. Never returns.
[[noreturn]] inline void ThrowHostError(HostError code = kHostErrInternal)
{
    throw static_cast<int32_t>(code);
}

// Throws 516 when a record the command needs is missing.
template <typename T> T& Require(T* pointer)
{
    if (pointer == nullptr)
        ThrowHostError();
    return *pointer;
}

// Passes a host call's refusal on: throws the host's code unless it is 0.
inline void CheckHost(HostError error)
{
    if (error != kHostErrNone)
        ThrowHostError(error);
}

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
