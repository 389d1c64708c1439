// A numbered image sequence: "name_%04d.exr" or "name_####.exr", every frame
// read by the image file reader. The frame numbers are those found on disk.
#include "CliError.h"
#include "FileNaming.h"
#include "FrameSource.h"
#include "ImageFile.h"
#include "WorldConversion.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

namespace ornavel::cli {

namespace {
    namespace fs = std::filesystem;

    // Every frame number n whose file name FramePath gives and that exists,
    // in increasing order.
    std::set<int32_t> FramesOnDisk(const SequenceName& name)
    {
        // FindFrameNumberPlace keeps the frame number in the file name, so the
        // prefix holds the whole folder.
        const size_t slash = name.prefix.rfind('/');
        // Without a slash the pattern names files in the current folder. Otherwise the slash stays
        // in the folder, so that "/shot_" searches "/" and not an empty path.
        const fs::path folder
            = slash == std::string::npos ? fs::path(".") : fs::path(name.prefix.substr(0, slash + 1));
        const std::string filePrefix
            = slash == std::string::npos ? name.prefix : name.prefix.substr(slash + 1);
        std::set<int32_t> frames;
        std::error_code error;
        // With an error_code the iterator does not throw when the folder cannot be opened: the set
        // stays empty, and OpenSequence reports that no file matches.
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string file = entry->path().filename().string();
            // The size test comes first: it leaves at least one character for the number and keeps
            // the subtraction in compare from wrapping on short names. For "name_%04d.exr",
            // "name_0012.exr" has 13 characters, 9 of them prefix and suffix, which leaves "0012".
            if (file.size() <= filePrefix.size() + name.suffix.size() || file.rfind(filePrefix, 0) != 0
                || file.compare(file.size() - name.suffix.size(), name.suffix.size(), name.suffix) != 0)
                continue;
            const std::string digits
                = file.substr(filePrefix.size(), file.size() - filePrefix.size() - name.suffix.size());
            // Ten digits are enough for 2147483647, the highest frame number, and stay within what
            // stoll can hold. Testing each character also refuses the signs and blanks stoll would
            // accept.
            if (digits.size() > 10
                || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const int64_t number = std::stoll(digits);
            // Ten digits reach 9999999999, so this check has to precede the casts to int32_t.
            if (number > std::numeric_limits<int32_t>::max())
                continue;
            // "%04d" names 0012 but not 012 or 00012.
            if (fs::path(FramePath(name, int32_t(number))).filename().string() == file)
                frames.insert(int32_t(number));
        }
        return frames;
    }

    // Reads a frame from disk when it is asked for, except that the first one starts out in
    // memory, as OpenSequence read it.
    class SequenceSource final : public FrameSource {
    public:
        SequenceSource(SourceInfo info, SequenceName name, std::string layer, FileImage first)
            : FrameSource(std::move(info))
            , name_(std::move(name))
            , layer_(std::move(layer))
            , first_(std::move(first))
        {
        }

        minihost::HostWorld Read(int32_t frame, Depth depth) override
        {
            // The range is checked before the gaps, so a number outside the sequence is answered
            // with the valid range, and a hole inside it with the name of the absent file.
            if (frame < info_.firstFrame || frame > info_.lastFrame())
                throw InputError("frame " + std::to_string(frame) + " lies outside the sequence \""
                    + info_.path + "\", which holds frames " + std::to_string(info_.firstFrame) + "-"
                    + std::to_string(info_.lastFrame()));
            const std::string path = FramePath(name_, frame);
            if (IsMissing(info_, frame))
                throw InputError("frame " + std::to_string(frame) + " of the sequence \"" + info_.path
                    + "\" is missing: there is no \"" + path + "\"");
            // The image kept from opening serves the first request for this frame; a later request
            // reads the file again. The reset is needed because a move may leave width as it was,
            // and width > 0 is the sign that the image is still held.
            if (frame == info_.firstFrame && first_.width > 0) {
                const FileImage image = std::move(first_);
                first_ = FileImage();
                return FileToWorld(image, depth);
            }
            const FileImage image = ReadImageFile(path, { layer_ });
            // Only the size has to agree with the first frame; the sample depth is not compared.
            if (image.width != info_.width || image.height != info_.height)
                throw InputError("frame " + std::to_string(frame) + " of the sequence \"" + info_.path
                    + "\" (\"" + path + "\") is " + std::to_string(image.width) + "x"
                    + std::to_string(image.height) + ", not " + std::to_string(info_.width) + "x"
                    + std::to_string(info_.height) + " as its first frame; a sequence must keep one size");
            return FileToWorld(image, depth);
        }

    private:
        SequenceName name_;
        std::string layer_; // every frame is read from this layer
        FileImage first_; // the first frame, read to learn the sequence's size and depth
    };
} // namespace

std::unique_ptr<FrameSource> OpenSequence(const std::string& pattern, const std::string& layer)
{
    const std::optional<SequenceName> place = FindFrameNumberPlace(pattern, "input");
    if (!place)
        throw InputError(
            "cannot read the sequence \"" + pattern + "\": it has no place for the frame number");
    const SequenceName& name = *place;
    const std::set<int32_t> frames = FramesOnDisk(name);
    if (frames.empty())
        throw InputError("cannot read the sequence \"" + pattern + "\": no file matches it");
    SourceInfo info;
    info.path = pattern;
    info.still = false;
    info.sequence = true;
    // Gaps count as frames: files 1, 2 and 5 give 5 - 1 + 1 = 5. The sum is taken in 64 bits
    // because numbers from 0 to 2147483647 would overflow int32_t.
    const int64_t count = int64_t(*frames.rbegin()) - *frames.begin() + 1;
    if (count > std::numeric_limits<int32_t>::max())
        throw InputError(
            "cannot use the sequence \"" + pattern + "\": its frame numbers span more than 2^31 frames");
    info.firstFrame = *frames.begin();
    info.frameCount = int32_t(count);
    // Walks neighbouring pairs of the ordered set, which is not empty here. Frames 1, 2, 5 and 6
    // give one gap, { 3, 4 }, both ends included.
    for (auto frame = frames.begin(), next = std::next(frame); next != frames.end(); frame = next++)
        if (*next > *frame + 1)
            info.missingFrames.push_back({ *frame + 1, *next - 1 });
    FileImage first = ReadImageFile(FramePath(name, info.firstFrame), { layer });
    info.width = first.width;
    info.height = first.height;
    info.depth = first.depth();
    info.alpha = first.alpha;
    return std::make_unique<SequenceSource>(std::move(info), name, layer, std::move(first));
}

} // namespace ornavel::cli
