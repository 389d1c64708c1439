#include "PreviewServer.h"

#include "CliError.h"
#include "CopiedCommand.h"
#include "PageFiles.h"
#include "PendingFile.h"
#include "SettingsFile.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>

extern char** environ;

namespace ornavel::cli {

namespace {
    using nlohmann::json;

    // 32 random bytes as hex, from the kernel's generator.
    std::string MakeToken()
    {
        unsigned char bytes[32];
        size_t filled = 0;
        while (filled < sizeof bytes) {
            const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
            if (got < 0 && errno != EINTR)
                throw std::runtime_error("no random numbers for the page's token");
            filled += got > 0 ? size_t(got) : 0;
        }
        static const char digits[] = "0123456789abcdef";
        std::string token;
        for (unsigned char byte : bytes)
            token += { digits[byte >> 4], digits[byte & 15] };
        return token;
    }

    // Compares in time that does not depend on where the texts differ.
    bool SameSecret(const std::string& given, const std::string& secret)
    {
        if (given.size() != secret.size())
            return false;
        unsigned char difference = 0;
        for (size_t i = 0; i < given.size(); ++i)
            difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
        return difference == 0;
    }

    // The value of cookie `name` in a Cookie header, or empty.
    std::string CookieValue(const std::string& header, const std::string& name)
    {
        size_t at = 0;
        while (at < header.size()) {
            const size_t end = std::min(header.find(';', at), header.size());
            std::string piece = header.substr(at, end - at);
            piece.erase(0, piece.find_first_not_of(' '));
            if (piece.compare(0, name.size() + 1, name + "=") == 0)
                return piece.substr(name.size() + 1);
            at = end + 1;
        }
        return {};
    }

    // A file name need not be UTF-8, which JSON text must be: the answers
    // show such a name's stray bytes as U+FFFD rather than fail.
    std::string JsonText(const json& value)
    {
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    void Refuse(httplib::Response& response, int status, const std::string& message)
    {
        response.status = status;
        response.set_content(JsonText(json { { "error", message } }), "application/json");
    }

    // The server library bounds a body by its Content-Length alone: one sent
    // in chunks or compressed is read whole, however large it grows. The
    // page sends plain bodies of a stated length, so nothing else is taken.
    bool MeasuredBody(const httplib::Request& request, httplib::Response& response)
    {
        if (request.has_header("Transfer-Encoding")) {
            Refuse(response, 411, "the body must come with a Content-Length, not in chunks");
            return false;
        }
        const std::string encoding = request.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") {
            Refuse(response, 415, "the body must not be compressed");
            return false;
        }
        return true;
    }

    bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

    FrameQuality QualityOf(const json& body)
    {
        const std::string quality = body.value("quality", std::string("full"));
        if (quality == "draft")
            return FrameQuality::Draft;
        if (quality == "full")
            return FrameQuality::Full;
        if (quality == "exact")
            return FrameQuality::Exact;
        throw InputError("\"quality\" must be \"draft\", \"full\" or \"exact\"");
    }

    // A page's name for itself: a few letters, digits and dashes.
    std::string ClientOf(const json& body)
    {
        const std::string client = body.contains("client") && body.at("client").is_string()
            ? body.at("client").get<std::string>()
            : std::string();
        const bool fits = !client.empty() && client.size() <= 64
            && client.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-")
                == std::string::npos;
        if (!fits)
            throw InputError("\"client\" must be 1 to 64 letters, digits or dashes");
        return client;
    }

    uint64_t SequenceOf(const json& body)
    {
        if (!body.contains("seq") || !body.at("seq").is_number_unsigned())
            throw InputError("\"seq\" must be a whole number from 0");
        return body.at("seq").get<uint64_t>();
    }

    std::atomic<PreviewServer*> interruptible { nullptr };
    void StopInterruptible()
    {
        if (PreviewServer* server = interruptible.load())
            server->Stop();
    }

    // The user's browser on the page, in the background.
    void OpenBrowser(const std::string& address)
    {
        std::string program = "xdg-open";
        char* argv[] = { program.data(), const_cast<char*>(address.c_str()), nullptr };
        pid_t child = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The child takes interrupts again (this program blocks them).
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (posix_spawnp(&child, program.c_str(), &actions, &attributes, argv, environ) != 0)
            std::cerr << "ornavel preview: cannot start xdg-open; open the address by hand" << std::endl;
        else
            std::thread([child] { waitpid(child, nullptr, 0); }).detach();
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
} // namespace

PreviewServer::PreviewServer(const PreviewOptions& options)
    : renderer_(options)
    , server_(std::make_unique<httplib::Server>())
    , token_(MakeToken())
{
    const RenderOptions look = renderer_.StartingLook();
    lastState_ = { { "settings", WriteSettings(look) }, { "frame", renderer_.firstFrame() } };
    Route();
}

PreviewServer::~PreviewServer() = default;

std::string PreviewServer::HostName() const
{
    const std::string& address = renderer_.options().listenAddress;
    const bool six = address.find(':') != std::string::npos;
    return (six ? "[" + address + "]" : address) + ":" + std::to_string(port_);
}

std::string PreviewServer::CookieName() const { return "ornavel_preview_" + std::to_string(port_); }

std::string PreviewServer::PageAddress() const { return "http://" + HostName() + "/?token=" + token_; }

int32_t PreviewServer::Bind()
{
    const PreviewOptions& options = renderer_.options();
    const int port = options.port == 0
        ? server_->bind_to_any_port(options.listenAddress)
        : (server_->bind_to_port(options.listenAddress, options.port) ? options.port : -1);
    if (port <= 0)
        throw InputError(
            "cannot listen on " + options.listenAddress + " port " + std::to_string(options.port));
    port_ = port;
    return port_;
}

void PreviewServer::Serve() { server_->listen_after_bind(); }

void PreviewServer::Stop() { server_->stop(); }

bool PreviewServer::Allowed(const httplib::Request& request, httplib::Response& response) const
{
    // A name that resolves here but is not this address is another site's.
    const std::string host = request.get_header_value("Host");
    const bool loopback4 = renderer_.options().listenAddress == "127.0.0.1";
    if (host != HostName() && !(loopback4 && host == "localhost:" + std::to_string(port_))) {
        Refuse(response, 421, "the Host header must name " + HostName());
        return false;
    }
    const std::string origin = request.get_header_value("Origin");
    if (!origin.empty() && origin != "http://" + host) {
        Refuse(response, 403, "requests must come from the preview's own page");
        return false;
    }
    const std::string cookie = CookieValue(request.get_header_value("Cookie"), CookieName());
    const std::string given = request.get_param_value("token");
    if (SameSecret(cookie, token_))
        return true;
    if (SameSecret(given, token_)) {
        response.set_header(
            "Set-Cookie", CookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
        return true;
    }
    Refuse(response, 403, "open the address with the token that ornavel preview printed");
    return false;
}

bool PreviewServer::NoteLatest(const std::string& client, uint64_t seq)
{
    std::lock_guard lock(stateLock_);
    // Pages come and go; forget them all now and then rather than grow.
    if (latest_.size() > 256 && latest_.count(client) == 0)
        latest_.clear();
    uint64_t& latest = latest_[client];
    if (seq < latest)
        return false;
    latest = seq;
    return true;
}

bool PreviewServer::IsLatest(const std::string& client, uint64_t seq)
{
    std::lock_guard lock(stateLock_);
    const auto found = latest_.find(client);
    return found == latest_.end() || found->second <= seq;
}

void PreviewServer::Remember(const json& body)
{
    std::lock_guard lock(stateLock_);
    lastState_ = { { "settings", body.at("settings") }, { "frame", body.value("frame", 0) } };
}

void PreviewServer::Route()
{
    httplib::Server& server = *server_;
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_keep_alive_timeout(1);
    server.set_default_headers({
        { "Cache-Control", "no-store" },
        { "X-Content-Type-Options", "nosniff" },
        { "Referrer-Policy", "no-referrer" },
        { "Content-Security-Policy",
            "default-src 'self'; img-src 'self' blob:; connect-src 'self' blob:; object-src 'none'; base-uri "
            "'none'; "
            "form-action 'none'; frame-ancestors 'none'" },
    });
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return Allowed(request, response) && MeasuredBody(request, response)
            ? httplib::Server::HandlerResponse::Unhandled
            : httplib::Server::HandlerResponse::Handled;
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            Refuse(response, 500, "the server failed on this request");
        });

    for (size_t i = 0; i < kPageFileCount; ++i) {
        const PageFile& file = kPageFiles[i];
        server.Get(file.path, [&file](const httplib::Request& request, httplib::Response& response) {
            // Drop the token from the address the user sees; the cookie holds it.
            if (request.has_param("token")) {
                response.set_redirect(file.path, 303);
                return;
            }
            response.set_content(file.body.data(), file.body.size(), file.type);
        });
    }

    // Every API request: a JSON body read, errors answered with a status.
    const auto api = [](auto handle) {
        return [handle](const httplib::Request& request, httplib::Response& response) {
            try {
                if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0)
                    return Refuse(response, 415, "the body must be JSON (Content-Type: application/json)");
                const json body = json::parse(request.body, nullptr, false);
                if (body.is_discarded())
                    return Refuse(response, 400, "the body is not valid JSON");
                handle(body, response);
            } catch (const InputError& error) {
                Refuse(response, 400, error.what());
            } catch (const ModuleFailure& failure) {
                Refuse(response, 500, failure.what());
            } catch (const std::exception& error) {
                Refuse(response, 500, error.what());
            }
        };
    };

    server.Get("/api/session", [this](const httplib::Request&, httplib::Response& response) {
        const PreviewOptions& options = renderer_.options();
        json state;
        {
            std::lock_guard lock(stateLock_);
            state = lastState_;
        }
        const std::string name = options.render.inputPath.empty()
            ? std::string("test pattern")
            : std::filesystem::path(options.render.inputPath).filename().string();
        const json session = {
            { "input",
                { { "name", name }, { "width", renderer_.width() }, { "height", renderer_.height() },
                    { "depth", minihost::DepthName(renderer_.input().depth) },
                    { "still", renderer_.input().still } } },
            { "firstFrame", renderer_.firstFrame() },
            { "lastFrame", renderer_.lastFrame() },
            { "draftFactor", renderer_.draftFactor() },
            { "settingsFile",
                options.settingsPath.empty()
                    ? json(nullptr)
                    : json(std::filesystem::path(options.settingsPath).filename().string()) },
            { "state", state },
        };
        response.set_content(JsonText(session), "application/json");
    });
    server.Post("/api/values", api([this](const json& body, httplib::Response& response) {
        response.set_content(JsonText(renderer_.ValuesAt(renderer_.ReadFrameLook(body))), "application/json");
    }));
    server.Post("/api/render", api([this](const json& body, httplib::Response& response) {
        const FrameLook look = renderer_.ReadFrameLook(body);
        const FrameQuality quality = QualityOf(body);
        const std::string client = ClientOf(body);
        const uint64_t seq = SequenceOf(body);
        Remember(body);
        // Only the newest request of a page is rendered: one that a newer
        // one overtook while it waited for the renderer is dropped.
        if (!NoteLatest(client, seq))
            return Refuse(response, 409, "a newer request of this page replaced this one");
        const std::optional<std::string> bytes
            = renderer_.Render(look, quality, [&] { return IsLatest(client, seq); });
        if (!bytes)
            return Refuse(response, 409, "a newer request of this page replaced this one");
        response.set_content(*bytes, PictureType(*bytes));
    }));
    server.Post("/api/input", api([this](const json& body, httplib::Response& response) {
        const std::string picture = renderer_.InputJpeg(renderer_.ReadFrameLook(body));
        response.set_content(picture, PictureType(picture));
    }));
    server.Post("/api/command", api([this](const json& body, httplib::Response& response) {
        const FrameLook look = renderer_.ReadFrameLook(body);
        response.set_content(
            JsonText(json { { "command", CopiedCommand(look.look, look.frame) } }), "application/json");
    }));
    server.Post("/api/save", api([this](const json& body, httplib::Response& response) {
        const FrameLook look = renderer_.ReadFrameLook(body);
        const json document = WriteSettings(look.look);
        const std::string& path = renderer_.options().settingsPath;
        if (path.empty()) {
            response.set_content(JsonText(json { { "download", document } }), "application/json");
            return;
        }
        PendingFile file(path);
        {
            std::ofstream out(file.temporaryPath(), std::ios::binary | std::ios::trunc);
            out << document.dump(2) << "\n";
            if (!out.flush())
                throw std::runtime_error("cannot write \"" + path + "\"");
        }
        file.Commit();
        response.set_content(JsonText(json { { "saved", std::filesystem::path(path).filename().string() } }),
            "application/json");
    }));
}

void RunPreview(const PreviewOptions& options)
{
    PreviewServer server(options);
    server.Bind();
    if (!IsLoopback(options.listenAddress))
        std::cerr << "ornavel preview: warning: listening on " << options.listenAddress
                  << ", so other machines can reach the page; the token is all that guards it" << std::endl;
    std::cout << "open " << server.PageAddress() << std::endl;
    interruptible.store(&server);
    StopOnInterruptWith(StopInterruptible);
    if (options.open)
        OpenBrowser(server.PageAddress());
    server.Serve();
    StopOnInterruptWith(nullptr);
    interruptible.store(nullptr);
    std::cout << "ornavel preview: stopped" << std::endl;
}

} // namespace ornavel::cli
