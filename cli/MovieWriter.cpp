/*
 * Encodes a movie by running ffmpeg as a child process and feeding it raw frames through a pipe.
 * The constructor starts the child, WriteFrame sends one converted frame per call in playing
 * order, and Finish ends the stream and commits the pending file once ffmpeg has succeeded. What
 * ffmpeg prints as errors lands in a temporary log, which supplies the reason when a write fails.
 * Destroying the writer without Finish stops the child and commits nothing.
 */
#include "MovieWriter.h"

#include "CliError.h"
#include "OneLine.h"
#include "WorldConversion.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ornavel::cli {

namespace {
    // Writes all of data, resuming after interruptions; false when the
    // reader has gone.
    bool WriteAll(int fd, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (size > 0) {
            // A pipe may take fewer bytes than offered: if 60 of 100 are taken, the next round
            // offers the remaining 40.
            const ssize_t written = write(fd, bytes, size);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            bytes += written;
            size -= size_t(written);
        }
        return true;
    }
} // namespace

std::vector<std::string> FfmpegArguments(
    const MovieFormat& format, bool sixteenBit, const std::string& outputPath)
{
    // Raw video has no header, so the options before "-i" must describe exactly what WriteFrame
    // sends. ffmpeg cuts the stream into frames by size alone: 1920x1080 in rgba is 1920 * 1080 *
    // 4 = 8294400 bytes, in rgba64le twice that. The rate stays a fraction so that 30000/1001 is
    // not rounded.
    std::vector<std::string> args = { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f",
        "rawvideo", "-pix_fmt", sixteenBit ? "rgba64le" : "rgba", "-video_size",
        std::to_string(format.width) + "x" + std::to_string(format.height), "-framerate",
        std::to_string(format.fpsNumerator) + "/" + std::to_string(format.fpsDenominator), "-i", "pipe:0" };
    // The first two choices use pixel formats with an alpha plane; the H.264 one has none. Any
    // other container name also ends up with H.264.
    if (format.container == "mov") {
        args.insert(args.end(), { "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le" });
    } else if (format.container == "webm") {
        args.insert(args.end(), { "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-crf", "30", "-b:v", "0" });
    } else {
        // H.264 in 4:2:0 needs even sizes: an odd edge gets one more black
        // row or column.
        args.insert(args.end(),
            { "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p", "-vf",
                "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-movflags", "+faststart" });
    }
    // The container is named outright and the "file:" prefix keeps ffmpeg
    // from reading anything in the name as a protocol or pattern.
    args.insert(args.end(), { "-f", format.container, "file:" + outputPath });
    return args;
}

MovieWriter::MovieWriter(PendingFile& file, const MovieFormat& format, minihost::Depth depth)
    : file_(file)
    , format_(format)
    , sixteenBit_(depth != minihost::Depth::Bits8)
{
    // A file rather than a second pipe: ffmpeg can never stall on error output that nobody reads
    // while frames are being sent.
    log_ = std::tmpfile();
    int fds[2];
    // Close-on-exec keeps the write end out of ffmpeg, which would otherwise hold its own input
    // open and never see it end. The copies made by dup2 below do not inherit the flag.
    if (!log_ || pipe2(fds, O_CLOEXEC) != 0)
        throw InputError(std::string("cannot start ffmpeg: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(log_), 2);

    const std::vector<std::string> args = FfmpegArguments(format, sixteenBit_, file.temporaryPath());
    // These pointers refer to the strings in args, which must stay alive and unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The renderer keeps its interrupt signals blocked for the thread that
    // takes them (PendingFile.h); ffmpeg starts with them unblocked, so that
    // it can be stopped.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    int spawned = 0;
    // posix_spawnp returns its error code instead of setting errno, so spawned carries it out of
    // the lambda for the message below.
    child_ = file_.StartWriter([&] {
        pid_t child = -1;
        spawned = posix_spawnp(&child, "ffmpeg", &actions, &attributes, argv.data(), environ);
        return spawned == 0 ? child : -1;
    });
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With the read end still open here, a write after ffmpeg's death would not fail but block
    // once the pipe was full.
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        child_ = -1;
        const std::string reason
            = spawned == ENOENT ? "ffmpeg is not installed, or not on PATH" : std::strerror(spawned);
        throw InputError(std::string("cannot start ffmpeg for \"") + file.finalPath() + "\": " + reason);
    }
    pipe_ = fds[1];
}

// After Finish, or a WriteFrame that failed, pipe_ and child_ are already -1 and only the log is
// left to close. Otherwise the child is terminated and waited for, so that no zombie remains.
MovieWriter::~MovieWriter()
{
    if (pipe_ >= 0)
        close(pipe_);
    if (child_ > 0) {
        kill(child_, SIGTERM);
        WaitForChild();
    }
    if (log_)
        std::fclose(log_);
}

void MovieWriter::WriteFrame(const minihost::HostWorld& world)
{
    static_assert(std::endian::native == std::endian::little, "frames go to ffmpeg as little-endian samples");
    // Every depth except 8-bit is sent as 16-bit samples, matching the pixel format given to
    // ffmpeg at the start.
    const FileImage frame
        = WorldToFile(world, sixteenBit_ ? minihost::Depth::Bits16 : minihost::Depth::Bits8);
    const bool written = std::visit(
        [&](const auto& samples) {
            // size() counts samples, not bytes, hence the factor: a 16-bit RGBA pixel is 4 * 2 = 8
            // bytes.
            return WriteAll(pipe_, samples.data(), samples.size() * sizeof(samples[0]));
        },
        frame.samples);
    if (!written) {
        // ffmpeg has gone; let it finish saying why.
        close(pipe_);
        pipe_ = -1;
        WaitForChild();
        throw InputError(
            "cannot write \"" + file_.finalPath() + "\": ffmpeg stopped taking frames: " + FfmpegMessage());
    }
}

void MovieWriter::Finish()
{
    // Closing the pipe is how ffmpeg learns that the last frame has come. It must happen before
    // the wait, or both processes would wait for each other.
    close(pipe_);
    pipe_ = -1;
    const int status = WaitForChild();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw InputError("cannot write \"" + file_.finalPath() + "\": ffmpeg failed: " + FfmpegMessage());
    file_.Commit();
}

// Needs a child that has not been waited for yet, since waitpid with -1 would take any child.
// Returns the raw status, which Finish decodes. Clearing child_ keeps the destructor from
// signalling a process number that may since belong to another process.
int MovieWriter::WaitForChild()
{
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) { }
    file_.WriterEnded();
    child_ = -1;
    return status;
}

// Called after WaitForChild, when the log is complete. The child shares the log's file position,
// so it has to be rewound before reading.
std::string MovieWriter::FfmpegMessage()
{
    std::string message;
    std::fflush(log_);
    std::rewind(log_);
    char buffer[512];
    size_t got = 0;
    // Stops after at most 4096 bytes: seven full pieces make 3584, still under 4000, so an eighth
    // is added and then no more.
    while ((got = std::fread(buffer, 1, sizeof buffer, log_)) > 0 && message.size() < 4000)
        message.append(buffer, got);
    // ffmpeg may explain itself over several lines; the renderer says it on one.
    message = OneLine(message);
    return message.empty() ? std::string("it said nothing") : message;
}

} // namespace ornavel::cli
