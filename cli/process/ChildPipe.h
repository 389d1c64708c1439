// A helper program (ffmpeg, ffprobe) whose standard output the renderer
// reads as it comes, through a pipe; what it says on its standard error is
// kept in a temporary file for the message. Started by SpawnChild (no shell);
// a child that writes nothing for the stall limit is taken as hung.
//
// A child can be started before all its input is known: it then reads the
// rest from its descriptor 3 ("pipe:3"), and waits there until the renderer
// gives it (after its slow start-up, ffmpeg reads a filter script there
// while it parses its options, and ffprobe a list of inputs as it opens its
// input).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ornavel::cli {

class ChildPipe {
public:
    // InputError naming the program and `purpose` when it cannot start (one
    // clear line when it is not installed).
    // With restLater, the child's descriptor 3 is a pipe that GiveRest
    // fills. input is the child's standard input (-1: /dev/null).
    ChildPipe(const std::vector<std::string>& args, const std::string& purpose, bool restLater = false,
        int input = -1);
    ChildPipe(const ChildPipe&) = delete;
    ChildPipe& operator=(const ChildPipe&) = delete;
    // A child still running is stopped and waited for; one still waiting
    // for the rest of its input is killed.
    ~ChildPipe();

    // Writes text into the child's descriptor 3 and closes it; once only.
    // The text must fit the pipe's buffer, so that the write cannot wait on
    // a child that has not come to read it yet: a longer one is not written.
    // The caller has SIGPIPE blocked, as the renderer has. False when the
    // text was not written whole: too long, or the child has gone already
    // (its own failure then shows in Finish and Message).
    bool GiveRest(const std::string& text);

    // Reads size bytes, fewer only where the output ends. InputError when
    // the pipe cannot be read or the child is silent for the stall limit (it
    // is then stopped).
    size_t Read(void* data, size_t size);
    // One line up to '\n' (not included); false at the end of the output.
    bool ReadLine(std::string& line);
    // Everything up to the end of the output.
    std::string ReadAll();

    // Reads ahead into memory until bytes are held unread, the output ends
    // or fails, or stop is set (looked at every few milliseconds), so that
    // the child goes on rather than wait on its full pipe while the caller
    // waits for something else; Read and ReadLine then take those bytes
    // first, as they would have come. Never throws and never stops the
    // child: a failure or a stall shows in the reads after it. For a thread
    // of its own, while no other uses this pipe.
    void ReadAhead(size_t bytes, const std::atomic<bool>& stop);

    // Closes the pipe, waits for the child (once) and tells whether it
    // exited with status 0.
    bool Finish();
    // What the child wrote on its standard error, on one line; once it has
    // been waited for, with the signal that ended it, if one did
    // (DescribeChildEnd).
    std::string Message();

private:
    // Waits until the pipe has data or has ended; false at its end.
    void AwaitData();
    size_t Fill();
    [[noreturn]] void ReadFailed() const;

    std::string program_;
    pid_t child_ = -1;
    bool succeeded_ = false;
    int status_ = 0; // the wait status, once waited for
    int pipe_ = -1;
    int rest_ = -1; // our end of the child's descriptor 3, until given
    std::FILE* log_ = nullptr;
    std::vector<uint8_t> buffer_;
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
};

} // namespace ornavel::cli
