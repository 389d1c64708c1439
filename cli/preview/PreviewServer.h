// The preview's web server: the page (compiled into the program) and the
// requests it makes, answered by one PreviewRenderer.
//
// Who may ask: every request must name the address the server listens on in
// its Host header (so a page of another site that rebinds its DNS name to
// this address is refused) and carry the random token of the printed
// address, as ?token= once (the server then sets a cookie and the page
// drops it from its address) or as that cookie. Requests that post come
// from the page's own origin with a plain JSON body of a stated length,
// at most kMaxBodyBytes (never in chunks or compressed). No
// request names a file: the settings file is the one given at start. A bad
// request gets a 4xx status and a message and leaves the server serving.
#pragma once

#include "PreviewRenderer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace ornavel::cli {

inline constexpr size_t kMaxBodyBytes = 256 * 1024;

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
    // The page's address with the token: http://ADDRESS:PORT/?token=...
    std::string PageAddress() const;
    const std::string& token() const { return token_; }

    // Serves until Stop (from any thread, or an interrupt).
    void Serve();
    void Stop();

private:
    void Route();
    bool Allowed(const httplib::Request& request, httplib::Response& response) const;
    std::string HostName() const; // ADDRESS:PORT as a Host header names it
    std::string CookieName() const;
    // Notes seq as the latest request of client; false when a later one is noted.
    bool NoteLatest(const std::string& client, uint64_t seq);
    bool IsLatest(const std::string& client, uint64_t seq);
    void Remember(const nlohmann::json& body);

    PreviewRenderer renderer_;
    std::unique_ptr<httplib::Server> server_;
    std::string token_;
    int32_t port_ = 0;

    std::mutex stateLock_;
    std::map<std::string, uint64_t> latest_; // each page's newest render request
    nlohmann::json lastState_; // the settings and frame a page showed last
};

} // namespace ornavel::cli
