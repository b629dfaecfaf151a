/*
 * Runs a minimal HTTP server on a loopback address for tests: construction binds a free port and
 * starts an accept thread, and each accepted connection gets a thread of its own that reads one
 * request, records it in the slot reserved at accept time and passes a Connection to the handler
 * registered for its path, the fallback handler, or a 404. The recorded requests, finished count,
 * handlers and stop flag are shared under mutex_, and changed_ is notified on every change so
 * tests can wait for counts. Destruction sets the stop flag, wakes the accept poll through a pipe
 * or datagram pair, and joins every thread. RefusingPort holds a bound port that never listens,
 * and RawServer answers every request with a canned reply.
 */
#include "support/LoopbackServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "text/AsciiText.h"

namespace quorlith::support {

namespace {

// --- The sockets, on POSIX and on Winsock -------------------------------------------------------
// Sockets are never inherited by child processes (the death tests start the program again), and
// the calls on an accepted connection never block once poll has said it is ready.

#ifdef _WIN32

// Winsock is started once for the process and left running until it exits.
void StartSockets() {
    // The static is initialised once even with several threads, and its result is kept, so a
    // failed start throws again on every later call.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(0x0202, &data) == 0;
    }();
    if (!started) throw std::runtime_error("loopback server: Winsock did not start");
}

void KeepFromChildren(Socket socket) {
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

Socket OpenSocket(int type) {
    // The socket is created non-inheritable, and KeepFromChildren clears the flag as well.
    const Socket socket = ::WSASocketW(AF_INET, type, 0, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket != kNoSocket) KeepFromChildren(socket);
    return socket;
}

// Winsock has no MSG_DONTWAIT: an accepted socket is made non-blocking instead.
Socket AcceptFrom(Socket listener) {
    // Non-blocking mode makes send and recv fail with WSAEWOULDBLOCK instead of waiting, which
    // OnlyForNow treats as "try again".
    const Socket socket = ::accept(listener, nullptr, nullptr);
    if (socket == kNoSocket) return socket;
    KeepFromChildren(socket);
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking);
    return socket;
}

void CloseSocket(Socket socket) {
    if (socket != kNoSocket) ::closesocket(socket);
}

int Poll(pollfd* fds, unsigned long count, int timeoutMs) {
    return ::WSAPoll(fds, count, timeoutMs);
}

// Whether the last call failed only for now: nothing to read or no room to write yet.
bool OnlyForNow() {
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR;
}

std::ptrdiff_t SendNow(Socket socket, const char* data, size_t size) {
    // Winsock counts lengths in int, so a larger size is clamped and the rest goes out in later
    // passes of Send's loop.
    return ::send(socket, data, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
}

std::ptrdiff_t ReceiveNow(Socket socket, char* buffer, size_t size) {
    return ::recv(socket, buffer, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
}

constexpr int kEndSending = SD_SEND;
// WSAPoll reports a closed peer as readable, with POLLHUP, without being asked.
constexpr short kPeerClosed = 0;

// A datagram from wake[1] to wake[0], both on the loopback address, stands in for the pipe.
bool OpenWake(Socket (&wake)[2]) {
    // wake[0] is bound to loopback port 0, its chosen port read back, and wake[1] connected to it,
    // so a plain send on wake[1] makes wake[0] readable. Any failed step makes the whole result
    // false.
    wake[0] = OpenSocket(SOCK_DGRAM);
    wake[1] = OpenSocket(SOCK_DGRAM);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    return wake[0] != kNoSocket && wake[1] != kNoSocket &&
           ::bind(wake[0], reinterpret_cast<sockaddr*>(&where), length) == 0 &&
           ::getsockname(wake[0], reinterpret_cast<sockaddr*>(&where), &length) == 0 &&
           ::connect(wake[1], reinterpret_cast<sockaddr*>(&where), length) == 0;
}

// Only wake[0] becoming readable matters; the byte's value is never read.
void Wake(Socket wake) {
    const char stop = 's';
    ::send(wake, &stop, 1, 0);
}

#else

void StartSockets() {}

Socket OpenSocket(int type) {
    return ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
}

Socket AcceptFrom(Socket listener) {
    // accept4 closes the socket in children on exec; no non-blocking flag is needed because each
    // call passes MSG_DONTWAIT.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void CloseSocket(Socket socket) {
    if (socket != kNoSocket) ::close(socket);
}

int Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}

bool OnlyForNow() {
    // An interrupted call is counted like a would-block, so the callers simply go round again.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

std::ptrdiff_t SendNow(Socket socket, const char* data, size_t size) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    return ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::ptrdiff_t ReceiveNow(Socket socket, char* buffer, size_t size) {
    return ::recv(socket, buffer, size, MSG_DONTWAIT);
}

constexpr int kEndSending = SHUT_WR;
constexpr short kPeerClosed = POLLRDHUP;

bool OpenWake(Socket (&wake)[2]) {
    // wake[0] is the read end polled by AcceptLoop, wake[1] the write end used by Wake.
    return ::pipe2(wake, O_CLOEXEC) == 0;
}

void Wake(Socket wake) {
    // The negation cast discards the result without tripping warn_unused_result.
    const char stop = 's';
    (void)!::write(wake, &stop, 1);
}

#endif

// The socket address of this IPv4 address with port 0 (any free one); false when the text is no
// such address.
bool AddressOf(const std::string& address, sockaddr_in& where) {
    where = sockaddr_in{};
    where.sin_family = AF_INET;
    // inet_pton returns 1 only for valid dotted IPv4 text; the port stays 0 so bind picks a free
    // one.
    return ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
}

// Binds socket to a free port on address; the port, or 0 when it could not.
int BindToFreePort(Socket socket, const std::string& address) {
    sockaddr_in where{};
    socklen_t length = sizeof where;
    // Port 0 is never the result of a successful bind, so it doubles as the failure value for
    // every step.
    if (socket == kNoSocket || !AddressOf(address, where) ||
        ::bind(socket, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        return 0;
    }
    return ntohs(where.sin_port);
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every poll waits at most this long, so each loop rechecks the stop flag and its deadline at
// least this often.
constexpr milliseconds kSlice{50};
// A request that has not moved on for this long will not be finished.
constexpr milliseconds kRequestWait{5000};
// Far above any request a test sends (the largest carries a body of 3 MiB).
constexpr size_t kRequestLimit = size_t{16} << 20;
// Room for the hundreds of connections the soak tests open in a row.
constexpr int kBacklog = 512;

// The request target of the request line, without its query.
std::string RequestPath(const std::string& request) {
    // "GET /a/b?x=1 HTTP/1.1" gives "/a/b". RequestLines always returns at least one line, so
    // lines[0] exists even for an empty request, and a line without a space gives an empty path.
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

Connection::Connection(LoopbackServer& server, Socket fd, std::string request)
    : server_(server), fd_(fd), request_(std::move(request)) {}

Connection::~Connection() {
    Finish();
}

// Sends in pieces, polling for room one slice at a time so a stopping server or a closed socket
// ends the wait; a timed-out or interrupted poll just retries, and a partial send trims the view.
// False on stop, error or hangup.
bool Connection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ == kNoSocket || server_.Stopping()) return false;
        pollfd out{fd_, POLLOUT, 0};
        const int ready = Poll(&out, 1, static_cast<int>(kSlice.count()));
        if (ready < 0 && !OnlyForNow()) return false;
        if (ready <= 0) continue;
        if ((out.revents & (POLLERR | POLLHUP)) != 0) return false;
        const std::ptrdiff_t sent = SendNow(fd_, bytes.data(), bytes.size());
        if (sent < 0) {
            if (OnlyForNow()) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// True when the whole time passed, false as soon as the server starts stopping.
bool Connection::Pause(std::chrono::milliseconds time) {
    return server_.PauseUntilStop(time);
}

// Sends one byte per gap, so n bytes take about n gaps.
bool Connection::Trickle(std::string_view bytes, std::chrono::milliseconds gap) {
    for (const char byte : bytes) {
        // The gap is spent watching the client, so that a client that gives up ends this at once.
        if (WaitForClientToLeave(gap) || server_.Stopping()) return false;
        if (!Send(std::string_view(&byte, 1))) return false;
    }
    return true;
}

void Connection::Reset() {
    if (fd_ == kNoSocket) return;
    // A zero linger time makes close send a reset and drop whatever is still queued.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    CloseSocket(fd_);
    fd_ = kNoSocket;
}

// True when the client closed (a zero read) or the socket failed; false on the deadline, a
// stopping server or no socket. Anything the client sends meanwhile is read and discarded.
bool Connection::WaitForClientToLeave(std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    char discard[4096];
    while (fd_ != kNoSocket && Clock::now() < deadline && !server_.Stopping()) {
        pollfd in{fd_, POLLIN | kPeerClosed, 0};
        if (Poll(&in, 1, static_cast<int>(kSlice.count())) <= 0) continue;
        const std::ptrdiff_t got = ReceiveNow(fd_, discard, sizeof discard);
        if (got == 0) return true;
        if (got < 0 && !OnlyForNow()) return true;
    }
    return false;
}

// done_ makes Finish run once, so a handler may finish early and the destructor does nothing more.
// Ending the sending side first, then waiting up to 2 s for the client's close, lets it read the
// whole reply.
void Connection::Finish() {
    if (done_) return;
    done_ = true;
    if (fd_ == kNoSocket) return;
    // An orderly end: the client reads everything sent before it sees the close; a reset could
    // cost it the tail.
    ::shutdown(fd_, kEndSending);
    WaitForClientToLeave(milliseconds(2000));
    CloseSocket(fd_);
    fd_ = kNoSocket;
}

// --- LoopbackServer -----------------------------------------------------------------------------

LoopbackServer::LoopbackServer(std::string address) : address_(std::move(address)) {
    // Any failure closes all three handles and throws before the accept thread exists; the thread
    // is started only once everything it polls is open.
    StartSockets();
    listener_ = OpenSocket(SOCK_STREAM);
    port_ = BindToFreePort(listener_, address_);
    if (port_ == 0 || ::listen(listener_, kBacklog) != 0 || !OpenWake(wake_)) {
        CloseSocket(listener_);
        CloseSocket(wake_[0]);
        CloseSocket(wake_[1]);
        throw std::runtime_error("loopback server: cannot listen on " + address_);
    }
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The acceptor is joined before the connection threads, so connections_ can no longer grow while
// it is walked.
LoopbackServer::~LoopbackServer() {
    {
        // Under the lock, so that no handler between its check and its wait misses the wake.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    Wake(wake_[1]);
    acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    CloseSocket(listener_);
    CloseSocket(wake_[0]);
    CloseSocket(wake_[1]);
}

// A later registration for the same path replaces the earlier one; lookups happen in Serve under
// the same lock.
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

// Counts every accepted connection, including those that sent nothing.
size_t LoopbackServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return arrivals_.size();
}

std::vector<std::string> LoopbackServer::Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
}

// A slot stays empty until Serve stores its request, or for good when the client sent nothing.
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

// Each wait returns false if the count is not reached in time.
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

// True when the time elapsed without a stop, false when the stop came first.
bool LoopbackServer::PauseUntilStop(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, time, [&] { return stopping_.load(); });
}

// Polls the listener and the wake socket with no timeout; any event on the wake socket ends the
// loop. The arrivals slot is reserved under the lock before the thread starts, so its index is
// fixed and ConnectionCount sees the connection at once.
void LoopbackServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (Poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const Socket fd = AcceptFrom(listener_);
        if (fd == kNoSocket) continue;
        std::lock_guard lock(mutex_);
        const size_t index = arrivals_.size();
        arrivals_.emplace_back();
        connections_.emplace_back([this, fd, index] { Serve(fd, index); });
        changed_.notify_all();
    }
}

// Stops on a stop request, 5 s without data (the deadline renews after every piece), 16 MiB, a
// close or error, a TLS first byte, or the full head plus body. A head ending at byte 100 with
// "Content-Length: 10" gives wanted 110.
std::string LoopbackServer::ReadRequest(Socket fd) {
    std::string request;
    char buffer[4096];
    size_t wanted = std::string::npos;
    auto deadline = Clock::now() + kRequestWait;
    while (!stopping_ && Clock::now() < deadline && request.size() < kRequestLimit) {
        if (wanted != std::string::npos && request.size() >= wanted) break;
        pollfd in{fd, POLLIN, 0};
        if (Poll(&in, 1, static_cast<int>(kSlice.count())) <= 0) continue;
        const std::ptrdiff_t got = ReceiveNow(fd, buffer, sizeof buffer);
        if (got < 0 && OnlyForNow()) continue;
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        deadline = Clock::now() + kRequestWait;
        // A handshake is recorded as it came, and nothing more is waited for.
        if (IsTlsHandshake(request)) break;
        const size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
            wanted = end + 4;
            const std::string content = HeaderValue(request, "Content-Length");
            // "(none)" is what HeaderValue returns for a missing header; text strtoul cannot read
            // gives 0.
            if (content != "(none)") wanted += std::strtoul(content.c_str(), nullptr, 10);
        }
    }
    return request;
}

// The handler is chosen under the lock but run outside it, so it can call the server's own
// methods. The Connection's scope ends before finished_ is counted, so a finished connection has
// already had its orderly close.
void LoopbackServer::Serve(Socket fd, size_t index) {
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
        // An empty request or a TLS handshake gets no reply; the connection is only closed.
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

// --- RefusingPort ------------------------------------------------------------------------------

RefusingPort::RefusingPort(const std::string& address) {
    StartSockets();
    socket_ = OpenSocket(SOCK_STREAM);
    // The port is bound but never listened on, so connections to it are refused.
    port_ = BindToFreePort(socket_, address);
    if (port_ == 0) {
        CloseSocket(socket_);
        throw std::runtime_error("refusing port: cannot bind on " + address);
    }
}

RefusingPort::~RefusingPort() {
    CloseSocket(socket_);
}

// --- RawServer ----------------------------------------------------------------------------------

RawServer::RawServer(Responder responder) {
    // Every request goes to the fallback handler: the responder builds the reply from the request
    // text, an optional pause follows, then only the first sendOnly bytes go out, the substring
    // clamping to the reply's length.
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
    // Headers are inserted as given, so each must end with CRLF. For example ("200 OK", "", "hi")
    // gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi".
    return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

RawReply Reply(std::string_view status, std::string_view headers, std::string_view body) {
    RawReply reply;
    reply.bytes = Response(status, headers, body);
    return reply;
}

// Splits the head, up to the first blank line or the whole text, on CRLF: an empty request gives
// one empty line and "A\r\nB" gives "A" and "B".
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

// Empty when the head has no blank line ending it.
std::string RequestBody(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

namespace {

// The header lines (after the request line) that carry this name, any case.
std::vector<std::string> HeaderLines(const std::string& request, std::string_view name) {
    // The name is matched case-insensitively against the text before each line's first colon; the
    // value after the colon is kept with its leading spaces.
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

// Only the first match counts, with leading spaces removed; a value of only spaces gives an empty
// string.
std::string HeaderValue(const std::string& request, std::string_view name) {
    const std::vector<std::string> values = HeaderLines(request, name);
    if (values.empty()) return "(none)";
    const size_t start = values[0].find_first_not_of(' ');
    return start == std::string::npos ? std::string() : values[0].substr(start);
}

// Counts every line carrying the name, so a repeated header counts more than once.
int HeaderCount(const std::string& request, std::string_view name) {
    return static_cast<int>(HeaderLines(request, name).size());
}

}  // namespace quorlith::support
