/*
 * Looks an address up with dladdr and answers a failed lookup with an empty path.
 */
#include "frei0r/LibraryPath.h"

#include <dlfcn.h>

namespace ornavel::frei0r {

std::filesystem::path LibraryContaining(const void* address)
{
    Dl_info info {};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

} // namespace ornavel::frei0r
