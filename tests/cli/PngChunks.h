// The chunks of a PNG file, as the tests look at what a writer put in it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ornavel::cli::test {

// Each chunk's type and data in file order, IDAT chunks left out (their
// data are the pixels). Empty when bytes are no PNG file or a chunk runs
// past the end.
std::vector<std::pair<std::string, std::string>> PngChunksBesidesPixels(const std::string& bytes);

// The same of the PNG file at path; empty when it cannot be read.
std::vector<std::pair<std::string, std::string>> PngFileChunksBesidesPixels(const std::string& path);

} // namespace ornavel::cli::test
