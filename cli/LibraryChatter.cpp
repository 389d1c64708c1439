#include "LibraryChatter.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace ornavel::cli {

void WithoutLibraryChatter(const std::function<void()>& body)
{
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0)
        dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0)
        close(nowhere);
    struct PutBack {
        int saved;
        ~PutBack()
        {
            if (saved < 0)
                return;
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    } putBack { saved };
    body();
}

} // namespace ornavel::cli
