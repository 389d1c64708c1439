/*
 * Trims the end of each line, drops blank and repeated ones, and joins the rest in order.
 */
#include "OneLine.h"

#include <sstream>
#include <vector>

namespace ornavel::cli {

std::string OneLine(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // Starting an empty line as seen keeps it out: "a", "", "a", "b" on four lines become "a;
        // b".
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

} // namespace ornavel::cli
