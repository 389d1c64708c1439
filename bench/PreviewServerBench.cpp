// The preview server's answer to its page while 100 slow clients hold
// connections: each has sent a request line and one header line and goes
// quiet, as a client trickling its headers does between lines. The server
// listens on 127.0.0.1 in this process; each iteration connects the slow
// clients, times one request of the page (a new connection with the token,
// the session), and closes them.
#include "bench/Registration.h"

#include "PreviewServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ornavel::bench {

namespace {
    constexpr int kSlowClients = 100;

    int SlowClient(int32_t port)
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        const std::string start
            = "GET /api/session HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
        if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || send(socket, start.data(), start.size(), MSG_NOSIGNAL) != ssize_t(start.size())) {
            close(socket);
            return -1;
        }
        return socket;
    }

    void AnswerUnderSlowClients(benchmark::State& state)
    {
        cli::PreviewOptions options;
        options.render.pluginPath = ORNAVEL_MODULE_PATH;
        cli::PreviewServer server(options);
        const int32_t port = server.Bind();
        std::thread serving([&] { server.Serve(); });
        const httplib::Headers token = { { cli::kTokenHeader, server.token() } };
        int answered = 0;
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<int> slow;
            for (int i = 0; i < kSlowClients; ++i)
                slow.push_back(SlowClient(port));
            state.ResumeTiming();
            httplib::Client page("127.0.0.1", port);
            page.set_read_timeout(30);
            const auto result = page.Get("/api/session", token);
            answered += result && result->status == 200 ? 1 : 0;
            state.PauseTiming();
            for (int socket : slow)
                if (socket >= 0)
                    close(socket);
            state.ResumeTiming();
        }
        server.Stop();
        serving.join();
        if (answered != int(state.iterations()))
            state.SkipWithError("the page was not answered");
    }
} // namespace

void RegisterPreviewServerBenchmarks()
{
    benchmark::RegisterBenchmark("preview/answer-under-100-slow-clients", AnswerUnderSlowClients)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
}

} // namespace ornavel::bench
