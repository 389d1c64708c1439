/*
 * Holds one process-wide thread pool, built on the first call.
 */
#include "EncoderThreads.h"

namespace ornavel::cli {

minihost::ThreadPool& EncoderThreads()
{
    static minihost::ThreadPool pool(0);
    return pool;
}

} // namespace ornavel::cli
