/*
 * Builds the JSON description of an opened movie's streams in the shape ffprobe prints.
 * DescribeStreams sends each stream of the container through DescribeStream, adds to the chosen
 * stream the HDR entries that HdrSideData gathers, then joins the file's tags and the chosen
 * stream's pixel format. All of this works on one shared input: the HDR step may ask it for its
 * first picture, while the rest reads fields the open input already holds. What libav cannot tell
 * becomes "unknown" or leaves its key out, so a reader must expect absent keys.
 */
#include "StreamDescription.h"

#include "LibavInput.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

namespace ornavel::decode {

namespace {
    using Json = nlohmann::json;

    // Both parts are kept instead of divided, so nothing is rounded: 30000 and 1001 with '/' give
    // "30000/1001". A zero denominator does no harm here and comes out as text, such as "0/0".
    std::string Ratio(AVRational value, char separator)
    {
        return std::to_string(value.num) + separator + std::to_string(value.den);
    }

    // A name libav gives, or "unknown" where it has none, as ffprobe writes it.
    std::string Named(const char* name) { return name ? name : "unknown"; }

    Json Tags(const AVDictionary* metadata)
    {
        // Made an object from the start, so that no tags at all gives {} and not null.
        Json tags = Json::object();
        const AVDictionaryEntry* entry = nullptr;
        // Handing the previous entry back resumes the search after it; null ends the loop. If a
        // key comes twice, the later value replaces the earlier.
        while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
            tags[entry->key] = entry->value;
        return tags;
    }

    const char* FieldOrderName(AVFieldOrder order)
    {
        switch (order) {
        case AV_FIELD_PROGRESSIVE:
            return "progressive";
        case AV_FIELD_TT:
            return "tt";
        case AV_FIELD_BB:
            return "bb";
        case AV_FIELD_TB:
            return "tb";
        case AV_FIELD_BT:
            return "bt";
        // There is no default label, so a compiler that checks enum switches can point out a value
        // not handled here. A number outside the enum still reaches "unknown" below.
        case AV_FIELD_UNKNOWN:
            break;
        }
        return "unknown";
    }

    // Adds the keys in three layers: those of every stream, those of audio, those of video.
    // Streams of other types, such as subtitles, leave with the first layer only.
    Json DescribeStream(AVFormatContext* format, AVStream* stream)
    {
        const AVCodecParameters* codec = stream->codecpar;
        Json described = { { "index", stream->index },
            { "codec_type", Named(av_get_media_type_string(codec->codec_type)) },
            { "disposition",
                { { "attached_pic", (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 1 : 0 } } },
            { "tags", Tags(stream->metadata) } };
        // A codec id without a descriptor leaves codec_name out instead of naming it "unknown".
        if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->codec_id))
            described["codec_name"] = descriptor->name;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            // The rate is text while the channel count is a number, as in ffprobe's JSON; a reader
            // that expects those types depends on the difference.
            described["sample_rate"] = std::to_string(codec->sample_rate);
            described["channels"] = codec->ch_layout.nb_channels;
        }
        if (codec->codec_type != AVMEDIA_TYPE_VIDEO)
            return described;
        described["width"] = codec->width;
        described["height"] = codec->height;
        // The format field is a plain int whose meaning depends on the stream type, so this cast
        // holds only after the video test above. An unset format, -1, has no name and becomes
        // "unknown".
        described["pix_fmt"] = Named(av_get_pix_fmt_name(AVPixelFormat(codec->format)));
        described["color_range"] = Named(av_color_range_name(codec->color_range));
        described["color_space"] = Named(av_color_space_name(codec->color_space));
        described["color_transfer"] = Named(av_color_transfer_name(codec->color_trc));
        described["color_primaries"] = Named(av_color_primaries_name(codec->color_primaries));
        described["field_order"] = FieldOrderName(codec->field_order);
        described["r_frame_rate"] = Ratio(stream->r_frame_rate, '/');
        described["avg_frame_rate"] = Ratio(stream->avg_frame_rate, '/');
        // Weighs the container's aspect ratio against the codec's. With neither known the result
        // is 0/1, which the test below drops, so the key is absent and never "0:1".
        const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
        if (aspect.num > 0 && aspect.den > 0)
            described["sample_aspect_ratio"] = Ratio(aspect, ':');
        // The rotation is in degrees, counterclockwise. This assignment creates side_data_list, to
        // which DescribeStreams later appends the HDR entries.
        if (const auto* matrix = reinterpret_cast<const int32_t*>(
                av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)))
            described["side_data_list"] = Json::array({ { { "side_data_type", "Display Matrix" },
                { "rotation", av_display_rotation_get(matrix) } } });
        return described;
    }

    // Mastering display and light level entries as ffprobe names them;
    // none for a part that is not there.
    void AddHdr(Json& list, const AVMasteringDisplayMetadata* display, const AVContentLightMetadata* light)
    {
        // Primaries and luminance are needed together: a block with only one of them is skipped
        // whole, so an entry that is present has all its keys.
        if (display && display->has_primaries && display->has_luminance) {
            Json entry = { { "side_data_type", "Mastering display metadata" } };
            const char* const names[] = { "red", "green", "blue" };
            // libav stores the primaries in red, green, blue order, each as x then y, which is the
            // order of names.
            for (int i = 0; i < 3; ++i) {
                entry[std::string(names[i]) + "_x"] = Ratio(display->display_primaries[i][0], '/');
                entry[std::string(names[i]) + "_y"] = Ratio(display->display_primaries[i][1], '/');
            }
            entry["white_point_x"] = Ratio(display->white_point[0], '/');
            entry["white_point_y"] = Ratio(display->white_point[1], '/');
            entry["min_luminance"] = Ratio(display->min_luminance, '/');
            entry["max_luminance"] = Ratio(display->max_luminance, '/');
            list.push_back(entry);
        }
        if (light)
            list.push_back({ { "side_data_type", "Content light level metadata" },
                { "max_content", light->MaxCLL }, { "max_average", light->MaxFALL } });
    }

    // The HDR10 metadata of a PQ or HLG stream: its own side data's first,
    // then its first frame's.
    Json HdrSideData(LibavInput& input)
    {
        const AVStream* stream = input.Stream();
        const AVColorTransferCharacteristic transfer = stream->codecpar->color_trc;
        Json list = Json::array();
        // Leaves before any picture is asked for, so a stream with another transfer does not pay
        // for decoding one here.
        if (transfer != AVCOL_TRC_SMPTE2084 && transfer != AVCOL_TRC_ARIB_STD_B67)
            return list;
        AddHdr(list,
            reinterpret_cast<const AVMasteringDisplayMetadata*>(
                av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr)),
            reinterpret_cast<const AVContentLightMetadata*>(
                av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr)));
        // Appends to the same list as the stream's side data, so where both carry an entry of one
        // type, the stream's stands first.
        input.LookAtFirstPicture([&](const AVFrame* picture) {
            const AVFrameSideData* display
                = av_frame_get_side_data(picture, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
            const AVFrameSideData* light = av_frame_get_side_data(picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
            AddHdr(list,
                display ? reinterpret_cast<const AVMasteringDisplayMetadata*>(display->data) : nullptr,
                light ? reinterpret_cast<const AVContentLightMetadata*>(light->data) : nullptr);
        });
        return list;
    }

    // The pixel format as ffprobe's -show_pixel_formats describes it.
    Json DescribePixelFormat(AVPixelFormat format)
    {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        // A stream without a known pixel format gives an empty list, not a null or a missing key.
        if (!descriptor)
            return Json::array();
        Json components = Json::array();
        // Components are numbered from 1: yuv420p gives 1, 2 and 3, each with a bit depth of 8.
        for (int i = 0; i < descriptor->nb_components; ++i)
            components.push_back({ { "index", i + 1 }, { "bit_depth", descriptor->comp[i].depth } });
        const auto flag = [&](uint64_t bit) { return (descriptor->flags & bit) ? 1 : 0; };
        // A list of one, since only the chosen stream's format is described. The array is asked
        // for by name because nlohmann's JSON reads a brace list of string-led pairs as an object.
        return Json::array({ { { "name", descriptor->name }, { "nb_components", descriptor->nb_components },
            { "flags",
                { { "alpha", flag(AV_PIX_FMT_FLAG_ALPHA) }, { "rgb", flag(AV_PIX_FMT_FLAG_RGB) },
                    { "palette", flag(AV_PIX_FMT_FLAG_PAL) } } },
            { "components", components } } });
    }
} // namespace

std::string DescribeStreams(LibavInput& input)
{
    AVFormatContext* format = input.Format();
    Json streams = Json::array();
    for (unsigned i = 0; i < format->nb_streams; ++i)
        streams.push_back(DescribeStream(format, format->streams[i]));
    Json hdr = HdrSideData(input);
    // The streams were added in index order, so the stream's index is also its place in the array.
    Json& chosen = streams[size_t(input.Stream()->index)];
    // If there is no side_data_list yet, push_back turns the new null value into an array. Without
    // HDR entries the loop does not run and the key stays absent.
    for (Json& entry : hdr)
        chosen["side_data_list"].push_back(std::move(entry));
    // Copies streams, so whatever is added through chosen has to be in place before this.
    const Json described = { { "streams", streams }, { "format", { { "tags", Tags(format->metadata) } } },
        { "pixel_formats", DescribePixelFormat(AVPixelFormat(input.Stream()->codecpar->format)) } };
    // Tags are whatever the file holds: bytes that are no UTF-8 are replaced
    // rather than refused.
    return described.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace ornavel::decode
