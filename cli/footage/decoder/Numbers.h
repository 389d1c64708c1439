// Whole numbers as the renderer writes them to ornavel-decode.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ornavel::decode {

// The decimal integer text is, all of it; std::invalid_argument or
// std::out_of_range otherwise.
inline int64_t Number(const std::string& text)
{
    size_t used = 0;
    const long long value = std::stoll(text, &used);
    if (used != text.size())
        throw std::invalid_argument(text);
    return value;
}

} // namespace ornavel::decode
