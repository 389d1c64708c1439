// What ffprobe's description of a movie says beyond its pictures' size and
// samples: how its frames are made of fields, the timecode of its first
// frame, and the HDR10 metadata of its stream or first frame.
#pragma once

#include "FrameSource.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ornavel::cli {

// The field order a stream's description names (ffprobe's field_order:
// "tt" and "bt" show the top field first, "bb" and "tb" the bottom one);
// progressive for "progressive", "unknown" or nothing.
FieldOrder ReadFieldOrder(const nlohmann::json& stream);

// The timecode of the first frame: the video stream's own tag, else a
// timecode track's (a data stream tagged with one, as QuickTime and MP4
// keep it), else the container's (MXF, Matroska). Empty when none holds
// one in the form HH:MM:SS:FF (";" or "." before the frames for
// drop-frame).
std::string ReadTimecode(const nlohmann::json& probe, const nlohmann::json& stream);

// The mastering display and content light levels in a side data list
// (ffprobe's side_data_list of a stream or a frame), converted to the units
// of ColourCodes.h, to the nearest unit (AV1 stores chromaticities in
// 1/65536). An entry with a value out of its range is left out.
HdrMetadata ReadHdrMetadata(const nlohmann::json& sideData);

// "tff", "bff" or "progressive", as info and the notes name them.
const char* FieldOrderName(FieldOrder order);

} // namespace ornavel::cli
