// Servers on 127.0.0.1 that the web tests start for themselves.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorlith::testing_web {

// What a raw server sends back for one request.
struct RawReply {
    std::string bytes;                    // the whole response, status line to body
    int delayMs = 0;                      // wait this long first (cut short at shutdown)
    size_t sendOnly = std::string::npos;  // send only this many bytes, then close
};

// A server that speaks HTTP by hand: it records every request byte for byte (request line,
// header block, body by Content-Length) and answers with whatever the responder returns, one
// request per connection. Each connection has its own thread, so a slow answer never holds up
// another request.
class RawServer {
public:
    using Responder = std::function<RawReply(const std::string& request)>;

    explicit RawServer(Responder responder);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(std::string_view path) const;
    std::vector<std::string> Requests() const;
    size_t RequestCount() const;
    // Blocks until at least n requests have arrived, at most timeoutMs; true when they have.
    bool WaitForRequests(size_t n, int timeoutMs) const;

private:
    void AcceptLoop();
    void Serve(int fd);

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    int wakePipe_[2] = {-1, -1};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
};

// A complete reply with a Content-Length; extra header lines each end in CR LF.
RawReply Reply(std::string_view status, std::string_view headers, std::string_view body);

// The request's header block split into lines (request line first), without CR LF.
std::vector<std::string> RequestLines(const std::string& request);
// What follows the blank line that ends the header block.
std::string RequestBody(const std::string& request);
// The value of the first header line with this name (any case), or "(none)".
std::string HeaderValue(const std::string& request, std::string_view name);
// How many header lines carry this name (any case).
int HeaderCount(const std::string& request, std::string_view name);

// A cpp-httplib server on 127.0.0.1 at a free port; routes are set on server() before Start().
class HttpServer {
public:
    HttpServer() = default;
    ~HttpServer();
    httplib::Server& server() { return server_; }
    void Start();
    int Port() const { return port_; }
    std::string Url(std::string_view path) const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// A TLS server with a self-signed certificate made at start-up, answering every GET with body.
class SelfSignedTlsServer {
public:
    explicit SelfSignedTlsServer(std::string body);
    ~SelfSignedTlsServer();
    int Port() const { return port_; }
    int Hits() const;

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace quorlith::testing_web
