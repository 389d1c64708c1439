#include "IconPictures.h"

#include "CliError.h"
#include "TextHelpers.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace ornavel::cli::images {

namespace {
    uint32_t Little(const unsigned char* p, size_t bytes)
    {
        uint32_t value = 0;
        for (size_t i = bytes; i > 0; --i)
            value = value << 8 | p[i - 1];
        return value;
    }

    // The PNG reader's reason for refusing the picture, or nothing when it
    // reads it whole.
    std::string Refusal(std::vector<unsigned char>& picture)
    {
        OIIO::Filesystem::IOMemReader reader(picture.data(), picture.size());
        const auto input = OIIO::ImageInput::open("picture.png", nullptr, &reader);
        if (!input) {
            const std::string reason = OIIO::geterror();
            return reason.empty() ? "the PNG reader refuses it" : reason;
        }
        // A row at a time: the picture may claim more than the icon shows.
        const OIIO::ImageSpec& header = input->spec();
        std::vector<unsigned char> row(
            size_t(std::max(header.width, 1)) * size_t(std::max(header.nchannels, 1)));
        for (int y = 0; y < header.height; ++y)
            if (!input->read_scanline(y, 0, OIIO::TypeDesc::UINT8, row.data())) {
                const std::string reason = input->geterror();
                return reason.empty() ? "the PNG reader stops in its pixels" : reason;
            }
        return {};
    }
} // namespace

void RequireReadableIconPictures(const std::string& path)
{
    // After 6 bytes (0, the type, the count), 16 bytes a picture: its
    // offset at 12.
    std::ifstream file(path, std::ios::binary);
    unsigned char header[6];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 0 || header[1] != 0
        || (header[2] != 1 && header[2] != 2) || header[3] != 0)
        return;
    file.seekg(0, std::ios::end);
    const auto size = uint64_t(std::max<std::streamoff>(file.tellg(), 0));
    file.seekg(sizeof header);
    // As many entries as the file holds: the ICO reader reads the first
    // ones of a directory cut short.
    const uint32_t pictures
        = uint32_t(std::min<uint64_t>(Little(header + 4, 2), (size - sizeof header) / 16));
    std::vector<unsigned char> directory(16 * size_t(pictures));
    if (!file.read(reinterpret_cast<char*>(directory.data()), std::streamsize(directory.size())))
        return;
    // The ICO reader takes a picture for a PNG by its first four bytes.
    constexpr unsigned char kPngStart[4] = { 0x89, 'P', 'N', 'G' };
    for (uint32_t picture = 0; picture < pictures; ++picture) {
        const unsigned char* entry = &directory[16 * size_t(picture)];
        // The ICO reader reads a PNG picture from its offset on, whatever
        // size the entry gives.
        constexpr uint64_t kMostBytes = uint64_t(1) << 29;
        const uint64_t at = Little(entry + 12, 4);
        std::vector<unsigned char> bytes(size_t(std::min(kMostBytes, at < size ? size - at : 0)));
        file.clear();
        file.seekg(std::streamoff(at));
        file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        bytes.resize(size_t(std::max<std::streamsize>(file.gcount(), 0)));
        if (bytes.size() < sizeof kPngStart || std::memcmp(bytes.data(), kPngStart, sizeof kPngStart) != 0)
            continue;
        if (const std::string refusal = Refusal(bytes); !refusal.empty())
            throw InputError("cannot read the input image \"" + path + "\": its ICO picture "
                + std::to_string(picture + 1) + ", a PNG, cannot be read (" + OneLine(refusal) + ")");
    }
}

} // namespace ornavel::cli::images
