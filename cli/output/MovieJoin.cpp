#include "MovieJoin.h"

#include "ChildProcess.h"
#include "CliError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>

namespace ornavel::cli {

namespace {
    // Runs ffmpeg writing into file (a pending file's temporary name)
    // until it ends, stopping it when the file stops growing for the stall
    // limit; InputError with ffmpeg's message when it fails.
    void RunFfmpeg(const std::vector<std::string>& args, PendingFile& file, const std::string& what)
    {
        std::FILE* log = OpenChildLog();
        if (!log)
            throw InputError("cannot start ffmpeg " + what + ": " + std::strerror(errno));
        int error = 0;
        const pid_t child = file.StartWriter([&] {
            return SpawnChild(args, { -1, -1, fileno(log) }, error);
        });
        if (child <= 0) {
            std::fclose(log);
            throw InputError("cannot start ffmpeg " + what + ": " + SpawnFailure("ffmpeg", error));
        }
        off_t seen = 0;
        const std::optional<int> status = WaitWatching(child, [&] {
            struct stat info { };
            if (stat(file.temporaryPath().c_str(), &info) != 0 || info.st_size == seen)
                return false;
            seen = info.st_size;
            return true;
        });
        file.WriterEnded();
        const std::string message = ReadLog(log);
        std::fclose(log);
        if (!status)
            throw InputError(
                "ffmpeg " + what + " wrote nothing for " + ShowNumber(StallSeconds()) + " s and was stopped");
        if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            throw InputError("ffmpeg failed " + what + ": " + message);
    }

    // Microseconds from the movie's start to the start of frame n, rounded:
    // the concat list's times, exact to the microsecond however many parts
    // come before.
    // In whole numbers, exactly: frame * den / num seconds, its whole
    // seconds and the remainder apart, so that nothing overflows.
    int64_t FrameStartMicroseconds(int64_t frame, const MovieFormat& format)
    {
        const int64_t num = format.fpsNumerator, den = format.fpsDenominator;
        const int64_t part = frame % num * den; // below 2^62
        const int64_t seconds = frame / num * den + part / num;
        const int64_t rest = part % num; // this many num-ths of a second, below 2^31
        return seconds * 1000000 + (rest * 2000000 + num) / (2 * num);
    }

    std::string MicrosecondsText(int64_t microseconds)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(microseconds / 1000000),
            static_cast<long long>(microseconds % 1000000));
        return text;
    }

    // A bitstream filter that puts each packet's times on the frame grid
    // of the movie's rate, in the time base of the stream: a part whose
    // container rounds times (Matroska to the millisecond) lands where one
    // render of all the frames puts them. Times that are unset stay unset.
    std::string FrameGridFilter(const MovieFormat& format)
    {
        const std::string rate
            = std::to_string(format.fpsNumerator) + "/" + std::to_string(format.fpsDenominator);
        const std::string period
            = std::to_string(format.fpsDenominator) + "/" + std::to_string(format.fpsNumerator);
        auto snap = [&](const std::string& time) {
            return "if(eq(" + time + "\\,NOPTS)\\,NOPTS\\,round(" + time + "*TB*" + rate + ")*" + period
                + "/TB)";
        };
        return "setts=pts=" + snap("PTS") + ":dts=" + snap("DTS");
    }

    // The encoding's arguments that the container takes rather than the
    // encoder (its tag for the codec, its layout flags), which a copy needs
    // as much as an encode.
    std::vector<std::string> ContainerArguments(const VideoEncoding& encoding)
    {
        std::vector<std::string> kept;
        const std::vector<std::string>& args = encoding.arguments;
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-tag:v" || args[i] == "-movflags")
                kept.insert(kept.end(), { args[i], args[i + 1] });
        return kept;
    }
} // namespace

int64_t CountPartFrames(const std::string& path, std::string& reason)
{
    const FinishedRun probe = RunToEnd(CountArguments("file:" + path, false));
    std::string out = probe.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::optional<int64_t> packets = ReadInteger(TrimBlanks(out));
    if (!WIFEXITED(probe.status) || WEXITSTATUS(probe.status) != 0 || !packets) {
        reason = WIFEXITED(probe.status) && WEXITSTATUS(probe.status) == 0 ? "ffprobe finds no video in it"
                                                                           : OneLine(probe.err);
        return -1;
    }
    return *packets;
}

void JoinMovieParts(PendingFile& file, const MovieFormat& format, const std::vector<MoviePart>& parts,
    const std::string& scratchFolder)
{
    if (format.fpsNumerator <= 0 || format.fpsDenominator <= 0)
        throw InputError("cannot join movie parts at " + std::to_string(format.fpsNumerator) + "/"
            + std::to_string(format.fpsDenominator) + " frames a second");
    const std::string container = format.encoding.container;
    std::string listText = "ffconcat version 1.0\n";
    int64_t frames = 0;
    for (const MoviePart& part : parts) {
        const std::string entry = ListOf(part.path);
        if (entry.empty())
            throw InputError("cannot join \"" + part.path + "\": a concat list cannot name it");
        // Each part's length is given, to the microsecond from the movie's
        // start, rather than read from its container.
        const int64_t start = FrameStartMicroseconds(frames, format);
        frames += part.frames;
        listText
            += entry + "duration " + MicrosecondsText(FrameStartMicroseconds(frames, format) - start) + "\n";
    }
    PendingFile list(scratchFolder + "/join.ffconcat");
    {
        std::ofstream out(list.temporaryPath(), std::ios::trunc);
        out << listText;
        out.close();
        if (!out)
            throw InputError("cannot write \"" + list.temporaryPath() + "\"");
    }

    const std::vector<std::string> quiet
        = { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y" };
    // The sound as a single render cuts it, in the output's container, so
    // that its packets keep their times when copied again.
    std::optional<PendingFile> audio;
    if (!format.audio.streams.empty()) {
        audio.emplace(scratchFolder + "/join-audio." + container);
        std::vector<std::string> args = quiet;
        const std::vector<std::string> input = AudioInputArguments(format.audio);
        const std::vector<std::string> output = AudioOutputArguments(format, 0);
        args.insert(args.end(), input.begin(), input.end());
        args.insert(args.end(), output.begin(), output.end());
        args.insert(args.end(), { "-f", format.encoding.muxer, "file:" + audio->temporaryPath() });
        RunFfmpeg(args, *audio, "cutting the sound of \"" + format.audio.path + "\"");
    }

    // The times as they are in the parts and the sound (-copyts): ffmpeg
    // would otherwise move the sound's start to 0.
    std::vector<std::string> args = quiet;
    args.insert(
        args.end(), { "-copyts", "-f", "concat", "-safe", "0", "-i", "file:" + list.temporaryPath() });
    if (audio)
        args.insert(args.end(), { "-i", "file:" + audio->temporaryPath() });
    args.insert(args.end(), { "-map", "0:v:0", "-c:v", "copy", "-bsf:v", FrameGridFilter(format) });
    if (audio)
        args.insert(args.end(), { "-map", "1:a", "-c:a", "copy" });
    const std::vector<std::string> containerArgs = ContainerArguments(format.encoding);
    args.insert(args.end(), containerArgs.begin(), containerArgs.end());
    if (!format.timecode.empty())
        args.insert(args.end(), { "-timecode", format.timecode });
    args.insert(args.end(), { "-f", format.encoding.muxer, "file:" + file.temporaryPath() });
    RunFfmpeg(args, file, "joining the parts into \"" + file.finalPath() + "\"");

    std::string reason;
    const int64_t joined = CountPartFrames(file.temporaryPath(), reason);
    if (joined != frames)
        throw InputError("cannot write \"" + file.finalPath() + "\": the joined movie holds "
            + (joined < 0 ? "no readable video (" + reason + ")"
                          : std::to_string(joined) + " of the " + std::to_string(frames) + " frames"));
    file.Commit();
}

} // namespace ornavel::cli
