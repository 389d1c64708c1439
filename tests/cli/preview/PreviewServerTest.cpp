// The preview's server refuses what it must with a clear 4xx and keeps
// serving: no token, a wrong token, another Host or Origin, an oversized or
// malformed body, a value out of range. It listens on 127.0.0.1 in this
// process and is stopped by the fixture, pass or fail.
#include "PreviewServer.h"
#include "CopiedCommand.h"
#include "ImageFile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
            Configure(options);
            server_ = std::make_unique<PreviewServer>(options);
            port_ = server_->Bind();
            serving_ = std::thread([this] { server_->Serve(); });
            client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
            client_->set_connection_timeout(5);
            client_->set_read_timeout(10);
        }
        void TearDown() override
        {
            server_->Stop();
            serving_.join();
        }

        httplib::Headers Allowed() const
        {
            return { { "Cookie", "ornavel_preview_" + std::to_string(port_) + "=" + server_->token() } };
        }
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

TEST_F(PreviewServerTest, TheTokenOpensThePageOnceAndThenTheCookie)
{
    const auto first = client_->Get(("/?token=" + server_->token()).c_str());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 303); // to "/", without the token in the address
    const std::string cookie = first->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find(server_->token()), std::string::npos);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

    const auto page = client_->Get("/", Allowed());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script src=\"/preview.js\""), std::string::npos);
    EXPECT_NE(
        page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);

    const auto frame = Post("/api/render", RenderBody(R"({"version": 1})"), Allowed());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, 200);
    EXPECT_EQ(frame->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(frame->body.substr(0, 2), "\xFF\xD8");
}

TEST_F(PreviewServerTest, RefusesBadRequestsAndKeepsServing)
{
    const std::string cookie = "ornavel_preview_" + std::to_string(port_) + "=";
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
        { "a wrong token", "/api/session", "", { { "Cookie", cookie + std::string(64, '0') } }, 403,
            "token" },
        { "a wrong token in the address", "/?token=abc", "", {}, 403, "token" },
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
    request << "POST /api/render HTTP/1.1\r\nHost: " << host << "\r\nCookie: " << cookie << server_->token()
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

} // namespace ornavel::cli::test
