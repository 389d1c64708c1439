// The renderer's answer to files and tools that let it down: broken or
// impossible input images, a place it may not write, an encoder that is
// missing or gives up half way, and an interrupted sequence. Each ends with
// one line that says why, and nothing half-written is left behind.
#include "ChildProcess.h"
#include "ImageFile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ornavel::cli::test {

namespace {
    const std::string kInput = std::string(ORNAVEL_GOLDEN_DIR) + "/input.png";

    std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    void WriteText(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The checksum of a PNG chunk (type and data).
    uint32_t Crc32(const std::string& bytes)
    {
        uint32_t crc = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            crc ^= static_cast<unsigned char>(ch);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    std::string BigEndian(uint32_t value)
    {
        return { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    }

    std::string Chunk(const std::string& type, const std::string& data)
    {
        return BigEndian(uint32_t(data.size())) + type + data + BigEndian(Crc32(type + data));
    }

    // A well-formed PNG header for an 8-bit RGBA image of this size, with a
    // few bytes of pixel data that could never fill it.
    std::string PngHeaderOnly(uint32_t width, uint32_t height)
    {
        const std::string header
            = BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
        const std::string someData("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9); // zlib of one zero byte
        return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", someData)
            + Chunk("IEND", "");
    }

    // An ffmpeg of a test's own: a shell script first on PATH.
    struct FakeFfmpeg {
        explicit FakeFfmpeg(const std::string& script)
        {
            const std::string path = folder / "ffmpeg";
            WriteText(path, "#!/bin/sh\n" + script);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        std::string Path() const { return "PATH=" + folder.path(); }
        ScratchFolder folder;
    };

    // A movie of two 32 x 16 frames in folder; empty when ffmpeg cannot make it.
    std::string TwoFrameMovie(const ScratchFolder& folder)
    {
        const std::string movie = folder / "movie.mp4";
        const ProgramRun made = RunProgram("ffmpeg",
            { "-v", "error", "-f", "lavfi", "-i", "testsrc=s=32x16", "-frames:v", "2", "-y", movie });
        EXPECT_EQ(made.exitStatus, 0) << made.err;
        return made.exitStatus == 0 ? movie : std::string();
    }

    std::string DecoderHelper()
    {
        return (std::filesystem::path(ORNAVEL_EXECUTABLE).parent_path() / "ornavel-decode").string();
    }
} // namespace

TEST(BadFiles, BrokenOrImpossibleInputImages)
{
    ScratchFolder folder;
    const std::string good = ReadText(kInput);
    std::string corrupt = good;
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    const ProgramRun jpeg = RunOrnavel({ "render", "-i", kInput, "-o", folder / "whole.jpg" });
    ASSERT_EQ(jpeg.exitStatus, 0) << jpeg.err;
    const std::string wholeJpeg = ReadText(folder / "whole.jpg");
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        { "truncated.png", good.substr(0, good.size() / 2), "cannot read" },
        { "truncated.jpg", wholeJpeg.substr(0, wholeJpeg.size() / 2), "cut short" },
        { "corrupt.png", corrupt, "cannot read" },
        { "text.png", "not an image at all\n", "cannot read" },
        { "empty.png", "", "cannot read" },
        { "zero-width.png", PngHeaderOnly(0, 10), "cannot read" },
        { "no-pixels.ppm", "P6\n0 5\n255\n", "holds no pixels" },
        // Ten billion pixels: refused before a byte of them is allocated.
        { "enormous.png", PngHeaderOnly(100000, 100000), "100000x100000" },
    };
    std::filesystem::create_directory(folder / "out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / c.name, c.bytes);
        const ProgramRun run = RunOrnavel({ "render", "-i", folder / c.name, "-o", folder / "out/a.png" });
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.name), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(folder / "out"));
    }
    // A JPEG that lacks only its two-byte end marker holds every pixel: it
    // renders as the whole file does.
    WriteText(folder / "no-end-marker.jpg", wholeJpeg.substr(0, wholeJpeg.size() - 2));
    for (const char* name : { "whole.jpg", "no-end-marker.jpg" }) {
        const ProgramRun run = RunOrnavel(
            { "render", "-i", folder / name, "-o", folder / (std::string(name) + ".png"), "--quiet" });
        EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    }
    EXPECT_EQ(ReadText(folder / "no-end-marker.jpg.png"), ReadText(folder / "whole.jpg.png"));
}

TEST(BadFiles, OutputWhereNothingMayBeWritten)
{
    // Places the system lets no one write, not even its administrator.
    for (const char* output : { "/proc/ornavel-test.png", "/sys/ornavel-test.png" }) {
        const ProgramRun run = RunOrnavel({ "render", "-i", kInput, "-o", output });
        EXPECT_EQ(run.exitStatus, 2) << output;
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(std::string("cannot write \"") + output), std::string::npos) << run.err;
    }
}

TEST(BadFiles, NoFfmpegToEncodeTheMovie)
{
    ScratchFolder empty;
    ScratchFolder folder;
    const ProgramRun run
        = RunOrnavel({ "render", "-i", kInput, "-o", folder / "clip.mp4", "--frames", "0-2", "--quiet" },
            { "PATH=" + empty.path() });
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("ffmpeg"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("PATH"), std::string::npos) << run.err;
    EXPECT_TRUE(folder.Names().empty());
}

TEST(BadFiles, AnEncoderThatGivesUpMidMovie)
{
    // It writes part of a movie, takes a few frames and quits, saying why
    // on two lines: the partial movie goes, the reason stays on one line.
    const FakeFfmpeg ffmpeg("for last; do :; done\n"
                            "/usr/bin/head -c 30000 > \"${last#file:}\"\n"
                            "echo 'out of disk space' >&2\necho 'giving up' >&2\nexit 1\n");
    ScratchFolder folder;
    const ProgramRun run
        = RunOrnavel({ "render", "-i", kInput, "-o", folder / "clip.mp4", "--frames", "0-40", "--quiet" },
            { ffmpeg.Path() });
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("stopped taking frames"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("out of disk space"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("giving up"), std::string::npos) << run.err;
    EXPECT_TRUE(folder.Names().empty());
}

TEST(BadFiles, AnEncoderThatHangsOrLies)
{
    // Each fake finds the real ffprobe after itself on PATH, which checks
    // what it left. A hang is given up on after a second or two; where the
    // fake ends by itself, the limit is generous, so that a busy machine's
    // slow start of ffmpeg or ffprobe is not taken for a stall.
    struct Case {
        const char* name;
        std::string script;
        const char* stallSeconds;
        const char* message;
        const char* output = "clip.mp4";
    };
    // The real encoder's movie, then cut short or with its header overwritten.
    const std::string encodeThen = "for last; do :; done\n/usr/bin/ffmpeg \"$@\" || exit 1\n";
    const Case cases[] = {
        { "takes no frame", "exec /bin/sleep 600\n", "1", "took no frame for 1 s and was stopped" },
        // Frames pass through cat first, which a busy machine may not run
        // at once.
        { "hangs at the end", "/bin/cat > /dev/null\nexec /bin/sleep 600\n", "2",
            "wrote nothing for 2 s after the last frame" },
        { "writes nothing", "/bin/cat > /dev/null\nexit 0\n", "60", "the movie cannot be read" },
        { "drops frames",
            "for last; do :; done\n/bin/cat > /dev/null\n"
            "exec /usr/bin/ffmpeg -v error -f lavfi -i testsrc=s=96x64 -frames:v 2 -f mp4 -y \"$last\"\n",
            "60", "holds 2 of the 40 frames sent" },
        { "cut short",
            encodeThen
                + "size=$(/usr/bin/stat -c %s \"${last#file:}\")\n"
                  "exec /usr/bin/truncate -s $((size / 2)) \"${last#file:}\"\n",
            "60", "of the 40 frames sent", "clip.mkv" },
        { "a damaged header",
            encodeThen + "printf '%064d' 0 | exec /bin/dd of=\"${last#file:}\" conv=notrunc status=none\n",
            "60", "the movie cannot be read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeFfmpeg ffmpeg(c.script);
        ScratchFolder folder;
        const ProgramRun run
            = RunOrnavel({ "render", "-i", kInput, "-o", folder / c.output, "--frames", "0-39", "--quiet" },
                { ffmpeg.Path() + ":/usr/bin:/bin", std::string("ORNAVEL_STALL_SECONDS=") + c.stallSeconds });
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(folder.Names().empty());
    }
}

TEST(BadFiles, AnInterruptedSequenceKeepsEveryFrameItFinished)
{
    ScratchFolder folder;
    const int child
        = StartOrnavel({ "render", "-o", folder / "f_%04d.png", "--frames", "0-100000", "--quiet" });
    const auto finished = [&] {
        int frames = 0;
        for (const std::string& name : folder.Names())
            frames += name[0] != '.';
        return frames;
    };
    for (int i = 0; i < 600 && finished() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child, SIGINT);
    EXPECT_EQ(WaitForProgram(child), 128 + SIGINT);

    // Every frame that was finished is complete under its final name (a few
    // are written at once, so they need not be the first ones in a row);
    // those in progress are gone, temporary files and all.
    const std::vector<std::string> names = folder.Names();
    ASSERT_GE(names.size(), 3u);
    for (const std::string& name : names) {
        ASSERT_TRUE(name.size() == 10 && name.starts_with("f_") && name.ends_with(".png")
            && std::all_of(name.begin() + 2, name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }))
            << name;
        const FileImage image = ReadImageFile(folder / name);
        EXPECT_EQ(image.width, 1920);
        EXPECT_EQ(image.height, 1080);
    }
}

// The decoder helper takes the stream the renderer names, or none: a number
// past an int is refused, not cut down to another stream's.
TEST(BadFiles, TheDecoderHelperRefusesAStreamPastItsNumbers)
{
    ScratchFolder folder;
    const std::string movie = TwoFrameMovie(folder);
    ASSERT_FALSE(movie.empty());
    const std::string helper = DecoderHelper();
    const ProgramRun first = RunProgram(helper, { "index", movie, "0", "-" });
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_NE(first.out.find("frame "), std::string::npos) << first.out;
    for (const char* stream : { "4294967296", "-4294967296", "-2" }) {
        SCOPED_TRACE(stream);
        const ProgramRun past = RunProgram(helper, { "index", movie, stream, "-" });
        EXPECT_EQ(past.exitStatus, 1) << past.out;
        EXPECT_EQ(past.out.find("frame "), std::string::npos) << past.out;
        EXPECT_NE(past.err.find("out of range"), std::string::npos) << past.err;
    }
}

// The helper that times a variable-rate movie's frames for the encoder
// passes each frame on with its own time, and refuses what would make a
// wrong movie: a frame of another size, times that do not increase, a frame
// cut short, a format that is none.
TEST(BadFiles, TheTimingHelperKeepsEachTimeAndRefusesWhatItCannotTime)
{
    ScratchFolder folder;
    const std::string helper
        = (std::filesystem::path(ORNAVEL_EXECUTABLE).parent_path() / "ornavel-decode").string();
    // 2x2 RGBA frames, 16 bytes each.
    const auto frame = [](int pts, int bytes) {
        return "FRAME " + std::to_string(pts) + " 40 " + std::to_string(bytes) + "\n"
            + std::string(size_t(std::max(bytes, 0)), '\x7f');
    };
    struct Case {
        const char* name;
        std::string format; // WIDTH HEIGHT PIXFMT TBNUM TBDEN
        std::string frames;
        std::string refused; // what the helper says; empty: it takes them
    };
    const Case cases[] = {
        { "kept", "2 2 rgba 1 1000", frame(0, 16) + frame(40, 16) + frame(93, 16), "" },
        { "times going back", "2 2 rgba 1 1000", frame(0, 16) + frame(40, 16) + frame(40, 16),
            "times do not increase" },
        { "another size", "2 2 rgba 1 1000", frame(0, 16) + frame(40, 12),
            "holds 12 bytes, not the format's 16" },
        { "cut short", "2 2 rgba 1 1000", frame(0, 16) + frame(40, 16).substr(0, 30), "cut short" },
        { "no format", "2 2 nosuchformat 1 1000", frame(0, 16), "format is not one" },
        { "no time base", "2 2 rgba 0 1000", frame(0, 16), "format is not one" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / "in", std::ios::binary) << c.frames;
        const ProgramRun run = RunProgram("sh",
            { "-c",
                "exec '" + helper + "' timed " + c.format + " < '" + folder / "in" + "' > '"
                    + folder / "out.nut" + "'" });
        if (!c.refused.empty()) {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_NE(run.err.find(c.refused), std::string::npos) << run.err;
            continue;
        }
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const ProgramRun probe = RunProgram("ffprobe",
            { "-v", "error", "-show_entries", "packet=pts_time", "-of", "csv=p=0", folder / "out.nut" });
        ASSERT_EQ(probe.exitStatus, 0) << probe.err;
        EXPECT_EQ(probe.out, "0.000000\n0.040000\n0.093000\n");
    }
}

// The decoder helper splices its frames into a pipe and writes them into
// anything else: a file and a pipe get the same bytes, every frame whole.
// The pipe is read only once the helper has ended, so a frame whose memory
// was used again while the pipe still held its pages would show.
TEST(BadFiles, TheDecoderHelperGivesAPipeAndAFileTheSameFrames)
{
    ScratchFolder folder;
    const std::string movie = folder / "movie.mkv";
    const ProgramRun made = RunProgram("ffmpeg",
        { "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=25", "-frames:v", "12", "-c:v", "ffv1",
            "-y", movie });
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string helper
        = (std::filesystem::path(ORNAVEL_EXECUTABLE).parent_path() / "ornavel-decode").string();
    std::ofstream(folder / "rest") << "start\nformat=rgba";
    const std::vector<std::string> args = { helper, "frames", movie, "-1", "-" };
    const auto decode = [&](int out) {
        const int rest = open((folder / "rest").c_str(), O_RDONLY | O_CLOEXEC);
        int error = 0;
        const pid_t child = SpawnChild(args, { -1, out, -1, rest }, error);
        close(rest);
        close(out);
        int status = -1;
        if (child > 0)
            waitpid(child, &status, 0);
        return status;
    };
    const int file = open((folder / "file").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_EQ(decode(file), 0);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Room for every frame (12 of 9 KiB), so that the helper ends first.
    ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 17);
    ASSERT_EQ(decode(fds[1]), 0);
    std::string piped;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        piped.append(buffer, size_t(got));
    close(fds[0]);

    std::ifstream in(folder / "file", std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    // Twelve headers, each followed by its frame, and nothing more.
    size_t at = 0;
    int frames = 0;
    while (at < written.size()) {
        const size_t end = written.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string header = written.substr(at, end - at);
        ASSERT_TRUE(header.starts_with("FRAME ") && header.ends_with(" 64 36 9216")) << header;
        at = end + 1 + 9216;
        ++frames;
    }
    EXPECT_EQ(at, written.size());
    EXPECT_EQ(frames, 12);
    EXPECT_TRUE(written == piped);
}

// The decoder helper writes planar frames with rows as wide as the format's
// samples (2 bytes for gbrp16le, 4 for gbrpf32le), so the header's size is
// what follows it; a format whose planes it cannot write whole is refused.
TEST(BadFiles, TheDecoderHelperWritesPlanesAsWideAsTheirSamples)
{
    ScratchFolder folder;
    const std::string movie = TwoFrameMovie(folder);
    ASSERT_FALSE(movie.empty());
    const std::string helper = DecoderHelper();
    const auto frames = [&](const std::string& format) {
        const std::string chain = folder / "chain";
        std::ofstream(chain) << "start\nformat=" << format;
        return RunProgram("bash", { "-c", "exec \"$0\" frames \"$1\" -1 - 3<\"$2\"", helper, movie, chain });
    };
    const struct {
        const char* format;
        long long bytes; // of one frame
    } written[] = {
        { "gbrp16le", 32 * 16 * 3 * 2 },
        { "gbrapf32le", 32 * 16 * 4 * 4 },
        { "rgba", 32 * 16 * 4 },
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.format);
        const ProgramRun run = frames(c.format);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::string header = "FRAME 0 32 16 " + std::to_string(c.bytes) + "\n";
        EXPECT_EQ(run.out.substr(0, header.size()), header);
        const size_t secondHeader = header.size() + size_t(c.bytes);
        ASSERT_GT(run.out.size(), secondHeader);
        EXPECT_EQ(run.out.compare(secondHeader, 6, "FRAME "), 0);
    }
    for (const char* format : { "yuv420p", "monow", "pal8" }) {
        SCOPED_TRACE(format);
        const ProgramRun run = frames(format);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(
            run.err.find(std::string("cannot write frames of pixel format ") + format), std::string::npos)
            << run.err;
    }
}

} // namespace ornavel::cli::test
