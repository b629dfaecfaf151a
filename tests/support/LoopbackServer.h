// Servers that speak HTTP by hand on a loopback address, for tests that must see or shape every
// byte: the request exactly as it arrived, a broken status line, a header block without end, a
// body that trickles, lies about its length or never ends, or a reset in the middle. And a port
// that refuses connections.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorlith::support {

// A socket as the system hands it out: a file descriptor, or on Windows Winsock's SOCKET (an
// unsigned integer the size of a pointer).
#ifdef _WIN32
using Socket = std::uintptr_t;
#else
using Socket = int;
#endif
// The value of no socket: -1, and Winsock's INVALID_SOCKET.
inline constexpr Socket kNoSocket = static_cast<Socket>(-1);

class LoopbackServer;

// One accepted connection, as a handler sees it.
class Connection {
public:
    Connection(LoopbackServer& server, Socket fd, std::string request);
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
    friend class LoopbackServer;
    void Finish();

    LoopbackServer& server_;
    Socket fd_;
    std::string request_;
    bool done_ = false;
};

// Listens on a loopback address at a free port and serves each connection on a thread of its
// own, so that a slow answer never holds up another request. The request is read (header block,
// then a body by Content-Length) and handed to the handler of its path; a connection then ends in
// an orderly close unless the handler reset it. Everything that arrives is recorded, including
// connections that never send a request line (a TLS handshake, say), so that a test can tell
// what reached this address and what did not.
class LoopbackServer {
public:
    using Handler = std::function<void(Connection&)>;

    // Listens on address (any 127.0.0.x) at a free port. Unknown paths get an empty 404 unless
    // HandleOthers has set a handler for them.
    explicit LoopbackServer(std::string address = "127.0.0.1");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The handler of one path (the request target before any "?").
    void Handle(const std::string& path, Handler handler);
    // The handler of every path without a handler of its own.
    void HandleOthers(Handler handler);

    int Port() const { return port_; }
    // "127.0.0.1:PORT", and "http://127.0.0.1:PORT" followed by path.
    std::string Host() const;
    std::string Url(std::string_view path) const;

    // Connections accepted so far, and what arrived on each (empty when nothing did).
    size_t ConnectionCount() const;
    std::vector<std::string> Arrivals() const;
    // What arrived on the connections that sent anything, in the order they were accepted.
    std::vector<std::string> Requests() const;
    size_t RequestCount() const;
    // Handlers that have returned: their connection is closed or being closed.
    size_t FinishedCount() const;
    bool WaitForConnections(size_t n, std::chrono::milliseconds time) const;
    bool WaitForRequests(size_t n, std::chrono::milliseconds time) const;
    bool WaitForFinished(size_t n, std::chrono::milliseconds time) const;

    bool Stopping() const { return stopping_.load(); }

private:
    friend class Connection;
    void AcceptLoop();
    void Serve(Socket fd, size_t index);
    std::string ReadRequest(Socket fd);
    bool PauseUntilStop(std::chrono::milliseconds time);
    size_t RequestCountLocked() const;

    std::string address_;
    Socket listener_ = kNoSocket;
    int port_ = 0;
    // Written to at shutdown to wake the accept loop: a pipe, or on Windows a pair of datagram
    // sockets on the loopback address (Winsock polls sockets alone). Read end first.
    Socket wake_[2] = {kNoSocket, kNoSocket};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Handler> handlers_;
    Handler others_;
    std::vector<std::string> arrivals_;
    size_t finished_ = 0;
    std::vector<std::thread> connections_;
};

// A port on a loopback address that refuses every connection while this lives: a socket is
// bound to it and never listens, so that no other program can take the port meanwhile.
class RefusingPort {
public:
    explicit RefusingPort(const std::string& address = "127.0.0.1");
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port_; }

private:
    Socket socket_ = kNoSocket;
    int port_ = 0;
};

// What a RawServer sends back for one request.
struct RawReply {
    std::string bytes;                    // the whole response, status line to body
    int delayMs = 0;                      // wait this long first (cut short at shutdown)
    size_t sendOnly = std::string::npos;  // send only this many bytes, then close
};

// A loopback server on 127.0.0.1 that answers every request, whatever its path, with what the
// responder returns for it.
class RawServer : public LoopbackServer {
public:
    using Responder = std::function<RawReply(const std::string& request)>;

    explicit RawServer(Responder responder);

    // Blocks until at least n requests have arrived, at most timeoutMs; true when they have.
    bool WaitForRequests(size_t n, int timeoutMs) const;
};

// "HTTP/1.1 <status>" with the extra header lines (each ending in CR LF), a Content-Length and
// the body; the connection closes after it.
std::string Response(std::string_view status, std::string_view headers, std::string_view body);
// The same response as a RawServer's reply.
RawReply Reply(std::string_view status, std::string_view headers, std::string_view body);

// The request's header block split into lines (request line first), without CR LF.
std::vector<std::string> RequestLines(const std::string& request);
// What follows the blank line that ends the header block.
std::string RequestBody(const std::string& request);
// The value of the first header line with this name (any case), or "(none)".
std::string HeaderValue(const std::string& request, std::string_view name);
// How many header lines carry this name (any case).
int HeaderCount(const std::string& request, std::string_view name);

}  // namespace quorlith::support
