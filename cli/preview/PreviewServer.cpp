#include "PreviewServer.h"

#include "CliError.h"
#include "ConnectionQueue.h"
#include "CopiedCommand.h"
#include "OutputName.h"
#include "PageFiles.h"
#include "ParamTable.h"
#include "PendingFile.h"
#include "SettingsFile.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ornavel::cli {

namespace {
    using nlohmann::json;

    // 32 random bytes as hex, from the kernel's generator.
    std::string MakeToken()
    {
        unsigned char bytes[32];
        // getrandom may give fewer bytes than asked, so the loop continues from where the last
        // call ended until all 32 are there.
        size_t filled = 0;
        while (filled < sizeof bytes) {
            const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
            // A call interrupted by a signal counts as no bytes and is made again; any other error
            // ends the start, since no page could be let in without a token.
            if (got < 0 && errno != EINTR)
                throw std::runtime_error("no random numbers for the page's token");
            filled += got > 0 ? size_t(got) : 0;
        }
        static const char digits[] = "0123456789abcdef";
        std::string token;
        // Two digits a byte, the high half first: 63 becomes "3f". The 64 characters need no
        // escaping in an address or a cookie.
        for (unsigned char byte : bytes)
            token += { digits[byte >> 4], digits[byte & 15] };
        return token;
    }

    // Compares in time that does not depend on where the texts differ.
    bool SameSecret(const std::string& given, const std::string& secret)
    {
        // The token's length is no secret. A missing cookie or parameter reads as empty text and
        // ends here.
        if (given.size() != secret.size())
            return false;
        // Collects the differing bits of every pair and is looked at only after the loop; leaving
        // at the first difference would let the time tell how much matched.
        unsigned char difference = 0;
        for (size_t i = 0; i < given.size(); ++i)
            difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
        return difference == 0;
    }

    // A file name need not be UTF-8, which JSON text must be: the answers
    // show such a name's stray bytes as U+FFFD rather than fail.
    std::string JsonText(const json& value)
    {
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    // Fills in the answer but does not end the handler: callers return right after it.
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
        // A missing header reads as empty text, and "identity" means not encoded; both pass.
        const std::string encoding = request.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") {
            Refuse(response, 415, "the body must not be compressed");
            return false;
        }
        return true;
    }

    // A route's pattern, which the server library reads as a regular
    // expression, matching path alone: "/preview.js" and not "/previewXjs".
    std::string ExactPath(const std::string& path)
    {
        std::string pattern;
        for (char c : path) {
            if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
                pattern += '\\';
            pattern += c;
        }
        return pattern;
    }

    bool IsPageFile(const httplib::Request& request)
    {
        if (request.method != "GET" && request.method != "HEAD")
            return false;
        for (size_t i = 0; i < kPageFileCount; ++i)
            if (request.path == kPageFiles[i].path)
                return true;
        return false;
    }

    // Only SO_REUSEADDR, so that a port in TIME_WAIT can be bound again; not
    // the library's default SO_REUSEPORT, with which a second server on a
    // port this one holds would start and take half its connections.
    void ListenSocketOptions(int socket)
    {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    }

    bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

    // A body without "quality" asks for a full frame; an unknown word is an InputError, which the
    // api wrapper answers with 400.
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
        // A missing name and one that is not a string both become empty, so the one test below
        // refuses them with the same message.
        const std::string client = body.contains("client") && body.at("client").is_string()
            ? body.at("client").get<std::string>()
            : std::string();
        // The name becomes a key of latest_, so its length bounds what one page can take up there.
        const bool fits = !client.empty() && client.size() <= 64
            && client.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-")
                == std::string::npos;
        if (!fits)
            throw InputError("\"client\" must be 1 to 64 letters, digits or dashes");
        return client;
    }

    // Only integers without a sign or fraction count: 7 passes, while -1 and 7.0 are refused.
    uint64_t SequenceOf(const json& body)
    {
        if (!body.contains("seq") || !body.at("seq").is_number_unsigned())
            throw InputError("\"seq\" must be a whole number from 0");
        return body.at("seq").get<uint64_t>();
    }

    // The file the page's Render writes, as the user typed it: a path of
    // theirs on their machine, not confined to a folder, but handed to the
    // renderer as one argument (never through a shell) and not one it could
    // read as an option.
    std::string OutputOf(const json& body)
    {
        if (!body.contains("output") || !body.at("output").is_string())
            throw InputError("\"output\" must name the file to write");
        const std::string output = body.at("output").get<std::string>();
        if (output.empty() || output.size() > 4096 || output.find('\0') != std::string::npos)
            throw InputError("\"output\" must be a file name of 1 to 4096 bytes");
        if (output.front() == '-')
            throw InputError(
                "\"output\" must not begin with \"-\" (write ./" + output + " for a file of that name)");
        (void)ClassifyOutput(output); // InputError for a name it cannot be
        const std::filesystem::path folder = std::filesystem::path(output).parent_path();
        std::error_code error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, error))
            throw InputError("there is no folder \"" + folder.string() + "\" to write \"" + output + "\" in");
        return output;
    }

    // The first file of the output that exists already (one frame of a
    // sequence is enough), or none.
    std::optional<std::string> ExistingOutput(const std::string& output, int32_t first, int32_t last)
    {
        const OutputName name = ClassifyOutput(output);
        std::error_code error;
        if (name.kind != OutputKind::Sequence)
            return std::filesystem::exists(output, error) ? std::optional(output) : std::nullopt;
        for (int64_t frame = first; frame <= last; ++frame)
            if (const std::string file = FramePath(name, int32_t(frame));
                std::filesystem::exists(file, error))
                return file;
        return std::nullopt;
    }

    // StopInterruptible takes no argument, so it finds the server to stop here; null while none is
    // serving, and then an interrupt stops nothing.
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
        // The address goes to the program as one argument, without a shell, so its "?" and "="
        // need no quoting. The list must end with a null pointer.
        char* argv[] = { program.data(), const_cast<char*>(address.c_str()), nullptr };
        pid_t child = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // What the browser prints to standard output is dropped; its standard error still reaches
        // the terminal.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The child takes interrupts again (this program blocks them).
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        // The mask set above takes effect only with this flag.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        // A failure is only reported, since the printed address still works. Otherwise a detached
        // thread waits for the child, so that it leaves no zombie and serving is not held up.
        if (posix_spawnp(&child, program.c_str(), &actions, &attributes, argv, environ) != 0)
            std::cerr << "ornavel preview: cannot start xdg-open; open the address by hand" << std::endl;
        else
            std::thread([child] { waitpid(child, nullptr, 0); }).detach();
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
} // namespace

// The library's stop() closes the listening socket only once the accept
// loop runs, so a stop that comes between Bind and Serve (an interrupt at
// start) would be lost. The socket is closed here whether the loop runs or
// not, as stop() closes it: a loop that has not started yet then never
// accepts, and one that runs ends.
class StoppableServer final : public httplib::Server {
public:
    void StopListening()
    {
        const socket_t socket = svr_sock_.exchange(INVALID_SOCKET);
        if (socket != INVALID_SOCKET) {
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
        }
    }
};

PreviewServer::PreviewServer(const PreviewOptions& options)
    : renderer_(options)
    , server_(std::make_unique<StoppableServer>())
    , token_(MakeToken())
    , pageRender_(options.renderProgram.empty() ? std::filesystem::read_symlink("/proc/self/exe").string()
                                                : options.renderProgram)
{
    const RenderOptions look = renderer_.StartingLook();
    lastState_
        = { { "settings", WriteSettings(look, renderer_.module()) }, { "frame", renderer_.firstFrame() } };
    Route();
}

// Defined here because the header only declares httplib::Server, and unique_ptr needs the whole
// type to delete it.
PreviewServer::~PreviewServer() = default;

std::string PreviewServer::HostName() const
{
    // An IPv6 address is put in brackets to keep its colons apart from the port's: ::1 on port
    // 8080 gives [::1]:8080.
    const std::string& address = renderer_.options().listenAddress;
    const bool six = address.find(':') != std::string::npos;
    return (six ? "[" + address + "]" : address) + ":" + std::to_string(port_);
}

std::string PreviewServer::PageAddress() const { return "http://" + HostName() + "/#token=" + token_; }

int32_t PreviewServer::Bind()
{
    const PreviewOptions& options = renderer_.options();
    const int port = options.port == 0
        ? server_->bind_to_any_port(options.listenAddress)
        : (server_->bind_to_port(options.listenAddress, options.port) ? options.port : -1);
    if (port <= 0) {
        const bool taken = errno == EADDRINUSE;
        throw InputError("cannot listen on " + options.listenAddress + " port " + std::to_string(options.port)
            + (taken ? ": another program listens there (pick another --port, or 0 for any free one)" : ""));
    }
    port_ = port;
    return port_;
}

void PreviewServer::Serve()
{
    // A stop before Bind finds no socket to close; one after the check
    // closes the bound one.
    if (!stopped_.load())
        server_->listen_after_bind();
}

void PreviewServer::Stop()
{
    stopped_.store(true);
    server_->StopListening();
}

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
    // The page itself is the same for everybody; what it asks for needs the
    // token, which the page sends in a header that only its own script sets
    // (never a cookie: browsers send cookies to every port of a host).
    if (IsPageFile(request) || SameSecret(request.get_header_value(kTokenHeader), token_))
        return true;
    Refuse(response, 403, "open the address with the token that ornavel preview printed");
    return false;
}

std::vector<std::string> PreviewServer::ClipFrameArguments(const FrameLook& look) const
{
    return ClipArguments(ClipFramesOf(look.look.params, renderer_.firstFrame(), renderer_.lastFrame()));
}

bool PreviewServer::NoteLatest(const std::string& client, uint64_t seq)
{
    std::lock_guard lock(stateLock_);
    // Pages come and go; forget them all now and then rather than grow.
    if (latest_.size() > 256 && latest_.count(client) == 0)
        latest_.clear();
    // A page not seen before starts at 0, so its first request passes whatever its number. A
    // repeated number passes too; only a smaller one is refused.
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
    // A page forgotten by NoteLatest counts as current, so clearing the map does not drop requests
    // that are still waiting.
    return found == latest_.end() || found->second <= seq;
}

void PreviewServer::Remember(const json& body)
{
    std::lock_guard lock(stateLock_);
    // Keeps the settings as the page sent them, so that a reloaded page gets them back from
    // /api/session.
    lastState_ = { { "settings", body.at("settings") }, { "frame", body.value("frame", 0) } };
}

void PreviewServer::Route()
{
    httplib::Server& server = *server_;
    server.set_payload_max_length(kMaxBodyBytes);
    // Slow or idle clients: a connection waits at most a second for its next
    // request, and a read of a request at most kReadTimeoutSeconds, so a
    // client that trickles its headers is dropped at its first pause; at
    // most kKeepAliveRequests ride on one connection. The threads outnumber
    // the clients a shared machine's page sees by far, so the page is
    // served while others are slow; past kHeldConnections the server stops
    // accepting until one is done.
    server.set_keep_alive_timeout(1);
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_read_timeout(kReadTimeoutSeconds);
    server.set_write_timeout(kWriteTimeoutSeconds);
    server.new_task_queue = [] { return new ConnectionQueue(kConnectionThreads, kHeldConnections); };
    server.set_socket_options(ListenSocketOptions);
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
        server.Get(ExactPath(file.path), [&file](const httplib::Request&, httplib::Response& response) {
            response.set_content(file.body.data(), file.body.size(), file.type);
        });
    }

    // Every API request: a JSON body read, errors answered with the status
    // of their kind (400 for the page's input, 500 otherwise).
    const auto api = [](auto handle) {
        return [handle](const httplib::Request& request, httplib::Response& response) {
            try {
                if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0)
                    return Refuse(response, 415, "the body must be JSON (Content-Type: application/json)");
                const json body = json::parse(request.body, nullptr, false);
                if (body.is_discarded())
                    return Refuse(response, 400, "the body is not valid JSON");
                handle(body, response);
            } catch (...) {
                const Failure failure = ClassifyFailure(std::current_exception());
                Refuse(response, HttpStatusOf(failure.kind), FailureLine(failure));
            }
        };
    };

    server.Get(ExactPath("/api/session"), [this](const httplib::Request&, httplib::Response& response) {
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
    // What the page's controls offer: each parameter's name, form, default,
    // range and style names, from the table and the module.
    server.Get(ExactPath("/api/parameters"), [this](const httplib::Request&, httplib::Response& response) {
        const nlohmann::ordered_json params = DescribeParams(renderer_.module());
        response.set_content(params.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    });
    server.Post(ExactPath("/api/values"), api([this](const json& body, httplib::Response& response) {
        response.set_content(JsonText(renderer_.ValuesAt(renderer_.ReadFrameLook(body))), "application/json");
    }));
    server.Post(ExactPath("/api/render"), api([this](const json& body, httplib::Response& response) {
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
    server.Post(ExactPath("/api/input"), api([this](const json& body, httplib::Response& response) {
        const std::string picture = renderer_.InputJpeg(renderer_.ReadFrameLook(body));
        response.set_content(picture, PictureType(picture));
    }));
    server.Post(ExactPath("/api/command"), api([this](const json& body, httplib::Response& response) {
        const FrameLook look = renderer_.ReadFrameLook(body);
        const std::string output = DefaultOutputPath(look.look.inputPath, renderer_.input().still);
        json answer = { { "command", CopiedCommand(look.look, look.frame, renderer_.module()) },
            { "output", output }, { "clip", nullptr } };
        if (!renderer_.input().still)
            answer["clip"] = RenderCommandText(
                RenderArguments(look.look, renderer_.module(), output, ClipFrameArguments(look)));
        response.set_content(JsonText(answer), "application/json");
    }));
    // The page's Render: the look to a file the user confirmed, by the
    // renderer itself (PageRender); its progress; its cancel.
    server.Post(ExactPath("/api/export"), api([this](const json& body, httplib::Response& response) {
        const FrameLook look = renderer_.ReadFrameLook(body);
        const std::string output = OutputOf(body);
        const bool still = renderer_.input().still;
        const ClipFrames frames = still
            ? ClipFrames { look.frame, look.frame, false }
            : ClipFramesOf(look.look.params, renderer_.firstFrame(), renderer_.lastFrame());
        const bool overwrite = body.contains("overwrite") && body.at("overwrite").is_boolean()
            && body.at("overwrite").get<bool>();
        if (const std::optional<std::string> existing = ExistingOutput(output, frames.first, frames.last);
            existing && !overwrite) {
            response.status = 409;
            response.set_content(
                JsonText(json { { "error", "\"" + *existing + "\" exists" }, { "exists", true } }),
                "application/json");
            return;
        }
        const std::vector<std::string> arguments = RenderArguments(
            look.look, renderer_.module(), output, still ? OneFrame(look.frame) : ClipArguments(frames));
        if (!pageRender_.Start(arguments, output, frames.first, frames.last))
            return Refuse(response, 409, "a render is running; cancel it or wait for it to end");
        response.set_content(JsonText(pageRender_.Status()), "application/json");
    }));
    server.Get(ExactPath("/api/export"), [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(JsonText(pageRender_.Status()), "application/json");
    });
    server.Post(ExactPath("/api/export/cancel"), api([this](const json&, httplib::Response& response) {
        pageRender_.Cancel();
        response.set_content(JsonText(pageRender_.Status()), "application/json");
    }));
    server.Post(ExactPath("/api/save"), api([this](const json& body, httplib::Response& response) {
        const FrameLook look = renderer_.ReadFrameLook(body);
        const json document = WriteSettings(look.look, renderer_.module());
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
    // Stored before the interrupt handler is set, and cleared after it is taken away, so that an
    // interrupt never finds a server already destroyed.
    interruptible.store(&server);
    StopOnInterruptWith(StopInterruptible);
    // The port is already listening, so a browser that is quicker than Serve just waits to be
    // accepted.
    if (options.open)
        OpenBrowser(server.PageAddress());
    server.Serve();
    StopOnInterruptWith(nullptr);
    interruptible.store(nullptr);
    std::cout << "ornavel preview: stopped" << std::endl;
}

} // namespace ornavel::cli
