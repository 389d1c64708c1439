// The image libraries print on standard error besides reporting to the
// caller: routine warnings (chatter), but also real errors, and a library
// may even end the program itself. While the renderer reads or writes a
// file it collects what they print, keeps the chatter off the terminal and
// lets everything else through.
#pragma once

#include <functional>
#include <string>

namespace ornavel::cli {

// Runs body (reading or writing the file at path) with standard error
// collected. Afterwards every collected line that is not a warning is
// printed as it was; when body throws an InputError, those lines join its
// message instead, so that the error stays one line. When a library ends
// the program during body (exit or abort), what it printed is shown with a
// message naming the file, the pending files are removed and the program
// ends with status 2; when a sanitizer ends it, its report is shown as it
// was printed. Any thread may call it while others do.
void FilterLibraryChatter(const std::string& path, const std::function<void()>& body);

// Whether a line a library printed is routine chatter, kept off the
// terminal: its warnings.
bool IsLibraryChatter(const std::string& line);

} // namespace ornavel::cli
