#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "text/AsciiText.h"

namespace quorlith::support {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kSlice{50};
// A request that has not moved on for this long will not be finished.
constexpr milliseconds kRequestWait{5000};
// Far above any request a test sends (the largest carries a body of 3 MiB).
constexpr size_t kRequestLimit = size_t{16} << 20;
// Room for the hundreds of connections the soak tests open in a row.
constexpr int kBacklog = 512;

// The request target of the request line, without its query.
std::string RequestPath(const std::string& request) {
    const std::vector<std::string> lines = RequestLines(request);
    std::string_view line = lines[0];
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {};
    line.remove_prefix(blank + 1);
    return std::string(line.substr(0, line.find_first_of(" ?")));
}

// A TLS handshake (record type 22) is no HTTP request.
bool IsTlsHandshake(const std::string& request) {
    return !request.empty() && request[0] == '\x16';
}

}  // namespace

// --- Connection ---------------------------------------------------------------------------------

Connection::Connection(LoopbackServer& server, int fd, std::string request)
    : server_(server), fd_(fd), request_(std::move(request)) {}

Connection::~Connection() {
    Finish();
}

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

void Connection::Reset() {
    if (fd_ < 0) return;
    // A zero linger time makes close send a reset and drop whatever is still queued.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    fd_ = -1;
}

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
    // An orderly end: the client reads everything sent before it sees the close; a reset could
    // cost it the tail.
    ::shutdown(fd_, SHUT_WR);
    WaitForClientToLeave(milliseconds(2000));
    ::close(fd_);
    fd_ = -1;
}

// --- LoopbackServer -----------------------------------------------------------------------------

LoopbackServer::LoopbackServer(std::string address) : address_(std::move(address)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    socklen_t length = sizeof where;
    if (listener_ < 0 || ::inet_pton(AF_INET, address_.c_str(), &where.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
        ::listen(listener_, kBacklog) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length) != 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("loopback server: cannot listen on " + address_);
    }
    port_ = ntohs(where.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    {
        // Under the lock, so that no handler between its check and its wait misses the wake.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const char stop = 's';
    (void)!::write(wakePipe_[1], &stop, 1);
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    ::close(listener_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

void LoopbackServer::Handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void LoopbackServer::HandleOthers(Handler handler) {
    std::lock_guard lock(mutex_);
    others_ = std::move(handler);
}

std::string LoopbackServer::Host() const {
    return address_ + ":" + std::to_string(port_);
}

std::string LoopbackServer::Url(std::string_view path) const {
    return "http://" + Host() + std::string(path);
}

size_t LoopbackServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return arrivals_.size();
}

std::vector<std::string> LoopbackServer::Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

std::vector<std::string> LoopbackServer::Requests() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> requests;
    std::copy_if(arrivals_.begin(), arrivals_.end(), std::back_inserter(requests),
                 [](const std::string& arrival) { return !arrival.empty(); });
    return requests;
}

size_t LoopbackServer::RequestCountLocked() const {
    return static_cast<size_t>(std::count_if(arrivals_.begin(), arrivals_.end(),
                                             [](const std::string& a) { return !a.empty(); }));
}

size_t LoopbackServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return RequestCountLocked();
}

size_t LoopbackServer::FinishedCount() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool LoopbackServer::WaitForConnections(size_t n, std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return arrivals_.size() >= n; });
}

bool LoopbackServer::WaitForRequests(size_t n, std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return RequestCountLocked() >= n; });
}

bool LoopbackServer::WaitForFinished(size_t n, std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [&] { return finished_ >= n; });
}

bool LoopbackServer::PauseUntilStop(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, time, [&] { return stopping_.load(); });
}

void LoopbackServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        const size_t index = arrivals_.size();
        arrivals_.emplace_back();
        connections_.emplace_back([this, fd, index] { Serve(fd, index); });
        changed_.notify_all();
    }
}

std::string LoopbackServer::ReadRequest(int fd) {
    std::string request;
    char buffer[4096];
    size_t wanted = std::string::npos;
    auto deadline = Clock::now() + kRequestWait;
    while (!stopping_ && Clock::now() < deadline && request.size() < kRequestLimit) {
        if (wanted != std::string::npos && request.size() >= wanted) break;
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(kSlice.count())) <= 0) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        deadline = Clock::now() + kRequestWait;
        // A handshake is recorded as it came, and nothing more is waited for.
        if (IsTlsHandshake(request)) break;
        const size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
            wanted = end + 4;
            const std::string content = HeaderValue(request, "Content-Length");
            if (content != "(none)") wanted += std::strtoul(content.c_str(), nullptr, 10);
        }
    }
    return request;
}

void LoopbackServer::Serve(int fd, size_t index) {
    std::string request = ReadRequest(fd);
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        arrivals_[index] = request;
        const auto found = handlers_.find(RequestPath(request));
        handler = found != handlers_.end() ? found->second : others_;
    }
    changed_.notify_all();
    {
        Connection connection(*this, fd, std::move(request));
        if (connection.request().empty() || IsTlsHandshake(connection.request())) {
            // Nothing to answer.
        } else if (handler) {
            handler(connection);
        } else {
            connection.Send(Response("404 Not Found", "", ""));
        }
    }
    {
        std::lock_guard lock(mutex_);
        ++finished_;
    }
    changed_.notify_all();
}

// --- RawServer ----------------------------------------------------------------------------------

RawServer::RawServer(Responder responder) {
    HandleOthers([responder = std::move(responder)](Connection& connection) {
        const RawReply reply = responder(connection.request());
        if (reply.delayMs > 0) connection.Pause(milliseconds(reply.delayMs));
        connection.Send(std::string_view(reply.bytes).substr(0, reply.sendOnly));
    });
}

bool RawServer::WaitForRequests(size_t n, int timeoutMs) const {
    return LoopbackServer::WaitForRequests(n, milliseconds(timeoutMs));
}

// --- Request and response text ------------------------------------------------------------------

std::string Response(std::string_view status, std::string_view headers, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

RawReply Reply(std::string_view status, std::string_view headers, std::string_view body) {
    RawReply reply;
    reply.bytes = Response(status, headers, body);
    return reply;
}

std::vector<std::string> RequestLines(const std::string& request) {
    std::vector<std::string> lines;
    const size_t end = request.find("\r\n\r\n");
    const std::string head = request.substr(0, end == std::string::npos ? request.size() : end);
    size_t from = 0;
    while (from <= head.size()) {
        const size_t crlf = head.find("\r\n", from);
        lines.push_back(
            head.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from));
        if (crlf == std::string::npos) break;
        from = crlf + 2;
    }
    return lines;
}

std::string RequestBody(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

namespace {

// The header lines (after the request line) that carry this name, any case.
std::vector<std::string> HeaderLines(const std::string& request, std::string_view name) {
    std::vector<std::string> found;
    const std::vector<std::string> lines = RequestLines(request);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon != std::string::npos &&
            EqualsIgnoringAsciiCase(std::string_view(lines[i]).substr(0, colon), name)) {
            found.push_back(lines[i].substr(colon + 1));
        }
    }
    return found;
}

}  // namespace

std::string HeaderValue(const std::string& request, std::string_view name) {
    const std::vector<std::string> values = HeaderLines(request, name);
    if (values.empty()) return "(none)";
    const size_t start = values[0].find_first_not_of(' ');
    return start == std::string::npos ? std::string() : values[0].substr(start);
}

int HeaderCount(const std::string& request, std::string_view name) {
    return static_cast<int>(HeaderLines(request, name).size());
}

}  // namespace quorlith::support
