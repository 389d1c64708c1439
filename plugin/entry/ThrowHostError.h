// Errors inside a command travel as a thrown 32-bit host error code; only the
// command entry catches them.
#pragma once

#include "host/HostInterface.h"

namespace ornavel {

// Throws the effect's own failure code, 516. Never returns.
[[noreturn]] void ThrowHostError();

// Throws 516 when a record the command needs is missing.
template <typename T> T& Require(T* pointer)
{
    if (pointer == nullptr)
        ThrowHostError();
    return *pointer;
}

} // namespace ornavel
