// ornavel-decode: the renderer's movie decoder, a process of its own so that
// a decoder that fails on a damaged file fails alone (the preview server
// runs for hours). The renderer starts it and reads its standard output:
//   ornavel-decode index FILE STREAM DECODER
//   ornavel-decode frames FILE STREAM DECODER
//   ornavel-decode timed WIDTH HEIGHT PIXFMT TBNUM TBDEN
// STREAM -1 is the first video stream, DECODER "-" libav's own. FILE "-" is
// the movie on standard input, read once in order: its frames then come
// after a line describing its streams (StreamDescription.h). The frames'
// start and filter graph come on descriptor 3 (FrameWriting.h). timed turns
// the renderer's frames, each with its time, into a NUT stream for the
// encoder (TimedFrames.h). What goes wrong is one line on standard error,
// exit 1. While an index is made, or a pipe brings nothing, an "alive" line
// every few seconds tells the renderer that the helper is still at work
// (Heartbeat.h).
#include "FrameWriting.h"
#include "Heartbeat.h"
#include "LibavInput.h"
#include "MovieIndexing.h"
#include "Numbers.h"
#include "TimedFrames.h"

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace ornavel::decode;
    std::signal(SIGPIPE, SIG_IGN);
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 6 && args[0] == "timed")
            return WriteTimedFrames(
                { Number(args[1]), Number(args[2]), args[3], Number(args[4]), Number(args[5]) });
        if (args.size() >= 4) {
            const std::string decoder = args[3] == "-" ? "" : args[3];
            const int64_t number = Number(args[2]);
            if (number < -1 || number > INT32_MAX)
                throw std::out_of_range(args[2]);
            const int stream = int(number);
            if (args[0] == "index" && args.size() == 4) {
                const Heartbeat heartbeat;
                return WriteIndex(args[1], stream, decoder);
            }
            if (args[0] == "frames" && args.size() == 4)
                return WriteFrames({ args[1], stream, decoder });
        }
        std::fprintf(stderr,
            "usage: ornavel-decode index|frames FILE STREAM DECODER, or timed WIDTH HEIGHT PIXFMT TBNUM "
            "TBDEN\n");
        return 2;
    } catch (const DecodeError& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "ornavel-decode: a number is not one\n");
    } catch (const std::out_of_range&) {
        std::fprintf(stderr, "ornavel-decode: a number is out of range\n");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "out of memory\n");
    } catch (const std::exception& error) {
        // A thread the index could not start, say: one line and status 1,
        // not an abort.
        std::fprintf(stderr, "ornavel-decode: %s\n", error.what());
    }
    return 1;
}
