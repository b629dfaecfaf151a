// A server on a loopback address that misbehaves on purpose. Each path has a handler that works
// the raw socket as it likes: a broken status line, a header block without end, a body that
// trickles, lies about its length or never ends, or a reset in the middle. Everything that
// arrives is recorded, including connections that never send a request line (a TLS handshake,
// say), so that a test can tell what reached this address and what did not.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorlith::hostile {

class HostileServer;

// One accepted connection, as a handler sees it.
class Connection {
public:
    Connection(HostileServer& server, int fd, std::string request);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // What arrived before the handler ran: the header block and a body by Content-Length.
    const std::string& request() const { return request_; }

    // Sends every byte; false once the client has gone or the server is stopping.
    bool Send(std::string_view bytes);
    // Sleeps; false when the server is stopping (the handler should then return).
    bool Pause(std::chrono::milliseconds time);
    // Sends the bytes one at a time with a pause before each; false as soon as the client has
    // gone or the server is stopping.
    bool Trickle(std::string_view bytes, std::chrono::milliseconds gap);
    // Ends the connection with a reset instead of an orderly close.
    void Reset();
    // Waits until the client has closed its end; true when it has within time.
    bool WaitForClientToLeave(std::chrono::milliseconds time);

private:
    friend class HostileServer;
    void Finish();

    HostileServer& server_;
    int fd_;
    std::string request_;
    bool done_ = false;
};

class HostileServer {
public:
    using Handler = std::function<void(Connection&)>;

    // Listens on address (any 127.0.0.x) at a free port. Unknown paths get an empty 404.
    explicit HostileServer(std::string address = "127.0.0.1");
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    // The handler of one path (the request target before any "?").
    void Handle(const std::string& path, Handler handler);

    int Port() const { return port_; }
    // "127.0.0.1:PORT", and "http://127.0.0.1:PORT" followed by path.
    std::string Host() const;
    std::string Url(std::string_view path) const;

    // Connections accepted so far, and what arrived on each (empty when nothing did).
    size_t ConnectionCount() const;
    std::vector<std::string> Arrivals() const;
    // Handlers that have returned: their connection is closed or being closed.
    size_t FinishedCount() const;
    bool WaitForConnections(size_t n, std::chrono::milliseconds time) const;
    bool WaitForFinished(size_t n, std::chrono::milliseconds time) const;

    bool Stopping() const { return stopping_.load(); }

private:
    friend class Connection;
    void AcceptLoop();
    void Serve(int fd, size_t index);
    std::string ReadRequest(int fd);
    bool PauseUntilStop(std::chrono::milliseconds time);

    std::string address_;
    int listener_ = -1;
    int port_ = 0;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> arrivals_;
    size_t finished_ = 0;
    std::vector<std::thread> connections_;
};

// "HTTP/1.1 200 OK" with a Content-Length, the extra header lines (each ending in CR LF) and the
// body; the connection closes after it.
std::string Response(std::string_view status, std::string_view headers, std::string_view body);

// The value of the first header line of a request with this name (any case), "(none)" when
// there is none.
std::string RequestHeader(const std::string& request, std::string_view name);

}  // namespace quorlith::hostile
