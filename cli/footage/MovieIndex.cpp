/*
 * Runs the decoder helper as a child process and turns the text lines it prints into a MovieIndex,
 * whose lookups then tell a frame's time, where its decode starts and whether damage is near. One
 * line parser serves both the live helper and a saved copy of its output, so the two give the same
 * index. Either way the lines pass through a completing step that sorts keys and damaged
 * timestamps, which the lookups' binary searches depend on. A saved copy is framed by a format
 * line, the movie's identity and a closing line, and is refused unless all three are as expected.
 */
#include "MovieIndex.h"

#include "ChildPipe.h"
#include "CliError.h"
#include "PendingFile.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace ornavel::cli {

// The frame must lie in 0 .. Frames() - 1, which is not checked. With a time base of 1/90000, a
// start of 1400000 and a pts of 129003, the result is 1.43337 - 1.4, about 0.0334 s.
double MovieIndex::Seconds(int32_t frame) const
{
    return double(pts[size_t(frame)]) * double(timeBaseNum) / double(timeBaseDen)
        - double(startMicroseconds) / 1e6;
}

int32_t MovieIndex::KeyFor(int32_t frame) const
{
    const int64_t time = pts[size_t(frame)];
    // Finds the first key later than the frame, so the one before it is the last at or before.
    // With keys at 0, 250 and 500, times 250 and 300 both give key 1; a time before 0 gives -1.
    const auto after = std::upper_bound(
        keys.begin(), keys.end(), time, [](int64_t value, const MovieKey& key) { return value < key.pts; });
    const int32_t key = int32_t(after - keys.begin()) - 1;
    return key >= 0 && keys[size_t(key)].fromStart ? -1 : key;
}

bool MovieIndex::NearDamage(int32_t frame) const
{
    if (damaged.empty())
        return false;
    const int64_t time = pts[size_t(frame)];
    const auto after = std::upper_bound(
        keys.begin(), keys.end(), time, [](int64_t value, const MovieKey& key) { return value < key.pts; });
    // The span runs from the frame's own keyframe up to, but not including, the next, and is
    // open-ended where there is none. With keys at 0, 250 and 500 and damage at 400, a frame at
    // 300 is near it and one at 500 is not.
    const int64_t from = after == keys.begin() ? INT64_MIN : std::prev(after)->pts;
    const int64_t to = after == keys.end() ? INT64_MAX : after->pts;
    const auto near = std::lower_bound(damaged.begin(), damaged.end(), from);
    return near != damaged.end() && *near < to;
}

std::filesystem::path DecoderProgram()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::current_path() : executable.parent_path();
    const std::filesystem::path beside = folder / "ornavel-decode";
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    const std::filesystem::path installed = (folder / "../lib/ornavel/ornavel-decode").lexically_normal();
    // With the helper in neither place the path beside the program is returned all the same, so a
    // caller can't take the result as proof that it exists.
    return std::filesystem::is_regular_file(installed, error) ? installed : beside;
}

std::unique_ptr<ChildPipe> StartIndexing(const std::string& path, int32_t stream)
{
    return std::make_unique<ChildPipe>(
        std::vector<std::string> { DecoderProgram().string(), "index", path, std::to_string(stream), "-" },
        "to index \"" + path + "\"");
}

namespace {
    // One line of the helper's index into the index being read.
    void ReadIndexLine(const std::string& line, MovieIndex& index)
    {
        const auto fields = SplitAt(TrimBlanks(line), ' ');
        // A field that is absent or no integer counts as 0.
        const auto number
            = [&](size_t i) { return i < fields.size() ? ReadInteger(fields[i]).value_or(0) : 0; };
        if (fields.empty())
            return;
        // A frame's number is its place among these lines, so their order must be kept. Lines with
        // an unknown first word are passed over.
        if (fields[0] == "frame")
            index.pts.push_back(number(1));
        else if (fields[0] == "key")
            index.keys.push_back({ number(1), number(2), fields.size() > 3 ? number(3) : -1 });
        else if (fields[0] == "nokey")
            index.keys.push_back({ number(1), 0, -1, true });
        else if (fields[0] == "timebase") {
            // At least 1, as both terms of the time base are divided by later.
            index.timeBaseNum = std::max<int64_t>(1, number(1));
            index.timeBaseDen = std::max<int64_t>(1, number(2));
        } else if (fields[0] == "start")
            index.startMicroseconds = number(1);
        else if (fields[0] == "cutshort")
            index.cutShort = true;
        else if (fields[0] == "discarded")
            index.discarded = number(1);
        else if (fields[0] == "damaged")
            index.damaged.push_back(number(1));
    }

    // The index once every line is read: in bounds, keys in time order.
    MovieIndex Completed(MovieIndex index, const std::string& path)
    {
        // Frames() narrows the count to int32_t, which this bound keeps exact.
        if (index.pts.size() > size_t(INT32_MAX))
            throw InputError("cannot use \"" + path + "\": it holds more than 2^31 frames");
        // INT64_MIN marks a frame without a timestamp; a single one makes the whole index untimed.
        // Clearing the keys then makes KeyFor give -1 for every frame.
        index.timed = std::find(index.pts.begin(), index.pts.end(), INT64_MIN) == index.pts.end();
        if (!index.timed)
            index.keys.clear();
        std::stable_sort(index.keys.begin(), index.keys.end(),
            [](const MovieKey& a, const MovieKey& b) { return a.pts < b.pts; });
        std::sort(index.damaged.begin(), index.damaged.end());
        return index;
    }

    // Compared exactly on loading, so it must change whenever the meaning of the saved lines does.
    constexpr const char* kSavedIndexFormat = "ornavel movie index 1";

    // "identity INODE SIZE MTIME_NS" of the movie as it is now; empty when
    // it cannot be seen.
    std::string Identity(const std::string& moviePath)
    {
        struct stat status { };
        if (stat(moviePath.c_str(), &status) != 0)
            return "";
        return "identity " + std::to_string(status.st_ino) + " " + std::to_string(status.st_size) + " "
            + std::to_string(int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
    }
} // namespace

MovieIndex ReadMovieIndex(ChildPipe& indexer, const std::string& path)
{
    MovieIndex index;
    std::string line;
    while (indexer.ReadLine(line))
        ReadIndexLine(line, index);
    // Lines may have arrived before the helper failed; throwing here keeps a partial index from
    // being used.
    if (!indexer.Finish())
        throw InputError("cannot read \"" + path + "\": " + indexer.Message());
    return Completed(std::move(index), path);
}

void SaveMovieIndex(const std::string& moviePath, const std::string& indexFile)
{
    // The identity is taken before indexing: a movie changed meanwhile no
    // longer matches it.
    const std::string identity = Identity(moviePath);
    if (identity.empty())
        throw InputError("cannot read \"" + moviePath + "\": " + std::strerror(errno));
    const std::unique_ptr<ChildPipe> indexer = StartIndexing(moviePath);
    PendingFile file(indexFile);
    {
        std::ofstream out(file.temporaryPath(), std::ios::trunc);
        out << kSavedIndexFormat << "\n" << identity << "\n";
        std::string line;
        while (indexer->ReadLine(line))
            out << line << "\n";
        if (!indexer->Finish())
            throw InputError("cannot read \"" + moviePath + "\": " + indexer->Message());
        // Written only once the helper has succeeded, so that a loader can tell a whole index from
        // a partial one.
        out << "end\n";
        // Closing flushes what is still buffered, so the test after it also catches a failure of
        // the last write.
        out.close();
        if (!out)
            throw InputError("cannot write \"" + indexFile + "\"");
    }
    file.Commit();
}

std::optional<MovieIndex> LoadMovieIndex(const std::string& moviePath, const std::string& indexFile)
{
    std::ifstream in(indexFile);
    std::string format;
    std::string identity;
    if (!std::getline(in, format) || format != kSavedIndexFormat || !std::getline(in, identity)
        || identity != Identity(moviePath))
        return std::nullopt;
    // Up to its last line, which says it is whole.
    MovieIndex index;
    std::string line;
    bool whole = false;
    // The closing line ends the loop without reaching the parser.
    while (!whole && std::getline(in, line)) {
        whole = line == "end";
        if (!whole)
            ReadIndexLine(line, index);
    }
    if (!whole)
        return std::nullopt;
    return Completed(std::move(index), moviePath);
}

} // namespace ornavel::cli
