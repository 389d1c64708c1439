// The index the renderer numbers a movie's frames by: every picture a plain
// decode from the start presents, by its timestamp, in presentation order,
// and the keyframe packets a decode of any of them can start from.
//
// The packets are read once (no decoding); their timestamps are the
// pictures', less those a decode does not present. Those lie at the ends of
// a file that was cut (the pictures before the first keyframe of a stream
// cut mid-GOP, the last ones of a truncated file): the start is decoded up
// to a little past the first keyframe and the end from the last keyframes
// on, and what they do not present leaves the index. The middle is not
// decoded, so that indexing an hour costs a read of its packets; a picture
// there that does not decode is found where a decode meets it (the renderer
// checks each picture's timestamp against the index). The pictures those
// decodes find damaged are written too ("damaged PTS"): the renderer decodes
// near them on one thread, and a damaged keyframe is not written as a key.
#include "MovieIndexing.h"

#include "LibavInput.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace ornavel::decode {

namespace {
    struct PacketEntry {
        int64_t pts;
        int64_t dts;
        int64_t pos;
        bool key;
    };

    // Packets decoded past the first keyframe, so that the pictures a
    // decoder holds back for reordering are presented or known lost.
    constexpr size_t kPacketsPastFirstKey = 16;
    // A last keyframe this close to the one before it starts the decode of
    // the end at the one before, so that pictures presented before the last
    // keyframe but decoded after it are judged too.
    constexpr size_t kShortLastGop = 64;
    // A step between decoding times over this many usual ones is a break
    // (a piece cut out).
    constexpr int64_t kBreakSteps = 3;

    // Whether the decoder made up part of the picture (a packet cut short or
    // damaged): what it puts there comes from the pictures it decoded
    // before, so only a decode that saw those gives the same picture.
    bool Damaged(const AVFrame* picture)
    {
        return picture->decode_error_flags != 0 || (picture->flags & AV_FRAME_FLAG_CORRUPT);
    }

    // The timestamps of every picture a decode of the fed packets presents;
    // the damaged ones into damaged.
    std::multiset<int64_t> Presented(LibavInput& input, size_t packets, std::set<int64_t>& damaged)
    {
        std::multiset<int64_t> shown;
        size_t fed = 0;
        input.Decode(
            [&](AVFrame* picture) {
                shown.insert(picture->pts);
                if (Damaged(picture))
                    damaged.insert(picture->pts);
                return true;
            },
            [&](const AVPacket* packet) {
                // Packets the container marks discarded are not in the index.
                if (packet->flags & AV_PKT_FLAG_DISCARD)
                    return LibavInput::PacketChoice::Feed;
                return fed++ < packets ? LibavInput::PacketChoice::Feed : LibavInput::PacketChoice::Stop;
            });
        return shown;
    }

    // A stretch of the file decoded to find the pictures in it that do not
    // decode: packets [from, end) in file order, from the keyframe packet
    // `from`.
    struct Stretch {
        size_t from;
        size_t end;
    };

    // The timestamps of the pictures of a stretch, from its keyframe's on,
    // that a decode from its keyframe does not present (the damaged ones it
    // presents into damaged). Pictures before the keyframe's time need
    // pictures before it and are not judged.
    std::multiset<int64_t> LostIn(const std::string& path, int streamIndex, const std::string& decoder,
        const std::vector<PacketEntry>& packets, Stretch stretch, std::set<int64_t>& damaged)
    {
        LibavInput input(path, streamIndex, decoder);
        const PacketEntry& key = packets[stretch.from];
        const KeyPacket aim { key.pos, key.pts, key.dts };
        bool reached = false;
        size_t fed = 0;
        const size_t wanted = stretch.end - stretch.from;
        std::multiset<int64_t> shown;
        const auto show = [&](AVFrame* picture) {
            shown.insert(picture->pts);
            if (Damaged(picture))
                damaged.insert(picture->pts);
            return true;
        };
        if (stretch.from > 0 && input.SeekTo(aim)) {
            input.Decode(show, [&](const AVPacket* packet) {
                if (!reached) {
                    reached = IsKeyPacket(packet, aim);
                    if (!reached)
                        return PastKeyPacket(packet, aim) ? LibavInput::PacketChoice::Stop
                                                          : LibavInput::PacketChoice::Skip;
                }
                // After a seek a demuxer may hand a packet over in two
                // pieces (MPEG-PS does with a keyframe spread over several
                // packs), so a stretch that runs to the end of the file is
                // read to its end, not counted.
                if (packet->flags & AV_PKT_FLAG_DISCARD || stretch.end == packets.size())
                    return LibavInput::PacketChoice::Feed;
                return fed++ < wanted ? LibavInput::PacketChoice::Feed : LibavInput::PacketChoice::Stop;
            });
        }
        if (!reached) {
            // The container cannot land on that keyframe: the stretch is
            // decoded from the start.
            LibavInput whole(path, streamIndex, decoder);
            shown = Presented(whole, stretch.end, damaged);
        }
        std::multiset<int64_t> judged;
        for (size_t i = stretch.from; i < stretch.end; ++i)
            if (packets[i].pts >= key.pts)
                judged.insert(packets[i].pts);
        std::multiset<int64_t> lost;
        std::set_difference(
            judged.begin(), judged.end(), shown.begin(), shown.end(), std::inserter(lost, lost.end()));
        return lost;
    }

    // The stretch at the end a decode must check (a file cut short loses
    // its last pictures), from its last keyframes; none when the file was
    // read whole or the start's decode reaches it.
    std::optional<Stretch> EndToCheck(const std::vector<PacketEntry>& packets,
        const std::vector<size_t>& keys, size_t headEnd, bool wholeFile)
    {
        if (wholeFile || headEnd >= packets.size())
            return std::nullopt;
        size_t from = keys.back();
        if (keys.size() >= 2 && from - keys[keys.size() - 2] <= kShortLastGop)
            from = keys[keys.size() - 2];
        return Stretch { from, packets.size() };
    }

    // Where the decoding times break past the start (a step over
    // kBreakSteps usual ones, or backwards): the packets that follow a
    // break. In a transport or program stream a piece was cut out or
    // streams were joined there, and which pictures after it decode, and
    // how, depends on all the decoder has seen before, so only a decode from
    // the start can tell. Other containers keep their own times, where a
    // pause is only a pause.
    std::vector<size_t> BreaksPastTheStart(
        const LibavInput& input, const std::vector<PacketEntry>& packets, size_t headEnd)
    {
        std::vector<size_t> breaks;
        if (!(input.Format()->iformat->flags & AVFMT_TS_DISCONT))
            return breaks;
        std::vector<int64_t> steps;
        for (size_t i = 1; i < packets.size(); ++i)
            if (packets[i].dts != AV_NOPTS_VALUE && packets[i - 1].dts != AV_NOPTS_VALUE)
                steps.push_back(packets[i].dts - packets[i - 1].dts);
        if (steps.empty())
            return breaks;
        std::nth_element(steps.begin(), steps.begin() + ptrdiff_t(steps.size() / 2), steps.end());
        const int64_t usual = std::max<int64_t>(1, steps[steps.size() / 2]);
        for (size_t i = std::max<size_t>(headEnd, 1); i < packets.size(); ++i) {
            if (packets[i].dts == AV_NOPTS_VALUE || packets[i - 1].dts == AV_NOPTS_VALUE)
                continue;
            const int64_t step = packets[i].dts - packets[i - 1].dts;
            if (step <= 0 || step > kBreakSteps * usual)
                breaks.push_back(i);
        }
        return breaks;
    }

    // The earliest timestamp among the packets from a break up to the
    // keyframe after it: the pictures from there to that keyframe are
    // decoded from the start of the file.
    std::vector<int64_t> DecodedFromTheStart(
        const std::vector<PacketEntry>& packets, const std::vector<size_t>& breaks)
    {
        std::vector<int64_t> from;
        for (const size_t at : breaks) {
            int64_t earliest = INT64_MAX;
            for (size_t i = at; i < packets.size() && (i == at || !packets[i].key); ++i)
                if (packets[i].pts != AV_NOPTS_VALUE)
                    earliest = std::min(earliest, packets[i].pts);
            if (earliest != INT64_MAX)
                from.push_back(earliest);
        }
        return from;
    }

    // MP4 and MOV hold an index of every packet: when every packet of it
    // was read whole, none is missing at the end, and the end needs no
    // decode (an hour's last GOP would cost a good part of indexing it).
    bool IsIndexedContainer(const LibavInput& input)
    {
        return std::string(input.Format()->iformat->name).rfind("mov,", 0) == 0;
    }

    void PrintHeader(const LibavInput& input)
    {
        const AVRational base = input.Stream()->time_base;
        std::printf("timebase %d %d\n", base.num, base.den);
        const int64_t start = input.Format()->start_time;
        std::printf("start %lld\n", static_cast<long long>(start == AV_NOPTS_VALUE ? 0 : start));
    }
} // namespace

int WriteIndex(const std::string& path, int streamIndex, const std::string& decoder)
{
    std::vector<PacketEntry> packets;
    bool timed = true;
    // An MP4 or MOV whose every packet was read whole, up to the end.
    bool wholeFile = true;
    std::vector<size_t> breaks; // the packets after a break in the decoding times
    {
        LibavInput scan(path, streamIndex, decoder);
        PrintHeader(scan);
        PacketPointer packet(av_packet_alloc());
        bool whole = true; // no packet cut short or damaged
        bool lastWhole = true;
        long long discarded = 0;
        while (scan.ReadPacket(packet.get())) {
            lastWhole = !(packet->flags & AV_PKT_FLAG_CORRUPT);
            whole = whole && lastWhole;
            if (packet->flags & AV_PKT_FLAG_DISCARD) {
                ++discarded;
                continue;
            }
            timed = timed && packet->pts != AV_NOPTS_VALUE;
            packets.push_back(
                { packet->pts, packet->dts, packet->pos, (packet->flags & AV_PKT_FLAG_KEY) != 0 });
        }
        // A file whose packets stop before its end, or end in a piece of
        // one, was cut short (what its header lists is then more than it
        // holds); a damaged packet before the last is damage, not the end.
        // The packets its container marks as not shown are counted apart
        // from the frames.
        if (!lastWhole || !scan.ReachedTheEnd())
            std::printf("cutshort\n");
        std::printf("discarded %lld\n", discarded);
        wholeFile = whole && scan.ReachedTheEnd() && IsIndexedContainer(scan);
        std::vector<size_t> found;
        for (size_t i = 0; i < packets.size(); ++i)
            if (packets[i].key)
                found.push_back(i);
        if (!found.empty())
            breaks = BreaksPastTheStart(
                scan, packets, std::min(packets.size(), found.front() + 1 + kPacketsPastFirstKey));
    }
    std::vector<size_t> keys;
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].key)
            keys.push_back(i);

    // Without a timestamp on every packet, without keyframes, or with a
    // break in the times, the index is a whole decode; its keyframes are
    // the pictures' own.
    if (!timed || keys.empty() || !breaks.empty()) {
        LibavInput whole(path, streamIndex, decoder);
        std::vector<int64_t> shown;
        std::vector<PacketEntry> keyPictures;
        std::set<int64_t> damaged;
        whole.Decode([&](AVFrame* picture) {
            shown.push_back(picture->pts);
            if (Damaged(picture))
                damaged.insert(picture->pts);
            // The packet a keyframe picture came from is where a decode of
            // the pictures after it can start, unless it is damaged (below).
            if (picture->key_frame && picture->pkt_pos >= 0 && picture->pts != AV_NOPTS_VALUE
                && !(Damaged(picture) && !keyPictures.empty()))
                keyPictures.push_back({ picture->pts, picture->pkt_dts, picture->pkt_pos, true });
            return true;
        });
        std::printf(keyPictures.empty() ? "linear\n" : "keys\n");
        for (const PacketEntry& key : keyPictures)
            std::printf("key %lld %lld %lld\n", static_cast<long long>(key.pts),
                static_cast<long long>(key.dts), static_cast<long long>(key.pos));
        for (const int64_t pts : DecodedFromTheStart(packets, breaks))
            std::printf("nokey %lld\n", static_cast<long long>(pts));
        std::sort(shown.begin(), shown.end());
        for (const int64_t pts : shown)
            std::printf("frame %lld\n", static_cast<long long>(pts));
        for (const int64_t pts : damaged)
            std::printf("damaged %lld\n", static_cast<long long>(pts));
        return 0;
    }

    // The start, and beside it the stretches past it.
    const size_t headPackets = std::min(packets.size(), keys.front() + 1 + kPacketsPastFirstKey);
    std::multiset<int64_t> tailLost;
    std::set<int64_t> tailDamaged;
    std::exception_ptr tailFailure;
    std::thread tail;
    if (const std::optional<Stretch> end = EndToCheck(packets, keys, headPackets, wholeFile))
        tail = std::thread([&, end]() {
            try {
                tailLost = LostIn(path, streamIndex, decoder, packets, *end, tailDamaged);
            } catch (...) {
                tailFailure = std::current_exception();
            }
        });
    std::multiset<int64_t> headShown;
    std::multiset<int64_t> lost;
    std::set<int64_t> damaged;
    try {
        LibavInput head(path, streamIndex, decoder);
        headShown = Presented(head, headPackets, damaged);
        std::multiset<int64_t> fed;
        for (size_t i = 0; i < headPackets; ++i)
            fed.insert(packets[i].pts);
        std::set_difference(
            fed.begin(), fed.end(), headShown.begin(), headShown.end(), std::inserter(lost, lost.end()));
    } catch (...) {
        if (tail.joinable())
            tail.join();
        throw;
    }
    if (tail.joinable())
        tail.join();
    if (tailFailure)
        std::rethrow_exception(tailFailure);
    for (const int64_t pts : tailLost)
        if (headShown.count(pts) == 0 && lost.count(pts) == 0)
            lost.insert(pts);
    damaged.insert(tailDamaged.begin(), tailDamaged.end());

    std::vector<int64_t> pictures;
    for (const PacketEntry& packet : packets)
        pictures.push_back(packet.pts);
    std::sort(pictures.begin(), pictures.end());
    std::printf("keys\n");
    // A damaged keyframe (the last picture of a file cut inside it, say) is
    // no place to start: the decoder fills its gaps from the pictures it
    // decoded before, which a decode from the start has and a decode from
    // it has not. Its pictures are decoded from the keyframe before.
    for (const size_t key : keys)
        if (key == keys.front() || damaged.count(packets[key].pts) == 0)
            std::printf("key %lld %lld %lld\n", static_cast<long long>(packets[key].pts),
                static_cast<long long>(packets[key].dts), static_cast<long long>(packets[key].pos));
    for (const int64_t pts : pictures) {
        if (const auto gone = lost.find(pts); gone != lost.end()) {
            lost.erase(gone);
            continue;
        }
        std::printf("frame %lld\n", static_cast<long long>(pts));
    }
    for (const int64_t pts : damaged)
        std::printf("damaged %lld\n", static_cast<long long>(pts));
    return 0;
}

} // namespace ornavel::decode
