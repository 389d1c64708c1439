#include "TextHeaderClaims.h"

#include "ImageDataClaims.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace ornavel::cli {

namespace {
    // The words of a text header from offset at: runs of characters apart
    // from white space, with comments from "#" to the end of their line.
    class HeaderWords {
    public:
        HeaderWords(std::string text, size_t at)
            : text_(std::move(text))
            , at_(at)
        {
        }
        // False when the text ends first.
        bool Next(std::string_view& word)
        {
            while (at_ < text_.size() && (IsSpace(text_[at_]) || text_[at_] == '#'))
                if (text_[at_] == '#')
                    at_ = std::min(text_.find('\n', at_), text_.size());
                else
                    ++at_;
            const size_t start = at_;
            while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '#')
                ++at_;
            word = std::string_view(text_).substr(start, at_ - start);
            return !word.empty() && at_ < text_.size();
        }
        // A whole number; false for anything else or more than 64 bits hold.
        bool NextNumber(uint64_t& number)
        {
            std::string_view word;
            if (!Next(word))
                return false;
            const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
            return error == std::errc() && end == word.data() + word.size();
        }
        size_t at() const { return at_; }

    private:
        static bool IsSpace(char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        }
        std::string text_;
        size_t at_;
    };

    // The first bytes of a file, up to count of them.
    std::string Start(const FileBytes& file, size_t count)
    {
        std::string text(size_t(std::min<uint64_t>(count, file.size())), '\0');
        return file.Read(0, text.data(), text.size()) ? text : std::string();
    }

    // A card's whole number, after "NAME    = ".
    bool CardNumber(std::string_view card, int64_t& number)
    {
        std::string_view value = card.substr(10);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        if (!value.empty() && value[0] == '+')
            value.remove_prefix(1);
        return std::from_chars(value.data(), value.data() + value.size(), number).ec == std::errc();
    }
} // namespace

// ---- PNM (PBM, PGM, PPM, PFM) -------------------------------------------

// "P1" to "P6", "PF" or "Pf", the width and height and (but for bitmaps
// and PFM's scale) the largest value; one white space character, then
// the data. Binary data is stored as it is (bitmaps 8 pixels a byte,
// values above 255 in two bytes, PFM in 4-byte floats); text needs a
// character a value, and a space between numbers but for bitmaps.
void CheckPnm(const FileBytes& file, char kind, const std::string& path)
{
    HeaderWords words(Start(file, 4096), 2);
    uint64_t width = 0, height = 0, largest = 1;
    std::string_view scale;
    if (!words.NextNumber(width) || !words.NextNumber(height) || width == 0 || height == 0
        || (kind == 'F' || kind == 'f' ? !words.Next(scale)
                                       : kind != '1' && kind != '4' && !words.NextNumber(largest)))
        return;
    const double pixels = double(width) * double(height);
    const double channels = kind == '3' || kind == '6' || kind == 'F' ? 3.0 : 1.0;
    const double sampleBytes = kind == 'F' || kind == 'f' ? 4.0 : largest > 255 ? 2.0 : 1.0;
    DataClaim claim { "PNM", width, height, words.at() + 1, 0, Stored::AsItIs };
    if (kind == '1') {
        claim = { "PNM", width, height, words.at(), pixels, Stored::AsText };
    } else if (kind == '2' || kind == '3') {
        claim = { "PNM", width, height, words.at(), 2.0 * pixels * channels - 1.0, Stored::AsText };
    } else if (kind == '4') {
        claim.least = double(height) * double((width + 7) / 8);
    } else {
        claim.least = pixels * channels * sampleBytes;
    }
    RequireData(file, path, claim);
}

// ---- FITS -------------------------------------------------------------

// Units of a header (80-character cards to "END", in blocks of 2880
// bytes), then data of |BITPIX| / 8 bytes a value, as many values as the
// NAXISn multiply to, padded to whole blocks. The first unit's picture
// and every image extension's are checked, as far as their headers read.
void CheckFits(const FileBytes& file, const std::string& path)
{
    constexpr uint64_t kBlock = 2880, kCard = 80;
    uint64_t at = 0;
    for (bool first = true; at < file.size(); first = false) {
        int64_t bits = 0, axes = -1, groupCount = 1, parameters = 0;
        std::vector<int64_t> sizes;
        bool image = first, ended = false;
        for (const uint64_t unit = at; !ended; at += kCard) {
            char text[kCard];
            if (!file.Read(at, text, sizeof text))
                return; // the reader says what is missing
            const std::string_view card(text, sizeof text), name = card.substr(0, 8);
            if (at == unit && !first && name != "XTENSION")
                return; // not a unit: what follows is the reader's to judge
            int64_t number = 0;
            const bool valued = card.substr(8, 2) == "= " && CardNumber(card, number);
            ended = name == "END     ";
            if (name == "XTENSION")
                image = card.find("'IMAGE") != std::string_view::npos;
            else if (name == "BITPIX  " && valued)
                bits = number;
            else if (name == "NAXIS   " && valued && number >= 0 && number <= 999)
                axes = number;
            else if (name.substr(0, 5) == "NAXIS" && valued && number >= 0)
                sizes.push_back(number);
            else if (name == "PCOUNT  " && valued)
                parameters = number;
            else if (name == "GCOUNT  " && valued)
                groupCount = number;
            else if (name == "GROUPS  ")
                return; // random groups: left to the reader
        }
        const uint64_t start = (at + kBlock - 1) / kBlock * kBlock;
        if (axes < 0 || int64_t(sizes.size()) != axes || bits == 0 || parameters < 0 || groupCount < 0)
            return;
        double values = axes == 0 ? 0.0 : 1.0;
        for (const int64_t size : sizes)
            values *= double(size);
        const double bytes
            = double(std::abs(bits)) / 8.0 * double(groupCount) * (double(parameters) + values);
        if (image && axes >= 1)
            RequireData(file, path,
                { "FITS", uint64_t(sizes[0]), axes >= 2 ? uint64_t(sizes[1]) : 1, start, bytes,
                    Stored::AsItIs });
        if (bytes >= double(file.size()))
            return;
        at = start + (uint64_t(bytes) + kBlock - 1) / kBlock * kBlock;
    }
}

// ---- Radiance HDR -----------------------------------------------------

// "#?" and lines of text to an empty one, then the resolution ("-Y rows
// +X length" or another order of signs and axes) and its scanlines of
// four bytes a pixel: as they are or, 8 to 32767 pixels long, a 4-byte
// mark and each channel in runs (at best two bytes for 127 equal ones).
// The reader reads no other form.
void CheckRadiance(const FileBytes& file, const std::string& path)
{
    const std::string text = Start(file, 16384);
    const size_t blank = text.find("\n\n");
    if (blank == std::string::npos)
        return;
    HeaderWords words(text, blank + 2);
    std::string_view firstAxis, secondAxis;
    uint64_t rows = 0, length = 0;
    if (!words.Next(firstAxis) || !words.NextNumber(rows) || !words.Next(secondAxis)
        || !words.NextNumber(length) || firstAxis.size() != 2 || secondAxis.size() != 2 || rows == 0
        || length == 0)
        return;
    const bool xFirst = firstAxis[1] == 'X';
    const bool packable = length >= 8 && length <= 32767;
    const double leastRow = packable
        ? std::min(4.0 * double(length), 4.0 + 4.0 * LeastPacked(double(length), 127, 2))
        : 4.0 * double(length);
    RequireData(file, path,
        { "Radiance HDR", xFirst ? rows : length, xFirst ? length : rows, words.at() + 1,
            double(rows) * leastRow, packable ? Stored::Packed : Stored::AsItIs });
}

} // namespace ornavel::cli
