// quorlith_bench_server: the HTTP server the benchmarks talk to, in a process of its own so that
// its buffers and threads are not counted in the client's memory. Listens on 127.0.0.1 only.
//
//   quorlith_bench_server [--port N] [--query-delay-ms N]
//
// --port 0 (the default) takes any free port. The first line on standard output is
// "listening on 127.0.0.1:PORT".
//
//   GET  /page1k          1024 bytes of HTML
//   GET  /body64m         64 MiB, sent from one buffer without a copy per request
//   POST /xkcfresult.asp  a short score page, answered only after --query-delay-ms (default
//                         1500), so that a query stays pending that long
//   GET  /yzm.asp         404: a captcha reload that fetches nothing
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr size_t kLargeBody = size_t{64} << 20;

std::string Page1k() {
    std::string page = "<html><head><title>page</title></head><body>\r\n";
    while (page.size() < 1024 - 18) page += "<p>0123456789</p>";
    page.resize(1024 - 16, ' ');
    page += "</body></html>\r\n";
    return page;
}

const std::string& LargeBody() {
    static const std::string body = [] {
        std::string b(kLargeBody, '\0');
        // Not all zeros, so that nothing along the way can get away with pages never touched.
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>('a' + i % 26);
        return b;
    }();
    return body;
}

bool ParseNumber(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    long queryDelayMs = 1500;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool ok =
            i + 1 < argc &&
            ((arg == "--port" && ParseNumber(argv[++i], 0, 65535, port)) ||
             (arg == "--query-delay-ms" && ParseNumber(argv[++i], 0, 600000, queryDelayMs)));
        if (!ok) {
            std::fprintf(stderr, "usage: %s [--port N] [--query-delay-ms N]\n", argv[0]);
            return 2;
        }
    }

    const std::string page = Page1k();
    const std::string& large = LargeBody();
    httplib::Server server;
    server.Get("/page1k", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html");
    });
    server.Get("/body64m", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            large.size(), "application/octet-stream",
            [&large](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(large.data() + offset, std::min<size_t>(length, 1 << 20));
            });
    });
    server.Post("/xkcfresult.asp", [&](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(queryDelayMs));
        response.set_content("<html><body><p>score sheet</p></body></html>", "text/html");
    });

    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", static_cast<int>(port))
                                       ? static_cast<int>(port)
                                       : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%ld\n", argv[0], port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
