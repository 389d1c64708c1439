// Picture files whose headers lie: each is refused by the renderer with
// one line saying what is wrong, where the image library's own readers
// would write past their buffers or end the process. Files as the library
// writes them still render.
#include "RunProgram.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace ornavel::cli::test {

namespace {
    std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // A 70 x 40 picture (two IFF tiles side by side) of noise that packs
    // poorly and a flat area that packs well.
    void WritePicture(
        const std::string& path, int channels, OIIO::TypeDesc type, const std::string& compression = "")
    {
        constexpr int kWidth = 70;
        constexpr int kHeight = 40;
        std::vector<float> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < channels; ++c)
                    pixels.push_back(y < 20 ? float((x * 37 + y * 11 + c * 5) % 97) / 96.0f : 0.25f);
        auto output = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(output) << path;
        OIIO::ImageSpec header(kWidth, kHeight, channels, type);
        if (!compression.empty())
            header.attribute("compression", compression);
        ASSERT_TRUE(output->open(path, header)) << output->geterror();
        // The HEIF writer overruns its buffer when it converts samples
        // itself: 8-bit samples are handed over as they are stored.
        if (type == OIIO::TypeDesc::UINT8) {
            std::vector<uint8_t> stored;
            for (const float value : pixels)
                stored.push_back(uint8_t(std::lround(value * 255.0f)));
            ASSERT_TRUE(output->write_image(OIIO::TypeDesc::UINT8, stored.data())) << output->geterror();
        } else {
            ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) << output->geterror();
        }
        ASSERT_TRUE(output->close());
    }

    void Put32(std::string& bytes, size_t at, uint32_t value, bool big)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (big ? 24 - 8 * i : 8 * i));
    }
    void Put16(std::string& bytes, size_t at, uint16_t value)
    {
        bytes[at] = char(value >> 8);
        bytes[at + 1] = char(value);
    }

    struct Case {
        const char* name; // its extension names no reader of these formats for some
        std::function<std::string()> bytes;
        const char* message; // empty: it renders
    };

    // Renders the case's file, through the launcher (a program and its
    // arguments before ornavel's) when one is given: a picture when the
    // case has no message, else status 2 and one line naming the file
    // with the message. Returns the run.
    ProgramRun ExpectRefusedOrRendered(
        const ScratchFolder& folder, const Case& c, const std::vector<std::string>& launcher = {})
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes(); // before the file it may come from is opened
        std::ofstream(folder / c.name, std::ios::binary) << bytes;
        const std::string output = folder / "out.png";
        std::filesystem::remove(output);
        const std::vector<std::string> render { "render", "-i", folder / c.name, "-o", output, "--quiet" };
        std::vector<std::string> args(
            launcher.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(1, launcher.size())),
            launcher.end());
        args.push_back(ORNAVEL_EXECUTABLE);
        args.insert(args.end(), render.begin(), render.end());
        const ProgramRun run = launcher.empty() ? RunOrnavel(render) : RunProgram(launcher[0], args);
        if (*c.message == '\0') {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_TRUE(std::filesystem::exists(output));
            return run;
        }
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(
            run.err.find("cannot read the input image \"" + folder / c.name + "\": "), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
        return run;
    }
} // namespace

TEST(ImageFileStructure, RefusesLyingDpxAndIffHeadersWithOneLine)
{
    ScratchFolder folder;
    WritePicture(folder / "good.dpx", 3, OIIO::TypeDesc::UINT16);
    WritePicture(folder / "good.iff", 3, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "good16a.iff", 4, OIIO::TypeDesc::UINT16);
    const std::string dpx = ReadBytes(folder / "good.dpx");
    const std::string iff = ReadBytes(folder / "good.iff");
    ASSERT_GT(dpx.size(), 2048u);
    const bool bigDpx = dpx.compare(0, 4, "SDPX") == 0;
    // The IFF header's fields (width at 20, height 24, flags 32, sample
    // size 36, corner 44 and 48) and the first tile's corners after its "RGBA" chunk header.
    ASSERT_EQ(iff.compare(0, 4, "FOR4"), 0);
    ASSERT_EQ(iff.compare(12, 4, "TBHD"), 0);
    const size_t tile = iff.find("RGBA");
    ASSERT_NE(tile, std::string::npos);
    const size_t corners = tile + 8;

    // The bytes of a file with a field of 2 or 4 bytes set.
    const auto with = [](const std::string& base, size_t at, uint32_t value, int width, bool big = true) {
        return [=] {
            std::string bytes = base;
            if (width == 2)
                Put16(bytes, at, uint16_t(value));
            else
                Put32(bytes, at, value, big);
            return bytes;
        };
    };
    const Case cases[] = {
        { "good.dpx", [&] { return dpx; }, "" },
        { "no-user-size.dpx", with(dpx, 32, 0xFFFFFFFF, 4, bigDpx), "" },
        { "user-data-past-the-end.dpx", with(dpx, 32, uint32_t(dpx.size()), 4, bigDpx),
            "bytes of user data, more than the file holds after its headers" },
        { "user-data-past-int.dpx", with(dpx, 32, 3815448648u, 4, bigDpx),
            "its DPX header gives 3815448648 bytes of user data" },
        { "misnamed-dpx.bin", with(dpx, 32, 0xFFFF0001, 4, bigDpx), "bytes of user data" },
        { "good.iff", [&] { return iff; }, "" },
        { "good16a.iff", [&] { return ReadBytes(folder / "good16a.iff"); }, "" },
        { "depth-only.iff", with(iff, 32, 0x4, 4), "its IFF header marks no colour (RGB) channels" },
        { "black-and-coloured.iff", with(iff, 32, 0x11, 4),
            "marks it both black (no pixels stored) and coloured" },
        { "alpha-claimed.iff", with(iff, 32, 0x3, 4),
            "bytes that do not unpack to its 2560 pixels of 4 bytes" },
        { "sixteen-bit-claimed.iff", with(iff, 36, 1, 2), "pixels of 6 bytes" },
        { "tile-wider.iff", with(iff, corners + 4, 64, 2), "its IFF tile (0,0)-(64,39) holds" },
        { "tile-outside.iff", with(iff, corners + 6, 40, 2),
            "its IFF tile (0,0)-(63,40) lies outside its 70x40 pixels" },
        { "tiles-missing.iff", with(iff, 24, 80, 4),
            "its IFF tiles hold 2800 pixels, not the 5600 of its 70x80 picture" },
        { "moved-right.iff", with(iff, 44, 64, 4), "its IFF header puts its top left corner at (64,0)" },
        { "moved-up.iff", with(iff, 48, 0xBE000000, 4), "corner at (0,3187671040)" },
        { "cut-short.iff", [&] { return iff.substr(0, tile + 100); }, "it is cut short" },
        { "misnamed-iff.bin", with(iff, 32, 0x13, 4), "both black" },
    };
    for (const Case& c : cases)
        ExpectRefusedOrRendered(folder, c);
}

namespace {
    std::string Little16(uint32_t value) { return { char(value), char(value >> 8) }; }
    std::string Little32(uint32_t value) { return Little16(value) + Little16(value >> 16); }
    std::string Big32(uint32_t value)
    {
        return { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    }

    // A GIF of a screen and one image of the sizes given, a two-colour table
    // and the LZW data given (a code size, then sub-blocks), as it ends.
    std::string Gif(uint32_t screen, uint32_t image, const std::string& data)
    {
        return std::string("GIF89a") + Little16(screen) + Little16(screen) + std::string("\x80\0\0", 3)
            + std::string("\0\0\0\xFF\xFF\xFF", 6) + "," + Little32(0) + Little16(image) + Little16(image)
            + std::string(1, '\0') + data;
    }

    // A JPEG 2000 codestream that claims size x size pixels of three 8-bit
    // components and holds no tile data.
    std::string Jpeg2000(uint32_t size)
    {
        std::string siz = "\xFF\x4F\xFF\x51" + std::string("\0\x2F\0\0", 4) + Big32(size) + Big32(size)
            + Big32(0) + Big32(0) + Big32(size) + Big32(size) + Big32(0) + Big32(0)
            + std::string("\0\x03", 2);
        for (int component = 0; component < 3; ++component)
            siz += std::string("\x07\x01\x01", 3);
        return siz + std::string(30, '\0') + "\xFF\xD9";
    }

    // An uncompressed 24-bit DDS of size x size pixels holding data bytes
    // after its headers.
    std::string Dds(uint32_t size, size_t data)
    {
        std::string header = "DDS " + Little32(124) + Little32(0x100F) + Little32(size) + Little32(size)
            + Little32(size * 3) + Little32(0) + Little32(0) + std::string(44, '\0');
        header += Little32(32) + Little32(0x40) + Little32(0) + Little32(24) + Little32(0xFF0000)
            + Little32(0xFF00) + Little32(0xFF) + Little32(0) + Little32(0x1000) + std::string(16, '\0');
        return header + std::string(data, '\x40');
    }
} // namespace

// Files whose headers claim far more than they hold are refused from their
// own bytes, before the image library allocates for the claim: run with
// 4 GiB of address space, a reader that allocated first would end in "out
// of memory" or its own error, or read a file cut short as whole (and in a
// sanitized build the claims it cannot refuse never reach the reader).
TEST(ImageFileStructure, RefusesClaimsBeyondTheFileOrTheMemoryBeforeTheReaderAllocates)
{
    ScratchFolder folder;
    WritePicture(folder / "good.gif", 3, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "good.j2k", 3, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "good.jp2", 3, OIIO::TypeDesc::UINT16);
    // One 2-bit code of 2 pixels' worth, then the end of the data.
    const std::string lzw = std::string("\x02\x02\x44\x01\0", 5) + ";";
    const Case cases[] = {
        { "good.gif", [&] { return ReadBytes(folder / "good.gif"); }, "" },
        { "good.j2k", [&] { return ReadBytes(folder / "good.j2k"); }, "" },
        { "good.jp2", [&] { return ReadBytes(folder / "good.jp2"); }, "" },
        { "good.dds", [] { return Dds(4, 48); }, "" },
        { "tiny.gif", [&] { return Gif(2, 1, lzw); }, "" },
        { "data-short.gif", [&] { return Gif(8000, 8000, lzw); },
            "its GIF image of 8000x8000 pixels has 2 bytes of picture data, too few to hold them" },
        { "cut-short.gif", [&] { return Gif(4000, 4000, lzw.substr(0, 3)); }, "too few to hold them" },
        { "past-the-reader.gif", [&] { return Gif(23200, 1, lzw); },
            "its GIF screen of 23200x23200 pixels is more than the GIF reader can hold" },
        { "largest.gif", [&] { return Gif(65535, 65535, lzw); }, "its GIF screen of 65535x65535 pixels" },
        { "cut-short.dds", [] { return Dds(20000, 30); },
            "it is cut short: its DDS header gives 20000x20000 pixels, 1200000000 bytes of data" },
        { "a-byte-short.dds", [] { return Dds(4, 47); }, "it is cut short" },
    };
    // Refused by the memory here: 4 GiB of address space stands for a small
    // machine, except where a sanitizer's shadow memory needs far more
    // (those cases are left out there; the others run without the limit).
    const Case beyondMemory[] = {
        { "wide-screen.gif", [&] { return Gif(20000, 1, lzw); },
            "pixels need about 14.9 GiB, more than the" },
        { "large.j2k", [] { return Jpeg2000(30000); }, "its 30000x30000 pixels need about 40.2 GiB" },
        { "large.jp2", [] { return Big32(12) + "jP  \r\n\x87\n" + Big32(0) + "jp2c" + Jpeg2000(16000); },
            "its 16000x16000 pixels need about 11.4 GiB" },
    };
    const std::vector<std::string> smallMachine = ORNAVEL_SANITIZED
        ? std::vector<std::string> {}
        : std::vector<std::string> { "prlimit", "--as=4294967296" };
    for (const Case& c : cases)
        ExpectRefusedOrRendered(folder, c, smallMachine);
    if (!ORNAVEL_SANITIZED)
        for (const Case& c : beyondMemory)
            ExpectRefusedOrRendered(folder, c, smallMachine);
}

namespace {
    std::string Big16(uint32_t value) { return { char(value >> 8), char(value) }; }
    std::string BigFloat(float value) { return Big32(std::bit_cast<uint32_t>(value)); }
    std::string Data(size_t count) { return std::string(count, '\x40'); }

    // The size every lying header below claims.
    constexpr uint32_t kClaimed = 20000;

    // A 24-bit BMP, its rows as they are (bottom row first unless height is
    // negative).
    std::string Bmp(uint32_t width, int32_t height, const std::string& data)
    {
        return "BM" + Little32(uint32_t(54 + data.size())) + Little32(0) + Little32(54) + Little32(40)
            + Little32(width) + Little32(uint32_t(height)) + Little16(1) + Little16(24)
            + std::string(24, '\0') + data;
    }

    // A 24-bit Targa, its pixels as they are (type 2) or in packets (10).
    std::string Tga(uint32_t type, uint32_t size, const std::string& data)
    {
        return std::string(2, '\0') + char(type) + std::string(9, '\0') + Little16(size) + Little16(size)
            + "\x18\x20" + data;
    }

    // A PSD (version 1) or PSB (2) of three 8-bit planes, with empty colour
    // mode, resource and layer sections.
    std::string Psd(uint32_t version, uint32_t size, uint32_t compression, const std::string& data)
    {
        return "8BPS" + Big16(version) + std::string(6, '\0') + Big16(3) + Big32(size) + Big32(size)
            + Big16(8) + Big16(3) + Big32(0) + Big32(0) + (version == 2 ? Big32(0) : "") + Big32(0)
            + Big16(compression) + data;
    }

    // An SGI image of 8-bit samples, as they are (storage 0) or packed (1).
    std::string Sgi(
        uint32_t storage, uint32_t width, uint32_t height, uint32_t channels, const std::string& data)
    {
        const std::string header
            = Big16(474) + char(storage) + '\x01' + Big16(3) + Big16(width) + Big16(height) + Big16(channels);
        return header + std::string(512 - header.size(), '\0') + data;
    }

    // A FITS header unit of "NAME = value" cards and END, in 2880 bytes.
    std::string FitsUnit(const std::vector<std::pair<std::string, std::string>>& cards)
    {
        std::string unit;
        for (const auto& [name, value] : cards)
            unit += name + std::string(8 - name.size(), ' ') + "= " + std::string(20 - value.size(), ' ')
                + value + std::string(50, ' ');
        unit += "END" + std::string(77, ' ');
        return unit + std::string(2880 - unit.size(), ' ');
    }
    std::string FitsFloats(uint32_t size, const std::vector<std::pair<std::string, std::string>>& first)
    {
        std::vector<std::pair<std::string, std::string>> cards = first;
        cards.insert(cards.end(),
            { { "BITPIX", "-32" }, { "NAXIS", "2" }, { "NAXIS1", std::to_string(size) },
                { "NAXIS2", std::to_string(size) } });
        return FitsUnit(cards);
    }

    std::string Radiance(uint32_t size, const std::string& data)
    {
        return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(size) + " +X "
            + std::to_string(size) + "\n" + data;
    }

    // A Cineon file of three 10-bit channels, three samples to a 32-bit word.
    std::string Cineon(uint32_t size, const std::string& data)
    {
        std::string header = Big32(0x802A5FD7) + Big32(2048) + Big32(1024) + Big32(1024) + Big32(0)
            + Big32(uint32_t(2048 + data.size()));
        header.resize(192, '\0');
        header += std::string("\0\x03\0\0", 4); // orientation, channels
        for (char channel = 1; channel <= 3; ++channel)
            header += std::string(1, '\0') + channel + "\x0A" + '\0' + Big32(size) + Big32(size) + BigFloat(0)
                + BigFloat(0) + BigFloat(1023) + BigFloat(2.048f);
        header.resize(680, '\0');
        header += std::string("\0\x05\0\0", 4); // packed into 32-bit words
        header.resize(2048, '\0');
        return header + data;
    }

    // A Softimage PIC of one RGB packet, as it is (form 0) or in mixed
    // runs (2).
    std::string Pic(uint32_t form, uint32_t size, const std::string& data)
    {
        return Big32(0x5380F634) + BigFloat(3.71f) + std::string(80, '\0') + "PICT" + Big16(size)
            + Big16(size) + BigFloat(1) + Big16(3) + Big16(0) + std::string("\0\x08", 2) + char(form) + "\xE0"
            + data;
    }

    // An 8-bit RGB PNG whose one image data chunk holds data (the
    // checksums are left out: the file is refused before they are read).
    std::string Png(uint32_t size, const std::string& data)
    {
        const auto chunk = [](const std::string& type, const std::string& bytes) {
            return Big32(uint32_t(bytes.size())) + type + bytes + Big32(0);
        };
        return "\x89PNG\r\n\x1A\n"
            + chunk("IHDR", Big32(size) + Big32(size) + std::string("\x08\x02\0\0\0", 5))
            + chunk("IDAT", data) + chunk("IEND", "");
    }

    // An ICO of one picture.
    std::string Ico(const std::string& picture)
    {
        return std::string("\0\0\1\0\1\0", 6) + std::string(8, '\0') + Little32(uint32_t(picture.size()))
            + Little32(22) + picture;
    }

    // A TIFF of one strip of 8-bit grey with the byte count given, its
    // fields in the byte order and offset size given (BigTIFF when large).
    std::string Tiff(bool bigEndian, bool large, uint32_t size, uint32_t compression, uint32_t stripBytes,
        const std::string& data)
    {
        const auto number = [&](uint64_t value, size_t bytes) {
            std::string text(bytes, '\0');
            for (size_t i = 0; i < bytes; ++i)
                text[bigEndian ? bytes - 1 - i : i] = char(value >> (8 * i));
            return text;
        };
        const size_t offsetBytes = large ? 8 : 4;
        // A field of one value, which sits at the start of its place.
        const auto field = [&](uint32_t tag, uint32_t type, uint32_t value) {
            const size_t valueBytes = type == 3 ? 2 : 4;
            return number(tag, 2) + number(type, 2) + number(1, offsetBytes) + number(value, valueBytes)
                + std::string(offsetBytes - valueBytes, '\0');
        };
        constexpr uint32_t kShort = 3, kLong = 4;
        const std::string head = std::string(bigEndian ? "MM" : "II") + number(large ? 43 : 42, 2)
            + (large ? number(8, 2) + number(0, 2) + number(16, 8) : number(8, 4));
        const size_t entries = 9, entryBytes = large ? 20 : 12, countBytes = large ? 8 : 2;
        const auto stripAt = uint32_t(head.size() + countBytes + entries * entryBytes + offsetBytes);
        return head + number(entries, countBytes) + field(256, kLong, size) + field(257, kLong, size)
            + field(258, kShort, 8) + field(259, kShort, compression) + field(262, kShort, 1)
            + field(273, kLong, stripAt) + field(277, kShort, 1) + field(278, kLong, size)
            + field(279, kLong, stripBytes) + number(0, offsetBytes) + data;
    }

    std::string Repeat(const std::string& text, size_t times)
    {
        std::string all;
        for (size_t i = 0; i < times; ++i)
            all += text;
        return all;
    }
} // namespace

// A header that claims 20000 x 20000 pixels before a few bytes of data (or,
// in AVIF, over data coded at a small size) is refused from the header and
// the file's size, before the image library or the renderer allocates for
// the picture: the run's peak memory stays far below the gigabytes such a
// picture takes (the readers would allocate them, then fail at the end of
// the file, read the filler as pixels, or read past the decoder's picture).
// Files as writers make them, packed or not, still render.
TEST(ImageFileStructure, RefusesHeadersClaimingMoreDataThanTheFileHolds)
{
    ScratchFolder folder;
    WritePicture(folder / "good.bmp", 3, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "good.tga", 4, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "packed.tga", 3, OIIO::TypeDesc::UINT8, "rle");
    WritePicture(folder / "good.ppm", 3, OIIO::TypeDesc::UINT16);
    WritePicture(folder / "good.pgm", 1, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "good.pbm", 1, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "good.sgi", 3, OIIO::TypeDesc::UINT16);
    WritePicture(folder / "packed.sgi", 4, OIIO::TypeDesc::UINT8, "rle");
    WritePicture(folder / "good.fits", 1, OIIO::TypeDesc::FLOAT);
    WritePicture(folder / "good.hdr", 3, OIIO::TypeDesc::FLOAT);
    WritePicture(folder / "good.avif", 4, OIIO::TypeDesc::UINT8);
    WritePicture(folder / "good.png", 4, OIIO::TypeDesc::UINT16);
    WritePicture(folder / "good.ico", 4, OIIO::TypeDesc::UINT8);
    for (const char* compression : { "none", "lzw", "packbits", "zip" })
        WritePicture(folder / (std::string(compression) + ".tif"), 3, OIIO::TypeDesc::UINT8, compression);
    const auto file = [&](const char* name) { return [&folder, name] { return ReadBytes(folder / name); }; };
    const auto bytes = [](std::string text) { return [text] { return text; }; };
    const std::string claimed = std::to_string(kClaimed) + " " + std::to_string(kClaimed);
    // A row of 4 pixels of 0x40 packed as one run, in each format's way.
    const std::string psdRun = "\xFD\x40", picRun = "\x83\x40\x80\xC0";
    const Case cases[] = {
        { "good.bmp", file("good.bmp"), "" },
        { "top-down.bmp", bytes(Bmp(4, -3, Data(36))), "" },
        { "lying.bmp", bytes(Bmp(kClaimed, kClaimed, Data(10))),
            "it is cut short: its BMP header gives 20000x20000 pixels, 1200000000 bytes of data, and the "
            "file "
            "holds 10 after its headers" },
        { "lying-top-down.bmp", bytes(Bmp(kClaimed, -int32_t(kClaimed), Data(10))),
            "1200000000 bytes of data" },
        { "good.tga", file("good.tga"), "" },
        { "packed.tga", file("packed.tga"), "" },
        { "lying.tga", bytes(Tga(2, kClaimed, Data(10))),
            "its Targa header gives 20000x20000 pixels, 1200000000" },
        { "lying-packed.tga", bytes(Tga(10, kClaimed, "\xFF\x40\x40\x40")),
            "at least 12500000 bytes of packed data, and the file holds 4" },
        { "good.ppm", file("good.ppm"), "" },
        { "good.pgm", file("good.pgm"), "" },
        { "good.pbm", file("good.pbm"), "" },
        { "text.ppm", bytes("P3 # two pixels\n2 1 255 1 2 3 4 5 6\n"), "" },
        { "good.pfm", bytes("PF\n4 3\n-1.0\n" + Repeat(BigFloat(0.5f), 36)), "" },
        { "lying.ppm", bytes("P6\n" + claimed + "\n255\n" + Data(10)),
            "its PNM header gives 20000x20000 pixels, 1200000000" },
        { "lying16.pgm", bytes("P5 " + claimed + " 65535 " + Data(10)), "800000000 bytes of data" },
        { "lying.pbm", bytes("P4\n# a comment\n" + claimed + "\n" + Data(10)), "50000000 bytes of data" },
        { "lying-text.ppm", bytes("P3\n" + claimed + "\n255\n1 2 3\n"), "at least 2399999999 bytes of text" },
        { "lying.pfm", bytes("PF\n" + claimed + "\n-1.0\n" + Data(12)), "4800000000 bytes of data" },
        { "lying-grey.pfm", bytes("Pf\n" + claimed + "\n1.0\n" + Data(12)), "1600000000 bytes of data" },
        { "good.psd", bytes(Psd(1, 4, 0, Data(48))), "" },
        { "packed.psd", bytes(Psd(1, 4, 1, Repeat(Big16(2), 12) + Repeat(psdRun, 12))), "" },
        { "lying.psd", bytes(Psd(1, kClaimed, 0, Data(10))),
            "its PSD header gives 20000x20000 pixels, 1200000000" },
        { "lying-packed.psd", bytes(Psd(1, kClaimed, 1, Repeat(Big16(2), 4) + Repeat(psdRun, 4))),
            "at least 18960000 bytes of packed data" },
        { "lying.psb", bytes(Psd(2, kClaimed, 0, Data(10))), "its PSB header gives 20000x20000 pixels" },
        { "good.sgi", file("good.sgi"), "" },
        { "packed.sgi", file("packed.sgi"), "" },
        { "lying.sgi", bytes(Sgi(0, kClaimed, kClaimed, 3, Data(10))),
            "its SGI header gives 20000x20000 pixels, 1200000000" },
        { "lying-packed.sgi", bytes(Sgi(1, kClaimed, kClaimed, 3, Data(16))),
            "at least 480000 bytes of packed data" },
        // No pixels a row, but tables for 20000 x 20000 rows.
        { "no-width.sgi", bytes(Sgi(1, 0, kClaimed, kClaimed, Data(16))),
            "its SGI header gives 0x20000 pixels, at least 3200000000 bytes of packed data" },
        // Whole tables, but rows of 4 bytes for 20000 samples.
        { "short-rows.sgi",
            bytes(Sgi(1, kClaimed, 2, 1, Big32(528) + Big32(528) + Big32(4) + Big32(4) + Data(4))),
            "its SGI row 0 of channel 0 holds 4 bytes of packed data, too few for its 20000 pixels (at least "
            "316)" },
        { "row-past-the-end.sgi",
            bytes(Sgi(
                1, 4, 2, 1, Big32(528) + Big32(600) + Big32(3) + Big32(3) + std::string("\x84\x40\0", 3))),
            "its SGI row 1 of channel 0 (3 bytes at byte 600) runs past the end of the file" },
        { "good.fits", file("good.fits"), "" },
        { "lying.fits", bytes(FitsFloats(kClaimed, { { "SIMPLE", "T" } }) + Data(16)),
            "its FITS header gives 20000x20000 pixels, 1600000000 bytes of data, and the file holds 16" },
        { "lying-extension.fits",
            bytes(FitsUnit({ { "SIMPLE", "T" }, { "BITPIX", "8" }, { "NAXIS", "0" } })
                + FitsFloats(kClaimed, { { "XTENSION", "'IMAGE   '" } }) + Data(16)),
            "its FITS header gives 20000x20000 pixels" },
        { "good.hdr", file("good.hdr"), "" },
        { "flat.hdr", bytes(Radiance(8, Repeat("\x40\x40\x40\x80", 64))), "" },
        { "lying.hdr", bytes(Radiance(kClaimed, "\x02\x02\x4E\x20" + Data(10))),
            "its Radiance HDR header gives 20000x20000 pixels, at least 25360000 bytes of packed data" },
        { "good.cin", bytes(Cineon(4, Data(64))), "" },
        { "lying.cin", bytes(Cineon(kClaimed, Data(10))),
            "its Cineon header gives 20000x20000 pixels, 1500000000" },
        { "user-data-past-the-end.cin", bytes(Cineon(4, Data(64)).replace(16, 4, Big32(0xFBFFFFFF))),
            "its Cineon header gives 4227858431 bytes of user data, more than the file holds (2112 bytes in "
            "all)" },
        { "good.pic", bytes(Pic(0, 4, Data(48))), "" },
        { "packed.pic", bytes(Pic(2, 4, Repeat(picRun, 4))), "" },
        { "lying.pic", bytes(Pic(0, kClaimed, Data(10))),
            "its Softimage PIC header gives 20000x20000 pixels, 1200000000" },
        { "lying-packed.pic", bytes(Pic(2, kClaimed, picRun)), "at least 36624 bytes of packed data" },
        // The reader ends the process where packed data ends early, and on
        // any pure runs.
        { "last-row-short.pic", bytes(Pic(2, 4, Repeat(picRun, 3) + picRun.substr(0, 2))),
            "it is cut short: its Softimage PIC data ends in row 4 of 4" },
        { "pure-runs.pic", bytes(Pic(1, 4, Repeat("\x04\x40\x80\xC0", 4))),
            "its Softimage PIC packet 1 is stored in pure runs, which the image library's reader cannot "
            "read" },
        { "unknown-form.pic", bytes(Pic(5, 4, Data(48))),
            "its Softimage PIC packet 1 is stored in no known form (5;" },
        { "good.png", file("good.png"), "" },
        { "lying.png", bytes(Png(kClaimed, Data(12))),
            "its PNG header gives 20000x20000 pixels, at least 1162791 bytes of packed data, and the file "
            "holds 12 in "
            "its image data" },
        { "good.ico", file("good.ico"), "" },
        { "lying.ico", bytes(Ico(Png(kClaimed, Data(12)))), "its PNG header gives 20000x20000 pixels" },
        // The ICO reader divides by zero and ends the process on a PNG the
        // PNG library refuses.
        { "bad-checksum.ico", bytes(Ico(Png(4, Data(12)))),
            "its ICO picture 1, a PNG, cannot be read (PNG read error: IHDR: CRC error)" },
        { "none.tif", file("none.tif"), "" },
        { "lzw.tif", file("lzw.tif"), "" },
        { "packbits.tif", file("packbits.tif"), "" },
        { "zip.tif", file("zip.tif"), "" },
        { "tiny.tif", bytes(Tiff(false, false, 4, 1, 16, Data(16))), "" },
        { "tiny-big-endian.tif", bytes(Tiff(true, true, 4, 1, 16, Data(16))), "" },
        // Its strip's byte count as large as the picture, or true to the file.
        { "lying.tif", bytes(Tiff(false, false, kClaimed, 1, kClaimed * kClaimed, Data(10))),
            "its TIFF header gives 20000x20000 pixels, 400000000 bytes of data, and the file holds 10 in its "
            "strips" },
        { "lying-count.tif", bytes(Tiff(false, false, kClaimed, 1, 10, Data(10))),
            "400000000 bytes of data" },
        { "lying-big-endian.tif", bytes(Tiff(true, true, kClaimed, 8, 10, Data(10))),
            "at least 387597 bytes of packed data, and the file holds 10 in its strips" },
        // The container's image size property, its AV1 data as written.
        { "good.avif", file("good.avif"), "" },
        { "lying.avif",
            [&] {
                std::string avif = ReadBytes(folder / "good.avif");
                for (size_t at = avif.find("ispe"); at != std::string::npos; at = avif.find("ispe", at + 4))
                    avif.replace(at + 8, 8, Big32(kClaimed) + Big32(kClaimed));
                return avif;
            },
            "its AVIF header gives 20000x20000 pixels, more than the 70x40 its AV1 data is coded at" },
    };
    // Far below what any of the pictures claimed takes (1.2 GB at the
    // least), well above what the renderer holds to refuse them.
    constexpr long kMostKibibytes = 512 * 1024;
    for (const Case& c : cases) {
        const ProgramRun run = ExpectRefusedOrRendered(folder, c);
        EXPECT_GT(run.peakKibibytes, 0) << c.name;
        if (*c.message != '\0') {
            EXPECT_LT(run.peakKibibytes, kMostKibibytes) << c.name;
        }
    }
}

} // namespace ornavel::cli::test
