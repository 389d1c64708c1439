// The real module's exports, for a stand-in module of the renderer's tests
// that hands most of its work on to it (ORNAVEL_MODULE, the real module's
// path, is given by the build). RealModule.cpp hands registration on.
#pragma once

#include "host/HostInterface.h"

#include <dlfcn.h>

namespace ornavel::test {

inline void* RealModule()
{
    static void* const library = dlopen(ORNAVEL_MODULE, RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function> Function RealExport(const char* name)
{
    void* library = RealModule();
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

} // namespace ornavel::test
