// Text helpers of the renderer: strict reading of numbers from option text
// (the whole text must be the number, with nothing before or after it),
// splitting and joining, and what a tool says as one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ornavel::cli {

// A finite decimal number ("20", "-1.5", "2e3", "+4"); nothing else.
std::optional<double> ReadDouble(std::string_view text);

// A whole number in the range of int64 ("12", "-3", "+7").
std::optional<int64_t> ReadInteger(std::string_view text);

// Splits text at every separator character; empty pieces are kept, so
// "1,,2" gives three pieces and a caller can refuse the empty one.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// Splits text at runs of blanks and tabs; no empty pieces.
std::vector<std::string_view> SplitWords(std::string_view text);

std::string_view TrimBlanks(std::string_view text);

// The pieces with the separator between each two: the reverse of SplitAt.
std::string JoinedList(const std::vector<std::string>& pieces, std::string_view separator);

// Of the names, the one nearest to word by edit distance (letters added,
// removed, changed or two neighbours swapped), when it is near enough to be
// what was meant: at most a third of the word's letters away (so a word of
// one or two letters has none). Empty when none is.
std::string NearestName(std::string_view word, const std::vector<std::string>& names);

// A number as a person writes it: "1001", "0.5", "-12.25".
std::string ShowNumber(double value);

// A count with its noun, singular for one: "1 chunk", "3 chunks".
std::string Counted(int64_t count, std::string_view noun);

// The text as one word of a POSIX shell command line: as it is when it holds
// only characters no shell reads specially, else in single quotes with each
// quote in it written as '\''.
std::string ShellQuoted(const std::string& text);

// The extension of a path's file name in lower case, with its dot (".exr");
// empty when it has none.
std::string LowerExtension(const std::string& path);

// What a library or a tool says, as the one line the renderer reports: the
// distinct non-empty lines of text, in order, joined by "; ".
std::string OneLine(const std::string& text);

} // namespace ornavel::cli
