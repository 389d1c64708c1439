/*
 * Small functions without shared state that read, split, compare and format text. The two number
 * readers share WithoutPlus and report bad text as nullopt, leaving the message to the caller. The
 * splitting functions return views into the text they were given, so that text must outlive the
 * pieces; the formatting functions return strings of their own.
 */
#include "TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace ornavel::cli {

namespace {
    // from_chars refuses a leading '+', which people type; accept one.
    std::string_view WithoutPlus(std::string_view text)
    {
        // A second sign keeps the plus in place, so "+-5" is still refused by from_chars instead
        // of being read as -5.
        if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
            text.remove_prefix(1);
        return text;
    }

    bool IsBlank(char c) { return c == ' ' || c == '\t'; }
} // namespace

std::optional<double> ReadDouble(std::string_view text)
{
    text = WithoutPlus(text);
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The comparison of stop with end refuses trailing text such as "12px". from_chars also reads
    // "inf" and "nan", which isfinite turns away.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> ReadInteger(std::string_view text)
{
    text = WithoutPlus(text);
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A value outside int64, such as 9223372036854775808, sets error and is refused, not clamped.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // The rest is the last piece even when empty: "a," gives "a" and "", and an empty text
        // gives one empty piece.
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<std::string_view> SplitWords(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        // Blanks at the end of the text leave start and i both at the end, where there is no word
        // to add.
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

namespace {
    // Optimal string alignment distance: the Levenshtein distance with a
    // swap of two neighbours counted as one edit ("mirorring" is one edit
    // from "mirroring", "rnder" one from "render").
    size_t EditDistance(std::string_view a, std::string_view b)
    {
        // d[i][j] is the number of edits from the first i letters of a to the first j letters of
        // b. Row 0 and column 0 are pure additions and removals, so every other cell can build on
        // its neighbours.
        std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
        for (size_t i = 0; i <= a.size(); ++i)
            d[i][0] = i;
        for (size_t j = 0; j <= b.size(); ++j)
            d[0][j] = j;
        for (size_t i = 1; i <= a.size(); ++i)
            for (size_t j = 1; j <= b.size(); ++j) {
                const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
                d[i][j] = std::min({ d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change });
                // The last two letters are each other's swapped: "ab" to "ba" costs d[0][0] + 1 =
                // 1 here, where two changes would cost 2.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[a.size()][b.size()];
    }
} // namespace

std::string NearestName(std::string_view word, const std::vector<std::string>& names)
{
    const size_t most = word.size() / 3;
    std::string nearest;
    // One more than the limit, so that the strict comparison below enforces the limit and also
    // keeps the first of equally near names. A word of 9 letters allows 3 edits, one of 5 letters
    // only 1.
    size_t best = most + 1;
    for (const std::string& name : names)
        if (const size_t distance = EditDistance(word, name); distance < best) {
            best = distance;
            nearest = name;
        }
    return nearest;
}

std::string ShowNumber(double value)
{
    char text[32];
    // Ten significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as "0.3".
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string JoinedList(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string text;
    for (const std::string& piece : pieces) {
        // Addresses are compared, not contents, so a later piece equal to the first still gets its
        // separator.
        if (&piece != &pieces.front())
            text += separator;
        text += piece;
    }
    return text;
}

std::string OneLine(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Carriage returns and blanks at the end are cut before the comparison, so that lines
        // differing only there count as the same.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // An empty line counts as seen already and is dropped: the lines "a", "", "b", "a" give
        // "a; b".
        bool seen = line.empty();
        for (const std::string& earlier : lines)
            seen = seen || earlier == line;
        if (!seen)
            lines.push_back(line);
    }
    std::string joined;
    for (const std::string& line : lines)
        joined += (joined.empty() ? "" : "; ") + line;
    return joined;
}

std::string LowerExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char may hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string Counted(int64_t count, std::string_view noun)
{
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string ShellQuoted(const std::string& text)
{
    // An empty text is not plain: unquoted, it would vanish from the command line instead of being
    // an empty word.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("/._-+,:@%=").find(char(c)) != std::string_view::npos;
    });
    if (plain)
        return text;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so the quotes are closed, an escaped quote is
    // added and they are opened again: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace ornavel::cli
