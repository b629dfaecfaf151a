/*
 * Serves HTTP on a loopback port with one thread per accepted connection: AcceptLoop reserves an
 * arrival slot and starts Serve, which reads the request, records it and hands a Connection over
 * the raw socket to the handler registered for its path. Waits poll in kSlice steps and recheck
 * the stop flag, so the destructor can end every thread. mutex_ guards handlers_, arrivals_ and
 * finished_, and changed_ is notified on each change so the Wait functions wake.
 */
#include "HostileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace quorlith::hostile {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each poll here waits at most this long before rechecking the stop flag and any deadline.
constexpr milliseconds kSlice{50};
// A request that has not arrived whole by then never will.
constexpr milliseconds kRequestWait{5000};
// Reading stops once at least this many bytes have arrived.
constexpr size_t kRequestLimit = 1 << 20;

// The casts to unsigned char keep std::tolower defined for bytes above 127.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits everything before the first blank line into lines without their CRLF, or the whole
// request if it has no blank line: "GET / HTTP/1.1\r\nHost: a\r\n\r\nx" gives "GET / HTTP/1.1" and
// "Host: a".
std::vector<std::string_view> HeadLines(std::string_view request) {
    std::vector<std::string_view> lines;
    const size_t end = request.find("\r\n\r\n");
    std::string_view head = request.substr(0, end);
    while (!head.empty()) {
        const size_t crlf = head.find("\r\n");
        lines.push_back(head.substr(0, crlf));
        if (crlf == std::string_view::npos) break;
        head.remove_prefix(crlf + 2);
    }
    return lines;
}

// The request target of the request line, without its query.
std::string RequestPath(std::string_view request) {
    const std::vector<std::string_view> lines = HeadLines(request);
    if (lines.empty()) return {};
    std::string_view line = lines[0];
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {};
    line.remove_prefix(blank + 1);
    // The target runs from after the first space to the next space or question mark: "GET
    // /yzm.asp?r=1 HTTP/1.1" gives "/yzm.asp", and a line with no space gives an empty path.
    return std::string(line.substr(0, line.find_first_of(" ?")));
}

}  // namespace

// --- Connection ---------------------------------------------------------------------------------

Connection::Connection(HostileServer& server, int fd, std::string request)
    : server_(server), fd_(fd), request_(std::move(request)) {}

Connection::~Connection() {
    Finish();
}

// Returns false if the socket is closed, the server stops, the peer hangs up or send fails hard;
// partial sends and timeouts go round again.
bool Connection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0 || server_.Stopping()) return false;
        pollfd out{fd_, POLLOUT, 0};
        const int ready = ::poll(&out, 1, static_cast<int>(kSlice.count()));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        if ((out.revents & (POLLERR | POLLHUP)) != 0) return false;
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool Connection::Pause(std::chrono::milliseconds time) {
    return server_.PauseUntilStop(time);
}

bool Connection::Trickle(std::string_view bytes, std::chrono::milliseconds gap) {
    for (const char byte : bytes) {
        // The gap is spent watching the client, so that a client that gives up ends this at once.
        if (WaitForClientToLeave(gap) || server_.Stopping()) return false;
        if (!Send(std::string_view(&byte, 1))) return false;
    }
    return true;
}

// After this fd_ is -1, so Finish at destruction only marks the connection done.
void Connection::Reset() {
    if (fd_ < 0) return;
    // A zero linger time makes close send a reset and drop whatever is still queued.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    fd_ = -1;
}

// Discards what the client sends until it closes; true on end of stream or a hard receive error,
// false when time runs out, the server stops or the socket is already closed.
bool Connection::WaitForClientToLeave(std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    char discard[4096];
    while (fd_ >= 0 && Clock::now() < deadline && !server_.Stopping()) {
        pollfd in{fd_, POLLIN | POLLRDHUP, 0};
        if (::poll(&in, 1, static_cast<int>(kSlice.count())) <= 0) continue;
        const ssize_t got = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
        if (got == 0) return true;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
    }
    return false;
}

void Connection::Finish() {
    if (done_) return;
    done_ = true;
    if (fd_ < 0) return;
    // An orderly end: the client reads everything sent before it sees the close.
    ::shutdown(fd_, SHUT_WR);
    // Draining what the client still sends, for up to 2 s, keeps close from finding unread data,
    // which would make it send a reset.
    WaitForClientToLeave(milliseconds(2000));
    ::close(fd_);
    fd_ = -1;
}

// --- HostileServer ------------------------------------------------------------------------------

HostileServer::HostileServer(std::string address) : address_(std::move(address)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into where.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    socklen_t length = sizeof where;
    if (listener_ < 0 || ::inet_pton(AF_INET, address_.c_str(), &where.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
        ::listen(listener_, 512) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length) != 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("hostile server: cannot listen on " + address_);
    }
    port_ = ntohs(where.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

HostileServer::~HostileServer() {
    {
        // Under the lock, so that no handler between its check and its wait misses the wake.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const char stop = 's';
    (void)!::write(wakePipe_[1], &stop, 1);
    // The acceptor is joined first, so connections_ no longer grows while it is walked.
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

void HostileServer::Handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

std::string HostileServer::Host() const {
    return address_ + ":" + std::to_string(port_);
}

std::string HostileServer::Url(std::string_view path) const {
    return "http://" + Host() + std::string(path);
}

size_t HostileServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return arrivals_.size();
}

std::vector<std::string> HostileServer::Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

size_t HostileServer::FinishedCount() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool HostileServer::WaitForConnections(size_t n, std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return arrivals_.size() >= n; });
}

bool HostileServer::WaitForFinished(size_t n, std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return finished_ >= n; });
}

bool HostileServer::PauseUntilStop(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    // wait_for returns whether stopping_ became true, so the result is true only when the whole
    // time passed with no stop.
    return !changed_.wait_for(lock, time, [&] { return stopping_.load(); });
}

void HostileServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // The slot is reserved under the lock before the thread starts, so arrivals_ keeps accept
        // order and Serve fills its own entry by index.
        const size_t index = arrivals_.size();
        arrivals_.emplace_back();
        connections_.emplace_back([this, fd, index] { Serve(fd, index); });
        changed_.notify_all();
    }
}

// Reads until the head and the body announced by Content-Length are in, or until end of stream, a
// receive error, stop, the 5 s deadline or the size limit; whatever came so far is returned,
// possibly empty.
std::string HostileServer::ReadRequest(int fd) {
    std::string request;
    char buffer[4096];
    size_t wanted = std::string::npos;
    const auto deadline = Clock::now() + kRequestWait;
    while (!stopping_ && Clock::now() < deadline && request.size() < kRequestLimit) {
        if (wanted != std::string::npos && request.size() >= wanted) break;
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(kSlice.count())) <= 0) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        // A TLS handshake (record type 22) is no HTTP request: record it and stop.
        if (request[0] == '\x16') break;
        const size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
            // wanted is set once, from the first blank line: a head ending at offset 60 with
            // "Content-Length: 10" gives 60 + 4 + 10 = 74 bytes; without that header only the head
            // is awaited.
            wanted = end + 4;
            const std::string content = RequestHeader(request, "Content-Length");
            if (content != "(none)") wanted += std::strtoul(content.c_str(), nullptr, 10);
        }
    }
    return request;
}

// The arrival is recorded and waiters notified before the handler runs, so a test sees the request
// while the handler is still sending.
void HostileServer::Serve(int fd, size_t index) {
    std::string request = ReadRequest(fd);
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        arrivals_[index] = request;
        const auto found = handlers_.find(RequestPath(request));
        if (found != handlers_.end()) handler = found->second;
    }
    changed_.notify_all();
    {
        // The inner scope destroys the Connection, closing the socket, before finished_ is
        // counted, so WaitForFinished succeeds only after the close.
        Connection connection(*this, fd, std::move(request));
        if (handler) {
            handler(connection);
        } else if (!connection.request().empty() && connection.request()[0] != '\x16') {
            // An empty read or a TLS handshake gets no reply.
            connection.Send(Response("404 Not Found", "", ""));
        }
    }
    {
        std::lock_guard lock(mutex_);
        ++finished_;
    }
    changed_.notify_all();
}

// Each header in headers must end with CRLF; Response("200 OK", "", "hi") gives "HTTP/1.1 200
// OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi".
std::string Response(std::string_view status, std::string_view headers, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

// Looks through the head lines after the request line for the first whose name before the colon
// matches case-insensitively; returns its value without leading spaces, an empty string if it has
// none, and "(none)" when no line matches.
std::string RequestHeader(const std::string& request, std::string_view name) {
    const std::vector<std::string_view> lines = HeadLines(request);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos || !EqualsIgnoringCase(lines[i].substr(0, colon), name))
            continue;
        const size_t value = lines[i].find_first_not_of(' ', colon + 1);
        return value == std::string_view::npos ? std::string()
                                               : std::string(lines[i].substr(value));
    }
    return "(none)";
}

}  // namespace quorlith::hostile
