// Runs a program as a user would and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace ornavel::cli::test {

struct ProgramRun {
    int exitStatus = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
    long peakKibibytes = 0; // the most memory it held at once (resident), in KiB
};

// Runs program with args (without the program name) and waits for it; no
// shell. environment entries "NAME=value" replace or add to the test's own.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::string>& environment = {});

// ornavel itself, from the build.
ProgramRun RunOrnavel(const std::vector<std::string>& args, const std::vector<std::string>& environment = {});

// Starts ornavel with its output thrown away and returns at once; Wait
// returns its exit status, or 128 + the signal that ended it.
int StartOrnavel(const std::vector<std::string>& args);
int WaitForProgram(int processId);

// The lines of what a program printed.
int CountLines(const std::string& text);

// A fresh empty folder under the system's temporary folder, removed when the
// object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

} // namespace ornavel::cli::test
