// The preview's server refuses what it must with a clear 4xx and keeps
// serving: no token, a wrong token, the token in a cookie or the address,
// another Host or Origin, an oversized or malformed body, a value out of
// range. It listens on 127.0.0.1 in this process and is stopped by the
// fixture, pass or fail; the renders the page starts are ornavel's own.
#include "PreviewServer.h"
#include "CliError.h"
#include "CopiedCommand.h"
#include "ImageFile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ornavel::cli::test {

namespace {
    using nlohmann::json;

    class PreviewServerTest : public ::testing::Test {
    protected:
        // The options the server starts with; a test may change them.
        virtual void Configure(PreviewOptions&) { }
        void SetUp() override
        {
            PreviewOptions options;
            options.render.inputPath = std::string(ORNAVEL_GOLDEN_DIR) + "/input.png";
            options.render.pluginPath = ORNAVEL_MODULE;
            options.renderProgram = ORNAVEL_EXECUTABLE;
            Configure(options);
            server_ = std::make_unique<PreviewServer>(options);
            port_ = server_->Bind();
            serving_ = std::thread([this] { server_->Serve(); });
            client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
            client_->set_connection_timeout(5);
            client_->set_read_timeout(10);
            StillServing();
        }
        void TearDown() override
        {
            server_->Stop();
            serving_.join();
        }

        httplib::Headers Allowed() const { return { { kTokenHeader, server_->token() } }; }
        httplib::Result Post(const std::string& path, const std::string& body, httplib::Headers headers)
        {
            return client_->Post(path.c_str(), headers, body, "application/json");
        }
        // The server still answers a good request.
        void StillServing()
        {
            const auto result = client_->Get("/api/session", Allowed());
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 200);
        }

        std::unique_ptr<PreviewServer> server_;
        int32_t port_ = 0;
        std::thread serving_;
        std::unique_ptr<httplib::Client> client_;
    };

    // The status line of the answer to a request written whole in one send.
    std::string StatusLineOf(int32_t port, const std::string& request)
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        const timeval limit { 10, 0 };
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string answer;
        if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && send(socket, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[512];
            ssize_t got = 0;
            while (answer.find("\r\n") == std::string::npos
                && (got = recv(socket, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, size_t(got));
        }
        close(socket);
        return answer.substr(0, answer.find("\r\n"));
    }

    // What bash makes of one shell word: the text it hands a program.
    std::string ShellSays(const std::string& word)
    {
        return RunProgram("bash", { "-c", "printf '%s' " + word }).out;
    }

    std::string RenderBody(const std::string& settings, int seq = 1)
    {
        return R"({"client": "test", "seq": )" + std::to_string(seq)
            + R"(, "quality": "draft", "frame": 0, "settings": )" + settings + "}";
    }
} // namespace

TEST_F(PreviewServerTest, ThePageIsAnybodysButItsRequestsNeedTheTokenHeader)
{
    EXPECT_EQ(
        server_->PageAddress(), "http://127.0.0.1:" + std::to_string(port_) + "/#token=" + server_->token());
    const auto page = client_->Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script src=\"/preview.js\""), std::string::npos);
    EXPECT_NE(
        page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
    EXPECT_FALSE(page->has_header("Set-Cookie"));

    const auto frame = Post("/api/render", RenderBody(R"({"version": 1})"), Allowed());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 200);
    EXPECT_EQ(frame->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(frame->body.substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(frame->has_header("Set-Cookie"));

    // Route paths are matched as they are written, not as patterns.
    const struct {
        const char* path;
        int status;
    } paths[] = { { "/preview.js", 200 }, { "/previewXjs", 404 }, { "/api/sessionX", 404 },
        { "/api/session/", 404 }, { "/api/session", 200 } };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        const auto result = client_->Get(path.path, Allowed());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, path.status);
    }
}

// Another server on this machine gets every cookie of 127.0.0.1, so a cookie
// with the token opens nothing; nor does the token in the address.
TEST_F(PreviewServerTest, ATokenInACookieOrTheAddressOpensNothing)
{
    const std::string token = server_->token();
    const httplib::Headers cookies[] = {
        { { "Cookie", "ornavel_preview_" + std::to_string(port_) + "=" + token } },
        { { "Cookie", "token=" + token } },
    };
    for (const httplib::Headers& headers : cookies) {
        const auto result = client_->Get("/api/session", headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 403);
    }
    const auto address = client_->Get(("/api/session?token=" + token).c_str());
    ASSERT_TRUE(address);
    EXPECT_EQ(address->status, 403);
}

// A stop that comes before Serve (an interrupt at start, before the server
// listens) ends the server as soon as it would listen: Serve returns, and
// the port takes no more connections.
TEST(PreviewServerStop, AStopBeforeServeEndsItAtOnce)
{
    for (const bool bound : { true, false }) {
        SCOPED_TRACE(bound ? "stopped after Bind" : "stopped before Bind");
        PreviewOptions options;
        options.render.inputPath = std::string(ORNAVEL_GOLDEN_DIR) + "/input.png";
        options.render.pluginPath = ORNAVEL_MODULE;
        PreviewServer server(options);
        int32_t port = bound ? server.Bind() : 0;
        server.Stop();
        if (!bound)
            port = server.Bind();
        server.Serve();
        if (bound) { // closed, so nothing answers there
            EXPECT_EQ(StatusLineOf(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), "");
        }
    }
}

// A port another server holds is refused with its number, not shared.
TEST_F(PreviewServerTest, ATakenPortIsRefusedByNumber)
{
    PreviewOptions options;
    options.render.pluginPath = ORNAVEL_MODULE;
    options.port = port_;
    PreviewServer second(options);
    try {
        second.Bind();
        FAIL() << "a second server bound port " << port_;
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find("port " + std::to_string(port_)), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("another program"), std::string::npos) << error.what();
    }
    StillServing();
}

TEST_F(PreviewServerTest, RefusesBadRequestsAndKeepsServing)
{
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    const std::string good = RenderBody(R"({"version": 1})");
    struct Case {
        const char* what;
        std::string path;
        std::string body; // empty: a GET
        httplib::Headers headers;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { "no token", "/api/session", "", {}, 403, "token" },
        { "a wrong token", "/api/session", "", { { kTokenHeader, std::string(64, '0') } }, 403, "token" },
        { "a token one digit short", "/api/session", "", { { kTokenHeader, server_->token().substr(1) } },
            403, "token" },
        { "another Host", "/api/session", "", { { "Host", "rebound.example:" + std::to_string(port_) } }, 421,
            "Host" },
        { "another port in Host", "/api/session", "", { { "Host", "127.0.0.1:1" } }, 421, "Host" },
        { "another Origin", "/api/render", good, { { "Origin", "http://rebound.example" } }, 403,
            "own page" },
        { "an oversized body", "/api/render", std::string(kMaxBodyBytes + 1, ' '), {}, 413, "" },
        { "a compressed body", "/api/render", good, { { "Content-Encoding", "gzip" } }, 415, "compressed" },
        { "malformed JSON", "/api/render", "{\"settings\": ", {}, 400, "not valid JSON" },
        { "no settings", "/api/render", "{}", {}, 400, "settings" },
        { "a size out of range", "/api/render", RenderBody(R"({"version": 1, "size": 5000})"), {}, 400,
            "Size" },
        { "a shutter out of range", "/api/values", R"({"settings": {"version": 1, "shutterAngle": 900}})", {},
            400, "shutterAngle" },
        { "an unknown quality", "/api/render",
            R"({"client": "t", "seq": 1, "quality": "huge", "settings": {"version": 1}})", {}, 400,
            "quality" },
        { "a negative frame", "/api/values", R"({"frame": -1, "settings": {"version": 1}})", {}, 400,
            "frame" },
        { "an unknown member", "/api/save", R"({"settings": {"version": 1, "path": "/etc/passwd"}})", {}, 400,
            "unknown member" },
        { "a file path", "/../../etc/passwd", "", {}, 404, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Headers headers = c.headers;
        const bool tokenCase = std::string(c.message) == "token";
        if (!tokenCase)
            headers.merge(Allowed());
        if (headers.count("Host") == 0)
            headers.emplace("Host", host);
        const auto result
            = c.body.empty() ? client_->Get(c.path.c_str(), headers) : Post(c.path, c.body, headers);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status) << result->body;
        if (*c.message != '\0') {
            EXPECT_NE(json::parse(result->body, nullptr, false).value("error", "").find(c.message),
                std::string::npos)
                << result->body;
        }
        StillServing();
    }
    // A body in chunks has no length to bound before it is read. The request
    // goes in one write, so that the refusal cannot cut off the sending.
    std::ostringstream request;
    request << "POST /api/render HTTP/1.1\r\nHost: " << host << "\r\n"
            << kTokenHeader << ": " << server_->token()
            << "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
            << std::hex << good.size() << "\r\n"
            << good << "\r\n0\r\n\r\n";
    EXPECT_EQ(StatusLineOf(port_, request.str()), "HTTP/1.1 411 Length Required");
    StillServing();
    // Text that is not JSON is refused before it is read.
    const auto text = client_->Post("/api/render", Allowed(), good, "text/plain");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 415);
    StillServing();
}

// Names in another encoding than UTF-8 (here Latin-1 "café"): the page
// starts, the copied command gives the shell the name's very bytes, and a
// save that wrote its file says so.
class PreviewServerLatin1Test : public PreviewServerTest {
protected:
    void Configure(PreviewOptions& options) override
    {
        std::filesystem::copy_file(options.render.inputPath, input_);
        options.render.inputPath = input_;
        options.settingsPath = folder_ / "look\xE9.json";
    }
    ScratchFolder folder_;
    std::string input_ = folder_ / "caf\xE9.png";
};

TEST_F(PreviewServerLatin1Test, NamesThatAreNotUtf8)
{
    const auto session = client_->Get("/api/session", Allowed());
    ASSERT_TRUE(session);
    ASSERT_EQ(session->status, 200) << session->body;
    EXPECT_EQ(json::parse(session->body)["input"]["name"], "caf\uFFFD.png");

    const std::string look = R"({"frame": 0, "settings": {"version": 1}})";
    const auto command = Post("/api/command", look, Allowed());
    ASSERT_TRUE(command);
    ASSERT_EQ(command->status, 200) << command->body;
    const std::string text = json::parse(command->body)["command"];
    const std::string word = text.substr(text.find("-i ") + 3, text.find(" -o") - text.find("-i ") - 3);
    EXPECT_EQ(ShellSays(word), input_);

    const auto saved = Post("/api/save", look, Allowed());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "look\xE9.json"));
}

// A module registering other defaults, range and style name: the page is
// told the module's, and the values and the copied command follow them.
class PreviewServerOtherModuleTest : public PreviewServerTest {
protected:
    void Configure(PreviewOptions& options) override
    {
        options.render.pluginPath = ORNAVEL_OTHER_DEFAULTS_MODULE;
    }
};

TEST_F(PreviewServerOtherModuleTest, ThePageIsToldTheModulesParameters)
{
    const auto described = client_->Get("/api/parameters", Allowed());
    ASSERT_TRUE(described);
    ASSERT_EQ(described->status, 200) << described->body;
    const json params = json::parse(described->body);
    EXPECT_EQ(params["size"]["validRange"], json({ 2.0, 500.0 }));
    EXPECT_EQ(params["size"]["default"], 35.0);
    EXPECT_EQ(params["mirroring"]["choices"].back(), "Tulip");
    EXPECT_EQ(params["mirroring"]["default"], 2);
    EXPECT_EQ(params["floating"]["name"], "Floating Center");
    EXPECT_EQ(params["rotation"]["option"], "--rotation");
    EXPECT_EQ(params["center"]["animated"], true);
    EXPECT_EQ(params["mirroring"]["animated"], false);

    const auto session = client_->Get("/api/session", Allowed());
    ASSERT_TRUE(session);
    const double width = json::parse(session->body)["input"]["width"];
    const std::string look = R"({"frame": 0, "settings": {"version": 1}})";
    const auto values = Post("/api/values", look, Allowed());
    ASSERT_TRUE(values);
    ASSERT_EQ(values->status, 200) << values->body;
    const json at = json::parse(values->body);
    EXPECT_EQ(at["size"], 35.0);
    EXPECT_EQ(at["center"]["x"], 0.25 * width);
    EXPECT_EQ(at["floating"], true);

    const auto command = Post("/api/command",
        R"({"frame": 0, "settings": {"version": 1, "mirroring": "Tulip", "floating": false}})", Allowed());
    ASSERT_TRUE(command);
    ASSERT_EQ(command->status, 200) << command->body;
    const std::string text = json::parse(command->body)["command"];
    EXPECT_NE(text.find("--mirroring Tulip --rotation 15 --no-floating"), std::string::npos) << text;
}

// A picture wider than JPEG holds: the full frame and the input come as
// PNG (the image library would end the program on such a JPEG), and drafts
// are downsampled no further than the height allows.
class PreviewServerWideTest : public PreviewServerTest {
protected:
    void Configure(PreviewOptions& options) override
    {
        std::ofstream(input_, std::ios::binary)
            << EncodeImageFile("wide.png", minihost::HostWorld(66000, 3, Depth::Bits8));
        options.render.inputPath = input_;
    }
    ScratchFolder folder_;
    std::string input_ = folder_ / "wide.png";
};

TEST_F(PreviewServerWideTest, PicturesPastJpegsSizeComeAsPng)
{
    const std::string settings = R"({"version": 1, "center": {"x": 30000, "y": 1}})";
    const struct {
        std::string path;
        std::string body;
        const char* type;
    } cases[] = {
        { "/api/render", RenderBody(settings, 1), "image/jpeg" },
        { "/api/render", R"({"client": "t", "seq": 2, "quality": "full", "settings": )" + settings + "}",
            "image/png" },
        { "/api/input", R"({"settings": )" + settings + "}", "image/png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto result = Post(c.path, c.body, Allowed());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
        EXPECT_EQ(PictureType(result->body), std::string(c.type));
    }
}

// A word quoted for the shell reads back as the very text.
TEST(CopiedCommand, ShellWordsReadBackAsTheirText)
{
    for (const std::string text : { "plain/name_1.png", "with space.png", "it's \"q\" $HOME `x` \\ *.png",
             "line\nbreak", "caf\xC3\xA9.png", "caf\xE9 'x'.png", "", "-dash" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ShellSays(ShellWord(text)), text);
    }
}

TEST(CopiedCommand, TurnsASwitchFromTheModulesDefaultAndNamesItsStyles)
{
    const minihost::Module other = minihost::Module::Load(ORNAVEL_OTHER_DEFAULTS_MODULE);
    RenderOptions look;
    look.params = other.WithDefaults({}, 100, 40);
    const std::string defaults = CopiedCommand(look, 0, other);
    EXPECT_NE(defaults.find("--center 25,30 --size 35 --mirroring Wheel --rotation 15 --shutter-angle"),
        std::string::npos)
        << defaults;
    look.params.floating = minihost::Animated(0.0);
    look.params.mirroring = minihost::Animated(9.0);
    const std::string off = CopiedCommand(look, 0, other);
    EXPECT_NE(off.find("--mirroring Tulip --rotation 15 --no-floating"), std::string::npos) << off;
}

TEST_F(PreviewServerTest, ARequestOvertakenByANewerOneOfItsPageIsDropped)
{
    const auto newer = Post("/api/render", RenderBody(R"({"version": 1})", 5), Allowed());
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->status, 200);
    const auto older = Post("/api/render", RenderBody(R"({"version": 1})", 4), Allowed());
    ASSERT_TRUE(older);
    EXPECT_EQ(older->status, 409);
    EXPECT_TRUE(older->body.find("newer") != std::string::npos);
}

TEST_F(PreviewServerTest, ValuesBetweenKeysComeFromTheHostsInterpolation)
{
    const auto result = Post("/api/values",
        R"({"frame": 3, "settings": {"version": 1, "rotation": [{"frame": 0, "value": 10}, {"frame": 4, "value": 30}],
            "center": [{"frame": 2, "x": 1, "y": 2}, {"frame": 6, "x": 5, "y": 10}]}})",
        Allowed());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json values = json::parse(result->body);
    EXPECT_EQ(values["rotation"], 25.0);
    EXPECT_EQ(values["center"]["x"], 2.0);
    EXPECT_EQ(values["center"]["y"], 4.0);
    EXPECT_EQ(values["size"], 20.0); // the module's default
    EXPECT_EQ(values["mirroring"], 6.0);
}

// The page's Render of a still: refuses names it must not take, writes the
// very bytes of the copied command, says how large, and leaves an existing
// file alone unless the page confirms.
class PreviewServerRenderTest : public PreviewServerTest {
protected:
    std::string ExportBody(const std::string& output, bool overwrite = false)
    {
        return json {
            { "frame", 2 }, { "output", output }, { "overwrite", overwrite },
            { "settings",
                json::parse(
                    R"({"version": 1, "rotation": [{"frame": 0, "value": 0}, {"frame": 4, "value": 40}]})") }
        }.dump();
    }
    // The render's state once it has ended (it renders one small frame).
    json Ended()
    {
        for (int i = 0; i < 6000; ++i) {
            const auto status = client_->Get("/api/export", Allowed());
            if (!status || status->status != 200)
                return json { { "state", "no answer" } };
            const json state = json::parse(status->body);
            if (state.at("state") != "running")
                return state;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return json { { "state", "still running after a minute" } };
    }
    ScratchFolder folder_;
};

TEST_F(PreviewServerRenderTest, WritesWhatTheCopiedCommandWrites)
{
    const std::string output = folder_ / "page.png";
    const auto started = Post("/api/export", ExportBody(output), Allowed());
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 200) << started->body;
    const json done = Ended();
    ASSERT_EQ(done.at("state"), "done") << done.dump();
    EXPECT_EQ(done.at("done"), 1);
    EXPECT_EQ(done.at("output"), output);
    EXPECT_EQ(done.at("size"), int64_t(std::filesystem::file_size(output)));

    // The copied command's own words, run as a user runs them.
    const auto command = Post("/api/command", json::parse(ExportBody(output)).dump(), Allowed());
    ASSERT_TRUE(command);
    const json answer = json::parse(command->body);
    EXPECT_TRUE(answer.at("clip").is_null()); // a still has no clip
    std::string text = answer.at("command");
    text.replace(text.find(" -o out.png "), 12, " -o " + ShellWord(folder_ / "command.png") + " ");
    ASSERT_EQ(RunProgram("bash",
                  { "-c",
                      "PATH=" + std::filesystem::path(ORNAVEL_EXECUTABLE).parent_path().string() + ":$PATH "
                          + text })
                  .exitStatus,
        0)
        << text;
    std::ifstream a(output, std::ios::binary), b(folder_ / "command.png", std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(a)), {}),
        copied((std::istreambuf_iterator<char>(b)), {});
    EXPECT_FALSE(page.empty());
    EXPECT_TRUE(page == copied);

    // The file is there now: only the page's confirmation replaces it.
    const auto again = Post("/api/export", ExportBody(output), Allowed());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(json::parse(again->body).value("exists", false), true);
    const auto replace = Post("/api/export", ExportBody(output, true), Allowed());
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->status, 200) << replace->body;
    EXPECT_EQ(Ended().at("state"), "done");
    EXPECT_EQ(folder_.Names(), (std::vector<std::string> { "command.png", "page.png" }));
}

// Cancel, with a stand-in for the renderer that writes its frame, says so on
// descriptor 3 and then waits to be stopped: the frame this render made goes,
// a frame of the same name pattern that was there before stays.
class PreviewServerCancelTest : public PreviewServerRenderTest {
protected:
    void Configure(PreviewOptions& options) override
    {
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                                  "printf x > \"$(printf \"$out\" 2)\"\n"
                                  "echo '1 1' >&3\n"
                                  "exec sleep 600\n";
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
        options.renderProgram = script_;
    }
    // The render's state once wanted says yes to it (polled, a minute at most).
    json Until(const std::function<bool(const json&)>& wanted)
    {
        json now;
        for (int i = 0; i < 6000; ++i) {
            const auto status = client_->Get("/api/export", Allowed());
            if (!status || status->status != 200)
                return json { { "state", "no answer" } };
            now = json::parse(status->body);
            if (wanted(now))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return now;
    }
    std::string script_ = folder_ / "render.sh";
};

TEST_F(PreviewServerCancelTest, RemovesWhatTheRenderMade)
{
    std::ofstream(folder_ / "seq_0007.png") << "the user's";
    const auto started = Post("/api/export", ExportBody(folder_ / "seq_%04d.png"), Allowed());
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 200) << started->body;
    // Once the stand-in has written its frame and said so.
    const json running
        = Until([](const json& now) { return now.at("state") != "running" || now.at("done") == 1; });
    ASSERT_EQ(running.at("state"), "running") << running.dump();
    ASSERT_EQ(running.at("done"), 1);
    ASSERT_TRUE(std::filesystem::exists(folder_ / "seq_0002.png"));
    const auto cancelled = Post("/api/export/cancel", "{}", Allowed());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, 200);
    const json ended = Until([](const json& now) { return now.at("state") != "running"; });
    EXPECT_EQ(ended.at("state"), "cancelled") << ended.dump();
    EXPECT_EQ(folder_.Names(), (std::vector<std::string> { "render.sh", "seq_0007.png" }));
}

TEST_F(PreviewServerRenderTest, RefusesNamesItMustNotTake)
{
    const struct {
        std::string output;
        const char* message;
    } cases[] = {
        { "", "file name" },
        { std::string("a\0b.png", 7), "file name" },
        { "-o.png", "must not begin" },
        { folder_ / "missing/out.png", "no folder" },
        { folder_ / "a%04d_%04d.png", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const auto result = Post("/api/export", ExportBody(c.output), Allowed());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << result->body;
        EXPECT_NE(json::parse(result->body).value("error", "").find(c.message), std::string::npos)
            << result->body;
    }
    const auto unrendered = client_->Get("/api/export", Allowed());
    ASSERT_TRUE(unrendered);
    EXPECT_EQ(json::parse(unrendered->body).at("state"), "idle");
    EXPECT_TRUE(folder_.Names().empty());
}

// The clip a movie's keys span, and the names a render takes by default.
TEST(CopiedCommand, ClipFramesAndDefaultNames)
{
    const auto keys = [](std::vector<std::pair<double, double>> frames) {
        std::vector<minihost::Keyframe> list;
        for (const auto& [frame, value] : frames)
            list.push_back({ frame, value });
        return minihost::Animated(list);
    };
    const struct {
        const char* what;
        std::optional<minihost::Animated> rotation;
        int32_t first, last;
        bool whole;
    } clips[] = {
        { "no keys", minihost::Animated(10.0), 0, 47, true },
        { "keys inside", keys({ { 5, 0 }, { 20, 90 } }), 5, 20, false },
        { "keys past the end", keys({ { 40, 0 }, { 90, 90 } }), 40, 47, false },
        { "keys around it all", keys({ { -5, 0 }, { 90, 90 } }), 0, 47, true },
        { "keys after it all", keys({ { 60, 0 }, { 90, 90 } }), 0, 47, true },
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.what);
        minihost::EffectParams params;
        params.rotation = clip.rotation;
        const ClipFrames frames = ClipFramesOf(params, 0, 47);
        EXPECT_EQ(frames.whole, clip.whole);
        if (!clip.whole) {
            EXPECT_EQ(frames.first, clip.first);
            EXPECT_EQ(frames.last, clip.last);
            EXPECT_EQ(ClipArguments(frames),
                (std::vector<std::string> {
                    "--frames", std::to_string(clip.first) + "-" + std::to_string(clip.last) }));
        } else {
            EXPECT_TRUE(ClipArguments(frames).empty());
        }
    }
    const struct {
        const char* input;
        bool still;
        const char* output;
    } names[] = {
        { "shots/clip.mov", false, "shots/clip-ornavel.mov" },
        { "clip.avi", false, "clip-ornavel.avi" },
        { "clip.flv", false, "clip-ornavel.mp4" }, // a container movies are not written in
        { "shots/take_%04d.exr", false, "shots/take-ornavel.mp4" },
        { "shots/####.png", false, "shots/ornavel.mp4" },
        { "photo.jpg", true, "photo-ornavel.png" },
        { "", true, "ornavel.png" },
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.input);
        EXPECT_EQ(DefaultOutputPath(name.input, name.still), name.output);
    }
}

// A render the page started ends with the preview, however the preview ends:
// `ornavel preview` is killed (SIGKILL, nothing of it runs on) while its
// render waits on an encoder that takes no frames, and the render ends by
// SIGTERM with its unfinished movie removed rather than render on. This
// process takes the orphaned render as its child (a subreaper), so its end is
// waited for, not guessed.
TEST(PreviewProcessTest, RenderEndsWhenThePreviewIsKilled)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchFolder folder;
    for (const char* frame : { "take_0000.png", "take_0001.png", "take_0002.png" })
        fs::copy_file(std::string(ORNAVEL_GOLDEN_DIR) + "/input.png", folder / frame);
    fs::create_directory(folder / "renders");
    fs::create_directory(folder / "bin");
    // The encoder: says who started it (the render) and who it is, then
    // holds its pipe and takes nothing.
    const std::string pids = folder / "pids";
    std::ofstream(folder / "bin/ffmpeg") << "#!/bin/sh\necho \"$PPID $$\" > '" << pids << ".new' && mv '"
                                         << pids << ".new' '" << pids << "'\nexec sleep 600\n";
    fs::permissions(folder / "bin/ffmpeg", fs::perms::owner_all);

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "PATH=", 5) != 0)
            environment.push_back(*entry);
    environment.push_back(
        "PATH=" + (folder / "bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    std::vector<std::string> words { ORNAVEL_EXECUTABLE, "preview", "-i", folder / "take_%04d.png",
        "--plugin", ORNAVEL_MODULE };
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t preview = -1;
    const int spawned = posix_spawn(&preview, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(spawned, 0);
    pid_t render = -1, encoder = -1;
    // Whatever happens, nothing this test started is left running.
    struct Stop {
        pid_t& preview;
        pid_t& render;
        pid_t& encoder;
        ~Stop()
        {
            for (pid_t* process : { &preview, &render, &encoder })
                if (*process > 0) {
                    kill(*process, SIGKILL);
                    waitpid(*process, nullptr, 0);
                }
        }
    } stop { preview, render, encoder };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto left = [&] {
        return int(std::max<int64_t>(0,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count()));
    };

    // Its address and token, from the line it prints:
    // "open http://127.0.0.1:PORT/#token=TOKEN".
    std::string printed;
    std::string port;
    std::string token;
    const auto parse = [&] {
        const std::string start = "open http://127.0.0.1:";
        const size_t at = printed.find(start);
        const size_t slash = at == std::string::npos ? at : printed.find("/#token=", at);
        const size_t end = slash == std::string::npos ? slash : printed.find('\n', slash);
        if (end == std::string::npos)
            return false;
        const std::string number = printed.substr(at + start.size(), slash - at - start.size());
        const std::string secret = printed.substr(slash + 8, end - slash - 8);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || secret.empty()
            || secret.find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
        port = number;
        token = secret;
        return true;
    };
    while (!parse()) {
        pollfd wait { out[0], POLLIN, 0 };
        char buffer[512];
        ssize_t got = 0;
        if (poll(&wait, 1, left()) <= 0 || (got = read(out[0], buffer, sizeof buffer)) <= 0)
            break;
        printed.append(buffer, size_t(got));
    }
    close(out[0]);
    ASSERT_FALSE(token.empty()) << "the preview printed: " << printed;
    httplib::Client client("127.0.0.1", std::stoi(port));
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    const std::string output = folder / "renders/held.mp4";
    const auto started = client.Post("/api/export", { { kTokenHeader, token } },
        json { { "frame", 0 }, { "output", output }, { "settings", { { "version", 1 } } } }.dump(),
        "application/json");
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 200) << started->body;

    // Once the encoder runs, the render waits on it with its movie pending.
    while (!fs::exists(pids) && left() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(pids) >> render >> encoder;
    ASSERT_GT(render, 0);
    ASSERT_GT(encoder, 0);
    ASSERT_FALSE(fs::is_empty(folder / "renders"));

    ASSERT_EQ(kill(preview, SIGKILL), 0);
    ASSERT_EQ(waitpid(preview, nullptr, 0), preview);
    preview = -1;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(render, &status, WNOHANG)) == 0 && left() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ended, render) << "the render runs on after its preview was killed";
    render = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // It stopped its encoder before it ended (and reaped it, or left it to
    // this process).
    const bool encoderGone
        = waitpid(encoder, nullptr, WNOHANG) == encoder || (kill(encoder, 0) != 0 && errno == ESRCH);
    EXPECT_TRUE(encoderGone);
    if (encoderGone)
        encoder = -1;
    std::vector<std::string> leftOver;
    for (const auto& entry : fs::directory_iterator(folder / "renders"))
        leftOver.push_back(entry.path().filename().string());
    EXPECT_TRUE(leftOver.empty()) << leftOver.front();
}

} // namespace ornavel::cli::test
