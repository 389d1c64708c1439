#include "MovieWriter.h"

#include "ChildPipe.h"
#include "ChildProcess.h"
#include "CliError.h"
#include "InstalledFiles.h"
#include "RawFrames.h"
#include "TextHelpers.h"
#include "WorldConversion.h"
#include "YuvFrames.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli {

namespace {
    // Seconds as ffmpeg reads them, to the microsecond.
    std::string Seconds(double seconds)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%.6f", std::max(seconds, 0.0));
        return text;
    }

    // Rows per piece a frame goes to ffmpeg in: a few MB at a time, so no
    // copy of the whole frame is made.
    int32_t BandRows(const minihost::HostWorld& world, bool sixteenBit)
    {
        const int64_t rowBytes = int64_t(world.width()) * 4 * (sixteenBit ? 2 : 1);
        return int32_t(
            std::clamp<int64_t>((int64_t(4) << 20) / std::max<int64_t>(rowBytes, 1), 1, world.height()));
    }

    // Full alpha in a world's channels (WorldConversion.h).
    template <typename Channel> constexpr Channel kOpaque = Channel(255);
    template <> constexpr uint16_t kOpaque<uint16_t> = 32768;
    template <> constexpr float kOpaque<float> = 1.0f;

    // Whether any pixel of the world is less than opaque.
    bool HoldsTransparency(const minihost::HostWorld& world)
    {
        return minihost::VisitDepth(world.depth(), [&](auto tag) {
            using Pixel = typename decltype(tag)::Type;
            const auto opaque = kOpaque<minihost::ChannelOf<Pixel>>;
            for (int32_t y = 0; y < world.height(); ++y) {
                const Pixel* row = world.Row<Pixel>(y);
                for (int32_t x = 0; x < world.width(); ++x)
                    if (row[x].alpha < opaque)
                        return true;
            }
            return false;
        });
    }

    // ffmpeg reads each raw frame into a packet of its own. Above 32 MiB (a
    // 4K frame of 16-bit samples) the C library maps every such packet
    // afresh and the kernel clears it page by page, on the thread that
    // reads the pipe, which then holds the encoder back; with the threshold
    // above the frame the memory is kept and used again. A setting of the
    // user's own is left as it is.
    std::vector<std::string> LargeFrameMemory(int64_t frameBytes)
    {
        constexpr int64_t kMappedAbove = int64_t(32) << 20;
        if (frameBytes <= kMappedAbove || std::getenv("GLIBC_TUNABLES"))
            return {};
        return { "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=" + std::to_string(2 * frameBytes)
            + ":glibc.malloc.trim_threshold=" + std::to_string(8 * frameBytes) };
    }

    // The samples the frames go to ffmpeg in when it converts them.
    RawSamples RawSamplesOf(const VideoEncoding& encoding)
    {
        if (encoding.bitsPerSample > 8)
            return RawSamples::Rgba16;
        return encoding.bgraFrames ? RawSamples::Bgra8 : RawSamples::Rgba8;
    }

    // The raw frames the encoder (or the helper that times them) reads:
    // libav's name of their pixel format, their size and their bytes.
    struct RawFrames {
        const char* pixelFormat;
        int32_t width;
        int32_t height;
        int64_t bytes;
    };

    RawFrames RawFramesOf(const MovieFormat& format)
    {
        if (format.encoding.yuv420Frames) {
            const int32_t width = EvenSize(format.width);
            const int32_t height = EvenSize(format.height);
            return { "yuv420p", width, height, int64_t(width) * height * 3 / 2 };
        }
        const RawSamples samples = RawSamplesOf(format.encoding);
        return { RawFormatName(samples), format.width, format.height,
            int64_t(format.width) * format.height * (samples == RawSamples::Rgba16 ? 8 : 4) };
    }
} // namespace

// ffprobe counting the packets of the first video stream of input. Every
// frame is one packet of it in each of our codecs; counting packets reads
// the file without decoding it. fromList: input is a concat list of one
// file (given later on descriptor 3), which ffprobe reads as that file.
std::vector<std::string> CountArguments(const std::string& input, bool fromList)
{
    std::vector<std::string> args = { "ffprobe", "-v", "error" };
    if (fromList)
        args.insert(args.end(), { "-protocol_whitelist", "file,pipe", "-f", "concat", "-safe", "0" });
    args.insert(args.end(),
        { "-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of",
            "default=noprint_wrappers=1:nokey=1", "-i", input });
    return args;
}

std::string ListOf(const std::string& path)
{
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error || absolute.find_first_of("\r\n") != std::string::npos)
        return {};
    std::string entry = "file 'file:";
    for (const char c : absolute)
        entry += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return entry + "'\n";
}

std::vector<std::string> AudioInputArguments(const AudioCut& audio)
{
    if (audio.streams.empty())
        return {};
    return { "-ss", Seconds(audio.startSeconds), "-t", Seconds(audio.seconds), "-i", "file:" + audio.path };
}

std::vector<std::string> AudioOutputArguments(const MovieFormat& format, int input)
{
    const AudioCut& audio = format.audio;
    std::vector<std::string> args;
    for (size_t k = 0; k < audio.streams.size(); ++k) {
        const std::string encoder = AudioEncoderFor(format.encoding.container, audio.streams[k].codec);
        args.insert(args.end(),
            { "-map", std::to_string(input) + ":" + std::to_string(audio.streams[k].index),
                "-c:a:" + std::to_string(k), encoder });
    }
    // The seek lands on the input's key frame before the cut, and copied
    // audio would start there: packets before the cut (times below 0 after
    // the seek) are dropped. Frames of the video all lie at 0 and after.
    if (!audio.streams.empty())
        args.insert(args.end(), { "-ss", "0" });
    return args;
}

std::vector<std::string> FfmpegArguments(const MovieFormat& format, const std::string& outputPath)
{
    const RawFrames raw = RawFramesOf(format);
    const bool timed = !format.times.pts.empty();
    std::vector<std::string> args = { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f",
        timed ? "nut" : "rawvideo" };
    // NUT names the pixel format and size itself, and each frame's time.
    if (!timed)
        args.insert(args.end(), { "-pix_fmt", raw.pixelFormat });
    if (format.encoding.yuv420Frames)
        args.insert(args.end(),
            { "-color_range", format.encoding.colour.range, "-colorspace", format.encoding.colour.matrix });
    else
        args.insert(args.end(), { "-color_range", "pc" });
    if (!timed)
        args.insert(args.end(),
            { "-video_size", std::to_string(raw.width) + "x" + std::to_string(raw.height), "-framerate",
                std::to_string(format.fpsNumerator) + "/" + std::to_string(format.fpsDenominator) });
    args.insert(args.end(), { "-i", "pipe:0" });
    const std::vector<std::string> audioInput = AudioInputArguments(format.audio);
    args.insert(args.end(), audioInput.begin(), audioInput.end());
    args.insert(args.end(), { "-map", "0:v:0" });
    const std::vector<std::string> audioOutput = AudioOutputArguments(format, 1);
    args.insert(args.end(), audioOutput.begin(), audioOutput.end());
    // Each frame is encoded at its own time, in the ticks of the input's
    // clock, which the container keeps or rounds to its own.
    if (timed) {
        args.insert(args.end(),
            { "-fps_mode:v", "passthrough", "-enc_time_base:v",
                std::to_string(format.times.num) + "/" + std::to_string(format.times.den) });
        // NUT holds no durations, and an MP4 or MOV whose last packet has
        // none ends at that packet's time and leaves its frame out: each
        // packet lasts the last frame's duration, which only the last one's
        // end takes from (the others end where the next begins).
        if (format.encoding.muxer == "mp4" || format.encoding.muxer == "mov")
            args.insert(args.end(),
                { "-bsf:v",
                    "setts=pts=PTS:dts=DTS:duration="
                        + std::to_string(format.times.lastDuration * format.times.num) + "/"
                        + std::to_string(format.times.den) + "/TB" });
    }
    const size_t encoding = args.size();
    args.insert(args.end(), format.encoding.arguments.begin(), format.encoding.arguments.end());
    // Pixels that are not square, and frames woven from two fields, are
    // tagged on the frames, which every encoder and container passes on:
    // the frames go in without a shape or fields.
    std::string frameTags;
    if (format.aspectNumerator != format.aspectDenominator) {
        const std::int64_t common = std::gcd(format.aspectNumerator, format.aspectDenominator);
        frameTags = "setsar=sar=" + std::to_string(format.aspectNumerator / common) + "/"
            + std::to_string(format.aspectDenominator / common) + ":max=" + std::to_string(INT32_MAX) + ",";
    }
    if (!format.fields.empty()) {
        frameTags += "setfield=" + format.fields + ",";
        // -top names the field shown first: without it ffmpeg tags
        // top-first frames "tb", which readers take for bottom first. The
        // encoders that code fields say so in the stream too.
        const bool top = format.fields == "tff";
        args.insert(args.end(), { "-top", top ? "1" : "0" });
        // Added to the encoding's own x264 parameters (its fixed threads):
        // ffmpeg takes only the last -x264-params.
        if (format.encoding.codec == VideoCodec::H264) {
            const auto params
                = std::find(args.begin() + std::ptrdiff_t(encoding), args.end(), "-x264-params");
            if (params == args.end() || params + 1 == args.end())
                args.insert(args.end(), { "-x264-params", top ? "tff=1" : "bff=1" });
            else
                params[1] += top ? ":tff=1" : ":bff=1";
        }
        if (format.encoding.codec == VideoCodec::ProRes)
            args.insert(args.end(), { "-flags", "+ildct" });
    }
    if (!frameTags.empty()) {
        const auto filter = std::find(args.begin() + std::ptrdiff_t(encoding), args.end(), "-vf");
        if (filter == args.end() || filter + 1 == args.end())
            throw std::logic_error("the encoding has no frame filter to tag the frames on");
        filter[1] = frameTags + filter[1];
    }
    if (!format.timecode.empty())
        args.insert(args.end(), { "-timecode", format.timecode });
    // The container is named outright and the "file:" prefix keeps ffmpeg
    // from reading anything in the name as a protocol or pattern.
    args.insert(
        args.end(), { "-f", format.encoding.muxer, outputPath == "-" ? "pipe:1" : "file:" + outputPath });
    return args;
}

MovieWriter::MovieWriter(PendingFile& file, const MovieFormat& format)
    : file_(&file)
    , format_(format)
    , sixteenBit_(format.encoding.bitsPerSample > 8)
{
    Start(FfmpegArguments(format, file.temporaryPath()), -1);
    // The check of the finished movie starts now and waits for its name, so
    // that its start-up does not come after the last frame. Without it the
    // check starts at the end, as it can.
    try {
        check_ = std::make_unique<ChildPipe>(CountArguments("pipe:3", true), "to check the movie", true);
    } catch (const InputError&) {
    }
}

MovieWriter::MovieWriter(int out, const MovieFormat& format)
    : out_(out)
    , format_(format)
    , sixteenBit_(format.encoding.bitsPerSample > 8)
{
    Start(FfmpegArguments(format, "-"), out);
}

void MovieWriter::Start(const std::vector<std::string>& args, int out)
{
    log_ = OpenChildLog();
    int fds[2];
    if (!log_ || pipe2(fds, O_CLOEXEC) != 0)
        throw InputError(std::string("cannot start ffmpeg: ") + std::strerror(errno));

    int error = 0;
    const int64_t frameBytes = int64_t(format_.width) * format_.height * 4 * (sixteenBit_ ? 2 : 1);
    const std::vector<std::string> settings = LargeFrameMemory(frameBytes);
    const bool started = StartChildren(args, fds[0], out, settings, error);
    close(fds[0]);
    if (!started) {
        close(fds[1]);
        const char* program = !format_.times.pts.empty() && timer_ <= 0 ? "ornavel-decode" : "ffmpeg";
        Stop();
        throw InputError(std::string("cannot start ") + program + " for " + Destination() + ": "
            + SpawnFailure(program, error));
    }
    pipe_ = fds[1];
    // For large frames a pipe of a MiB rather than 64 KiB: ffmpeg takes a
    // band in a few reads instead of dozens of wake-ups. Small frames keep
    // the default, and so do refused sizes.
    if (frameBytes > (int64_t(1) << 20))
        fcntl(pipe_, F_SETPIPE_SZ, 1 << 20);
    const int capacity = fcntl(pipe_, F_GETPIPE_SZ);
    capacity_ = uint64_t(std::max(capacity, 0));
    splicing_ = capacity > 0;
    // Written without blocking, so that an ffmpeg that stops reading is
    // noticed rather than waited for.
    fcntl(pipe_, F_SETFL, fcntl(pipe_, F_GETFL) | O_NONBLOCK);
}

bool MovieWriter::StartChildren(const std::vector<std::string>& args, int frames, int out,
    const std::vector<std::string>& settings, int& error)
{
    const auto spawn = [&](int in) {
        const auto encoder = [&] {
            return SpawnChild(args, { in, out, fileno(log_) }, error, false, false, settings);
        };
        child_ = file_ ? file_->StartWriter(encoder) : encoder();
        return child_ > 0;
    };
    if (format_.times.pts.empty())
        return spawn(frames);
    // The renderer's frames go to the helper, which times them and hands
    // them on to ffmpeg as NUT.
    int timed[2];
    if (pipe2(timed, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    const RawFrames raw = RawFramesOf(format_);
    if (raw.bytes > (int64_t(1) << 20))
        fcntl(timed[1], F_SETPIPE_SZ, 1 << 20);
    timer_ = SpawnChild({ BesideOrInstalled("ornavel-decode").string(), "timed", std::to_string(raw.width),
                            std::to_string(raw.height), raw.pixelFormat, std::to_string(format_.times.num),
                            std::to_string(format_.times.den) },
        { frames, timed[1], fileno(log_) }, error);
    close(timed[1]);
    const bool started = timer_ > 0 && spawn(timed[0]);
    close(timed[0]);
    return started;
}

std::string MovieWriter::TimerEnd(bool wait)
{
    if (timer_ <= 0)
        return "";
    int status = 0;
    if (!wait)
        kill(timer_, SIGKILL);
    while (waitpid(timer_, &status, 0) < 0 && errno == EINTR) { }
    timer_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    return "the helper that times the frames failed: " + DescribeChildEnd(status, log_);
}

MovieWriter::~MovieWriter()
{
    Stop();
    if (log_)
        std::fclose(log_);
}

void MovieWriter::Stop()
{
    if (pipe_ >= 0)
        close(pipe_);
    pipe_ = -1;
    if (child_ > 0) {
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) { }
        Ended();
    }
    child_ = -1;
    TimerEnd(false);
}

void MovieWriter::Ended()
{
    if (file_)
        file_->WriterEnded();
    child_ = -1;
}

std::string MovieWriter::Destination() const
{
    return file_ ? "\"" + file_->finalPath() + "\"" : std::string("the movie to standard output");
}

std::string MovieWriter::WhyItEnded(int status, const std::string& failed) const
{
    const std::string said = DescribeChildEnd(status, log_);
    const bool brokenPipe = (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
        || said.find("Broken pipe") != std::string::npos;
    if (!file_ && brokenPipe)
        return "the reader of standard output closed it before the movie was whole";
    return failed + ": " + said;
}

void MovieWriter::Fail(const std::string& what)
{
    Stop();
    throw InputError("cannot write " + Destination() + ": " + what);
}

namespace {
    // What a process has written so far (/proc/PID/io); 0 where it cannot
    // be told.
    uint64_t BytesWrittenBy(pid_t process)
    {
        std::FILE* io = std::fopen(("/proc/" + std::to_string(process) + "/io").c_str(), "r");
        if (!io)
            return 0;
        char line[128];
        unsigned long long written = 0;
        while (std::fgets(line, sizeof line, io))
            if (std::sscanf(line, "wchar: %llu", &written) == 1)
                break;
        std::fclose(io);
        return written;
    }
} // namespace

bool MovieWriter::FileGrew()
{
    if (!file_) {
        // A reader that takes its time (a player at its own speed) is no
        // hang of ffmpeg's: a full pipe counts as moving on.
        pollfd room { out_, POLLOUT, 0 };
        if (poll(&room, 1, 0) == 0)
            return true;
        const uint64_t written = BytesWrittenBy(child_);
        if (written == seenWritten_)
            return false;
        seenWritten_ = written;
        return true;
    }
    struct stat status { };
    if (stat(file_->temporaryPath().c_str(), &status) != 0 || status.st_size == seenSize_)
        return false;
    seenSize_ = status.st_size;
    return true;
}

void MovieWriter::WriteFrame(const minihost::HostWorld& world)
{
    static_assert(std::endian::native == std::endian::little, "frames go to ffmpeg as little-endian samples");
    if (!format_.encoding.keepsAlpha && !firstLosingAlpha_ && HoldsTransparency(world))
        firstLosingAlpha_ = framesSent_;
    if (!format_.times.pts.empty())
        SendTime();
    if (format_.encoding.yuv420Frames) {
        std::vector<uint8_t>& frame = yuvFrames_.Free(sent_, capacity_);
        WorldToYuv420(world, frame, YuvMatrixOf(format_.encoding.colour));
        Send(frame.data(), frame.size());
        yuvFrames_.Sent(frame, sent_);
    } else {
        const RawSamples samples = RawSamplesOf(format_.encoding);
        const int32_t band = BandRows(world, sixteenBit_);
        for (int32_t row = 0; row < world.height(); row += band) {
            std::vector<uint8_t>& piece = bands_.Free(sent_, capacity_);
            WorldToRaw(world, row, std::min(band, world.height() - row), samples, piece);
            Send(piece.data(), piece.size());
            bands_.Sent(piece, sent_);
        }
    }
    ++framesSent_;
}

void MovieWriter::SendTime()
{
    const FrameTimes& times = format_.times;
    const size_t frame = size_t(framesSent_);
    if (frame >= times.pts.size())
        Fail("the render sent more frames than it has times for");
    const int64_t duration
        = frame + 1 < times.pts.size() ? times.pts[frame + 1] - times.pts[frame] : times.lastDuration;
    const std::string header = "FRAME " + std::to_string(times.pts[frame]) + " " + std::to_string(duration)
        + " " + std::to_string(RawFramesOf(format_).bytes) + "\n";
    // Written, not spliced: the line does not outlive this call.
    Send(reinterpret_cast<const uint8_t*>(header.data()), header.size(), true);
}

void MovieWriter::Send(const uint8_t* bytes, size_t left, bool copied)
{
    using Clock = std::chrono::steady_clock;
    const auto limit = std::chrono::duration<double>(StallSeconds());
    auto lastProgress = Clock::now();
    while (left > 0) {
        ssize_t written = 0;
        if (splicing_ && !copied) {
            iovec piece { const_cast<uint8_t*>(bytes), left };
            written = vmsplice(pipe_, &piece, 1, SPLICE_F_NONBLOCK);
            if (written < 0 && (errno == EINVAL || errno == ENOSYS)) {
                // Refused: written from here on.
                splicing_ = false;
                continue;
            }
        } else {
            written = write(pipe_, bytes, left);
        }
        if (written > 0) {
            bytes += written;
            left -= size_t(written);
            sent_ += uint64_t(written);
            lastProgress = Clock::now();
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN) {
            // ffmpeg has gone; let it finish saying why.
            close(pipe_);
            pipe_ = -1;
            int status = 0;
            while (waitpid(child_, &status, 0) < 0 && errno == EINTR) { }
            Ended();
            // The helper between ends when ffmpeg does; ffmpeg's end says why.
            TimerEnd(true);
            Fail(WhyItEnded(status, "ffmpeg stopped taking frames"));
        }
        pollfd ready { pipe_, POLLOUT, 0 };
        poll(&ready, 1, 500);
        if (FileGrew())
            lastProgress = Clock::now();
        else if (Clock::now() - lastProgress > limit)
            Fail("ffmpeg took no frame for " + ShowNumber(StallSeconds()) + " s and was stopped");
    }
}

void MovieWriter::Finish()
{
    close(pipe_);
    pipe_ = -1;
    const std::optional<int> status = WaitWatching(child_, [this] { return FileGrew(); });
    Ended();
    if (!status)
        Fail("ffmpeg wrote nothing for " + ShowNumber(StallSeconds())
            + " s after the last frame and was stopped");
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        Fail(WhyItEnded(*status, "ffmpeg failed"));
    if (const std::string timer = TimerEnd(true); !timer.empty())
        Fail(timer);
    if (!file_)
        return;
    CheckFrameCount();
    file_->Commit();
}

void MovieWriter::CheckFrameCount()
{
    int status = 0;
    std::string out;
    std::string err;
    const std::string list = ListOf(file_->temporaryPath());
    if (check_ && !list.empty() && check_->GiveRest(list)) {
        out = check_->ReadAll();
        status = check_->Finish() ? 0 : 1;
        err = check_->Message();
    } else {
        // Not started, gone before it got the name, or a name no list holds.
        check_.reset();
        const FinishedRun probe = RunToEnd(CountArguments("file:" + file_->temporaryPath(), false));
        status = WIFEXITED(probe.status) ? WEXITSTATUS(probe.status) : 1;
        out = probe.out;
        err = probe.err;
    }
    check_.reset();
    if (status != 0)
        Fail("ffmpeg reported success, but the movie cannot be read: " + err);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::optional<int64_t> packets = ReadInteger(TrimBlanks(out));
    if (!packets || *packets != framesSent_)
        Fail("ffmpeg reported success, but the movie holds "
            + (packets ? std::to_string(*packets) : std::string("no")) + " of the "
            + std::to_string(framesSent_) + " frames sent");
}

} // namespace ornavel::cli
