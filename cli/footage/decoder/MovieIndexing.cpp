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
// checks each picture's timestamp against the index).
#include "MovieIndexing.h"

#include "LibavInput.h"

#include <algorithm>
#include <cstdio>
#include <exception>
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

    // The timestamps of every picture a decode of the fed packets presents.
    std::multiset<int64_t> Presented(LibavInput& input, size_t packets)
    {
        std::multiset<int64_t> shown;
        size_t fed = 0;
        input.Decode(
            [&](AVFrame* picture) {
                shown.insert(picture->pts);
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

    // The timestamps of the pictures past the start of the last keyframes
    // that a decode from there does not present. The packets are in file
    // order, keys their keyframes.
    std::multiset<int64_t> LostAtTheEnd(const std::string& path, int streamIndex, const std::string& decoder,
        const std::vector<PacketEntry>& packets, const std::vector<size_t>& keys)
    {
        size_t from = keys.back();
        if (keys.size() >= 2 && from - keys[keys.size() - 2] <= kShortLastGop)
            from = keys[keys.size() - 2];
        LibavInput tail(path, streamIndex, decoder);
        const PacketEntry& key = packets[from];
        const KeyPacket aim { key.pos, key.pts, key.dts };
        bool reached = false;
        std::multiset<int64_t> shown;
        if (tail.SeekTo(key.pos, key.dts)) {
            tail.Decode(
                [&](AVFrame* picture) {
                    shown.insert(picture->pts);
                    return true;
                },
                [&](const AVPacket* packet) {
                    if (!reached) {
                        reached = IsKeyPacket(packet, aim);
                        if (!reached)
                            return PastKeyPacket(packet, aim) ? LibavInput::PacketChoice::Stop
                                                              : LibavInput::PacketChoice::Skip;
                    }
                    return LibavInput::PacketChoice::Feed;
                });
        }
        if (!reached) {
            // The container cannot land on that keyframe: the end is
            // decoded from the start.
            LibavInput whole(path, streamIndex, decoder);
            shown = Presented(whole, packets.size());
            from = 0;
        }
        std::multiset<int64_t> fed;
        for (size_t i = from; i < packets.size(); ++i)
            if (packets[i].pts >= key.pts || from == 0)
                fed.insert(packets[i].pts);
        std::multiset<int64_t> lost;
        std::set_difference(fed.begin(), fed.end(), shown.begin(), shown.end(), std::inserter(lost, lost.end()));
        return lost;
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
    {
        LibavInput scan(path, streamIndex, decoder);
        PrintHeader(scan);
        PacketPointer packet(av_packet_alloc());
        while (scan.ReadPacket(packet.get())) {
            wholeFile = wholeFile && !(packet->flags & AV_PKT_FLAG_CORRUPT);
            if (packet->flags & AV_PKT_FLAG_DISCARD)
                continue;
            timed = timed && packet->pts != AV_NOPTS_VALUE;
            packets.push_back(
                { packet->pts, packet->dts, packet->pos, (packet->flags & AV_PKT_FLAG_KEY) != 0 });
        }
        wholeFile = wholeFile && scan.ReachedTheEnd() && IsIndexedContainer(scan);
    }
    std::vector<size_t> keys;
    for (size_t i = 0; i < packets.size(); ++i)
        if (packets[i].key)
            keys.push_back(i);

    // Without a timestamp on every packet, or without keyframes, the index
    // is a whole decode, and frames are found by decoding from the start.
    if (!timed || keys.empty()) {
        LibavInput whole(path, streamIndex, decoder);
        std::vector<int64_t> shown;
        std::vector<PacketEntry> keyPictures;
        whole.Decode([&](AVFrame* picture) {
            shown.push_back(picture->pts);
            // The packet a keyframe picture came from is where a decode of
            // the pictures after it can start.
            if (picture->key_frame && picture->pkt_pos >= 0 && picture->pts != AV_NOPTS_VALUE)
                keyPictures.push_back({ picture->pts, picture->pkt_dts, picture->pkt_pos, true });
            return true;
        });
        std::printf(keyPictures.empty() ? "linear\n" : "keys\n");
        for (const PacketEntry& key : keyPictures)
            std::printf("key %lld %lld %lld\n", static_cast<long long>(key.pts), static_cast<long long>(key.dts),
                static_cast<long long>(key.pos));
        std::sort(shown.begin(), shown.end());
        for (const int64_t pts : shown)
            std::printf("frame %lld\n", static_cast<long long>(pts));
        return 0;
    }

    // The start and the end are decoded side by side.
    const size_t headPackets = std::min(packets.size(), keys.front() + 1 + kPacketsPastFirstKey);
    std::multiset<int64_t> tailLost;
    std::exception_ptr tailFailure;
    std::thread tail;
    if (headPackets < packets.size() && !wholeFile)
        tail = std::thread([&]() {
            try {
                tailLost = LostAtTheEnd(path, streamIndex, decoder, packets, keys);
            } catch (...) {
                tailFailure = std::current_exception();
            }
        });
    std::multiset<int64_t> headShown;
    std::multiset<int64_t> lost;
    try {
        LibavInput head(path, streamIndex, decoder);
        headShown = Presented(head, headPackets);
        std::multiset<int64_t> fed;
        for (size_t i = 0; i < headPackets; ++i)
            fed.insert(packets[i].pts);
        std::set_difference(fed.begin(), fed.end(), headShown.begin(), headShown.end(),
            std::inserter(lost, lost.end()));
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

    std::vector<int64_t> pictures;
    for (const PacketEntry& packet : packets)
        pictures.push_back(packet.pts);
    std::sort(pictures.begin(), pictures.end());
    std::printf("keys\n");
    for (const size_t key : keys)
        std::printf("key %lld %lld %lld\n", static_cast<long long>(packets[key].pts),
            static_cast<long long>(packets[key].dts), static_cast<long long>(packets[key].pos));
    for (const int64_t pts : pictures) {
        if (const auto gone = lost.find(pts); gone != lost.end()) {
            lost.erase(gone);
            continue;
        }
        std::printf("frame %lld\n", static_cast<long long>(pts));
    }
    return 0;
}

} // namespace ornavel::decode
