// Where the frames of a render come from: one still picture (a file or the
// built-in test pattern), a movie decoded by ffmpeg's libraries
// (footage/decoder/), or a numbered image sequence. A source says what it
// holds (SourceInfo) and hands out input frames as worlds at the render
// depth.
#pragma once

#include "AudioStream.h"
#include "ColourCodes.h"
#include "minihost/MiniHost.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ornavel::cli {

using minihost::Depth;

// The input's colour description in ffmpeg's names ("bt709", "smpte170m",
// "iec61966-2-1", "tv", "pc", ...). Empty strings: nothing known (stills,
// which hold RGB as it is).
struct ColourTags {
    std::string primaries;
    std::string transfer;
    std::string matrix;
    std::string range;
    // True when a tag was missing and filled in from the coded frame size
    // (before any display rotation): an HD input (1280 wide or more, or over
    // 576 rows) as BT.709, an SD one as BT.601 (smpte170m, or bt470bg
    // primaries over 480 rows), limited range for YUV and full range for RGB.
    bool assumed = false;
    // A PQ or HLG movie's mastering display and light levels, from its
    // stream or its first frame.
    HdrMetadata hdr;
};

// How a movie's pictures are made of fields.
enum class FieldOrder { Progressive, TopFirst, BottomFirst };

struct SourceInfo {
    std::string path; // as given; empty: the built-in test pattern
    // One picture, the same for every frame number; firstFrame, frameCount
    // and the rate then say nothing about the input.
    bool still = true;
    bool sequence = false; // a numbered image sequence; neither: a movie
    // A movie read from a pipe (standard input), once and in order: how many
    // frames it holds is known only at its end, and frameCount is then
    // kStreamedFrames. It has no frame times and no seeks, and its audio
    // streams are listed but not carried (PipedSoundNote).
    bool streamed = false;
    int32_t width = 0;
    int32_t height = 0;
    // Input frame numbers firstFrame .. firstFrame + frameCount - 1: a movie
    // counts from 0, a sequence from the first number found on disk.
    int32_t firstFrame = 0;
    int32_t frameCount = 1;
    // The exact frame rate (30000/1001 stays so). Stills and sequences: 0/1,
    // no rate of their own. A variable-rate movie gives its average rate.
    int32_t rateNum = 0;
    uint32_t rateDen = 1;
    bool variableRate = false;
    // Sample (pixel) aspect ratio, 1/1 where the input says none.
    int32_t aspectNum = 1;
    uint32_t aspectDen = 1;
    Depth depth = Depth::Bits8; // the depth that holds the input without loss
    bool alpha = false;
    ColourTags colour;
    // Interlaced movies: which field is shown first. deinterlaced: every
    // frame is made whole by ffmpeg's bwdif as it is decoded (--deinterlace),
    // one frame for each input frame.
    FieldOrder fields = FieldOrder::Progressive;
    bool deinterlaced = false;
    // Movie: the timecode of frame 0 as the file holds it ("01:00:00:00",
    // ";" before the frames for drop-frame); empty: none.
    std::string timecode;
    std::vector<AudioStream> audio;
    // Movie: the time of frame 0 in seconds from the start of the file
    // (what an audio cut must be measured from), and every frame's own time
    // on that clock (empty where the frames carry no times).
    double startSeconds = 0.0;
    std::vector<double> frameSeconds;
    // Movie: the same times as the file holds them, exactly: each frame's
    // timestamp in ticks of tickNum/tickDen seconds (the stream's time base).
    std::vector<int64_t> frameTicks;
    int64_t tickNum = 1;
    int64_t tickDen = 1;
    // Sequence: the ranges of frame numbers between the first and the last
    // that have no file.
    std::vector<std::pair<int32_t, int32_t>> missingFrames;
    // Image: the layers --layer can name (see FileImage).
    std::vector<std::string> layers;
    // One line the renderer says before rendering (a variable rate taken
    // at its average); empty: nothing to say.
    std::string note;

    int32_t lastFrame() const { return firstFrame + frameCount - 1; }
};

// The frame count a streamed movie claims until its end is found: as many as
// frame numbers go.
inline constexpr int32_t kStreamedFrames = INT32_MAX;

// An input as messages name it: its path in quotes, or "the movie on
// standard input" for "-" (a standard input that is a file is named by its
// path).
inline std::string InputName(const std::string& path)
{
    return path == "-" ? "the movie on standard input" : "\"" + path + "\"";
}

// What becomes of the sound of a movie on a pipe, for a note.
inline std::string PipedSoundNote()
{
    return "the sound of the movie on standard input is not carried: the pipe is read once, by the decoder "
           "of its pictures; name the movie's file with -i to keep it";
}

// The words of a variable-rate movie's note that name the rate it is
// rendered at when --fps does not say another, and what they are followed
// by until the render knows its output.
inline std::string RenderedAtItsAverage(int32_t rateNum, uint32_t rateDen)
{
    return "it is rendered at its average, " + std::to_string(rateNum) + "/" + std::to_string(rateDen)
        + " fps";
}
inline constexpr const char* kWithSoundFromFirstFrame = ", with the sound from the first frame's own time";

class FrameSource {
public:
    virtual ~FrameSource() = default;
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    const SourceInfo& Info() const { return info_; }

    // Adds a line to what the renderer says of the input before rendering.
    void AddNote(const std::string& line) { info_.note += (info_.note.empty() ? "" : "; ") + line; }

    // Puts `instead` in the place of the words `said` in the note, where
    // they stand.
    void ReplaceInNote(const std::string& said, const std::string& instead)
    {
        const size_t at = info_.note.find(said);
        if (!said.empty() && at != std::string::npos)
            info_.note.replace(at, said.size(), instead);
    }

    // Where the source says at once, while it is read (on the thread that
    // reads it), what the user should know then: why a frame takes long
    // (a movie decoded again from its start). Unset: nowhere.
    void SetSay(std::function<void(const std::string&)> say) { say_ = std::move(say); }

    // Input frame `frame` as a world of the given depth, full alpha where the
    // input has none. Calls come from one thread with increasing frame
    // numbers (gaps allowed: skipped frames are decoded and dropped). Throws
    // InputError for a frame outside the input or one that cannot be read
    // (the message names the frame). A still gives its one picture for every
    // frame number.
    virtual minihost::HostWorld Read(int32_t frame, Depth depth) = 0;

    // As Read, but a streamed movie (SourceInfo::streamed) that ends before
    // frame gives nothing: the render ends with the movie. Its first frame
    // must be there.
    virtual std::optional<minihost::HostWorld> ReadIfPresent(int32_t frame, Depth depth)
    {
        return Read(frame, depth);
    }

protected:
    explicit FrameSource(SourceInfo info)
        : info_(std::move(info))
    {
    }
    void Say(const std::string& line) const
    {
        if (say_)
            say_(line);
    }
    SourceInfo info_;
    std::function<void(const std::string&)> say_;
};

// The frame a render reads first and its depth (none: the input's own), when
// the input is opened for a render: a movie then starts decoding it while it
// is still being probed.
struct FirstRead {
    int32_t frame = 0;
    std::optional<Depth> depth;
};

// Opens the input at path (empty: the test pattern; "-": standard input) as ClassifyInput
// (InputKind.h) says it is: a movie by its content (an animated GIF or PNG
// too), a sequence by a frame number place (%04d, %d or #) in the name, any
// other name as one image, whose layer (empty: the channels without one) is
// read. Probes the input; reads no frame of a movie yet, unless first is
// given, when its decoder may be started for that frame. InputError for an
// input that cannot be used. deinterlace: an interlaced movie's frames are
// made whole as they are decoded (OpenMovie). savedIndex: a movie's index
// as SaveMovieIndex (MovieIndex.h) wrote it, used when it matches the movie.
std::unique_ptr<FrameSource> OpenInput(const std::string& path, const std::string& layer,
    const std::optional<FirstRead>& first = {}, bool deinterlace = false, const std::string& savedIndex = {});

// The kinds of input OpenInput tells apart. InputError for an input
// that cannot be used.
// deinterlace: an interlaced movie's frames are made whole as they are
// decoded (nothing changes for a progressive one).
std::unique_ptr<FrameSource> OpenMovie(const std::string& path, const std::optional<FirstRead>& first = {},
    bool deinterlace = false, const std::string& savedIndex = {});
// The movie on standard input, which is a pipe: read once, in order, by the
// decoder helper, which describes it first (info.streamed).
std::unique_ptr<FrameSource> OpenPipedMovie(bool deinterlace = false);
// Every frame of a sequence is read from the layer given (empty: the
// channels without a layer).
std::unique_ptr<FrameSource> OpenSequence(const std::string& pattern, const std::string& layer = {});

// Whether a sequence lacks the file of frame.
bool IsMissing(const SourceInfo& info, int32_t frame);

} // namespace ornavel::cli
