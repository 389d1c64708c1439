#include "MovieIndex.h"

#include "ChildPipe.h"
#include "CliError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace ornavel::cli {

double MovieIndex::Seconds(int32_t frame) const
{
    return double(pts[size_t(frame)]) * double(timeBaseNum) / double(timeBaseDen)
        - double(startMicroseconds) / 1e6;
}

int32_t MovieIndex::KeyFor(int32_t frame) const
{
    const int64_t time = pts[size_t(frame)];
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
    return std::filesystem::is_regular_file(installed, error) ? installed : beside;
}

std::unique_ptr<ChildPipe> StartIndexing(const std::string& path, int32_t stream)
{
    return std::make_unique<ChildPipe>(
        std::vector<std::string> { DecoderProgram().string(), "index", path, std::to_string(stream), "-" },
        "to index \"" + path + "\"");
}

MovieIndex ReadMovieIndex(ChildPipe& indexer, const std::string& path)
{
    MovieIndex index;
    std::string line;
    while (indexer.ReadLine(line)) {
        const auto fields = SplitAt(TrimBlanks(line), ' ');
        const auto number
            = [&](size_t i) { return i < fields.size() ? ReadInteger(fields[i]).value_or(0) : 0; };
        if (fields.empty())
            continue;
        if (fields[0] == "frame")
            index.pts.push_back(number(1));
        else if (fields[0] == "key")
            index.keys.push_back({ number(1), number(2), fields.size() > 3 ? number(3) : -1 });
        else if (fields[0] == "nokey")
            index.keys.push_back({ number(1), 0, -1, true });
        else if (fields[0] == "timebase") {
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
    if (!indexer.Finish())
        throw InputError("cannot read \"" + path + "\": " + indexer.Message());
    if (index.pts.size() > size_t(INT32_MAX))
        throw InputError("cannot use \"" + path + "\": it holds more than 2^31 frames");
    index.timed = std::find(index.pts.begin(), index.pts.end(), INT64_MIN) == index.pts.end();
    if (!index.timed)
        index.keys.clear();
    std::stable_sort(index.keys.begin(), index.keys.end(),
        [](const MovieKey& a, const MovieKey& b) { return a.pts < b.pts; });
    std::sort(index.damaged.begin(), index.damaged.end());
    return index;
}

} // namespace ornavel::cli
