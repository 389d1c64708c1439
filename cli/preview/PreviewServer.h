// The preview's web server: the page (compiled into the program) and the
// requests it makes, answered by one PreviewRenderer.
//
// Who may ask: every request must name the address the server listens on in
// its Host header (so a page of another site that rebinds its DNS name to
// this address is refused). The page's own files are served to any such
// request; everything else needs the random token, in the X-Ornavel-Token
// header. The printed address holds the token after "#", which browsers
// never send: the page's script reads it there, drops it from the address
// bar and sends it with every request. No cookie ever holds it, since
// browsers send a host's cookies to every port of it, so to every other
// server on this machine. Requests that post come from the page's own
// origin with a plain JSON body of a stated length, at most kMaxBodyBytes
// (never in chunks or compressed). No request names a file to read: the
// settings file is the one given at start, and Render writes the one file
// the user confirmed in the page. A bad request gets a 4xx status and a
// message and leaves the server serving.
#pragma once

#include "PageRender.h"
#include "PreviewRenderer.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace ornavel::cli {

class StoppableServer;

inline constexpr size_t kMaxBodyBytes = 256 * 1024;
inline constexpr const char* kTokenHeader = "X-Ornavel-Token";
// The limits on clients (see Route).
inline constexpr size_t kConnectionThreads = 160;
inline constexpr size_t kHeldConnections = 320;
inline constexpr size_t kKeepAliveRequests = 100;
inline constexpr time_t kReadTimeoutSeconds = 2;
inline constexpr time_t kWriteTimeoutSeconds = 10;

class PreviewServer {
public:
    // Loads what the renderer needs; InputError when it cannot be used.
    explicit PreviewServer(const PreviewOptions& options);
    ~PreviewServer();
    PreviewServer(const PreviewServer&) = delete;
    PreviewServer& operator=(const PreviewServer&) = delete;

    // Binds to the options' address and port (any free port for 0);
    // InputError when it cannot. Returns the port.
    int32_t Bind();
    // The page's address with the token: http://ADDRESS:PORT/#token=...
    std::string PageAddress() const;
    const std::string& token() const { return token_; }

    // Serves until Stop (from any thread, or an interrupt); at once when
    // Stop came first, however soon after Bind.
    void Serve();
    void Stop();

private:
    void Route();
    bool Allowed(const httplib::Request& request, httplib::Response& response) const;
    std::string HostName() const; // ADDRESS:PORT as a Host header names it
    std::vector<std::string> ClipFrameArguments(const FrameLook& look) const;
    // Notes seq as the latest request of client; false when a later one is noted.
    bool NoteLatest(const std::string& client, uint64_t seq);
    bool IsLatest(const std::string& client, uint64_t seq);
    void Remember(const nlohmann::json& body);

    PreviewRenderer renderer_;
    std::unique_ptr<StoppableServer> server_;
    std::atomic<bool> stopped_ { false };
    std::string token_;
    int32_t port_ = 0;

    std::mutex stateLock_;
    std::map<std::string, uint64_t> latest_; // each page's newest render request
    nlohmann::json lastState_; // the settings and frame a page showed last
    PageRender pageRender_;
};

} // namespace ornavel::cli
