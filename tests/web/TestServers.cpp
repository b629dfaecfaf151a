/*
 * Loopback servers for the web tests, and helpers that pick recorded requests apart. RawServer
 * accepts on its own thread and gives each connection a thread that reads one request, calls the
 * responder outside the lock, records the request under mutex_, wakes WaitForRequests and sends
 * the reply; one byte written to a wake pipe at destruction ends every poll. HttpServer and
 * SelfSignedTlsServer run cpp-httplib's listen loop on a thread and block until it runs, so the
 * stop in their destructors reaches it.
 */
#include "TestServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace quorlith::testing_web {

namespace {

// The unsigned char cast keeps tolower defined for bytes above 127.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns the first Content-Length value of a head; strtoul skips the blank after the colon, and a
// missing or unreadable value gives 0, so no body is awaited.
size_t ContentLength(const std::string& head) {
    for (const std::string& line : RequestLines(head)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos &&
            EqualsIgnoringCase(std::string_view(line).substr(0, colon), "Content-Length")) {
            return std::strtoul(line.c_str() + colon + 1, nullptr, 10);
        }
    }
    return 0;
}

// send may take only part of the buffer, so it loops; MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that ends the test process, and an error just stops sending.
void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

}  // namespace

// Port 0 lets the kernel choose; getsockname reads the chosen port back, and the acceptor starts
// only once port_ is set.
RawServer::RawServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// Setting stopping_ under the lock and notifying cuts any reply delay short; the pipe byte is
// never read, so it stays readable and ends the acceptor's poll and every Serve poll. The acceptor
// is joined first so connections_ stops growing before its threads are joined.
RawServer::~RawServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const char stop = 's';
    (void)!::write(wakePipe_[1], &stop, 1);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    ::close(listener_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string RawServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t RawServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// With a predicate, wait_for returns the predicate's last value, so true means n were reached and
// spurious wakes are absorbed.
bool RawServer::WaitForRequests(size_t n, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return requests_.size() >= n; });
}

// A failed poll is retried; a readable pipe means shutdown. Connection threads are kept until the
// destructor joins them, so the list grows for the server's life.
void RawServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

// Reads until the head plus Content-Length bytes have come, or until 5 s of silence, a closed peer
// or shutdown: a head ending at index 40 with Content-Length: 7 gives wanted 40 + 4 + 7 = 51. A
// connection that sent nothing is closed unanswered, a partial one is still answered, and
// recording after the responder means WaitForRequests sees a request only once its reply is
// chosen.
void RawServer::Serve(int fd) {
    std::string request;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request.size() < wanted) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, 5000) <= 0 || fds[1].revents != 0) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        if (headEnd == std::string::npos) {
            headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                wanted = headEnd + 4 + ContentLength(request.substr(0, headEnd + 2));
            }
        }
    }
    if (request.empty()) {
        ::close(fd);
        return;
    }
    RawReply reply = responder_(request);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    changed_.notify_all();
    if (reply.delayMs > 0) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(reply.delayMs),
                          [&] { return stopping_; });
    }
    SendAll(fd, std::string_view(reply.bytes).substr(0, reply.sendOnly));
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes; a reset could cost it the tail.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
}

// Extra header lines go straight before Content-Length, so each must end in CR LF; Connection:
// close fits one request per connection. Reply("200 OK", "", "hi") ends in Content-Length: 2,
// Connection: close, a blank line and "hi".
RawReply Reply(std::string_view status, std::string_view headers, std::string_view body) {
    RawReply reply;
    reply.bytes = "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(headers) +
                  "Content-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + std::string(body);
    return reply;
}

// Stops at the blank line, or takes all the text when there is none; a head ending in CR LF yields
// a last empty line, and an empty request gives one empty line.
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

// Skips the request line; only spaces after the colon are trimmed, and an empty value gives ""
// while a missing header gives "(none)".
std::string HeaderValue(const std::string& request, std::string_view name) {
    const std::vector<std::string> lines = RequestLines(request);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon != std::string::npos &&
            EqualsIgnoringCase(std::string_view(lines[i]).substr(0, colon), name)) {
            const size_t value = lines[i].find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : lines[i].substr(value);
        }
    }
    return "(none)";
}

int HeaderCount(const std::string& request, std::string_view name) {
    int count = 0;
    const std::vector<std::string> lines = RequestLines(request);
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon != std::string::npos &&
            EqualsIgnoringCase(std::string_view(lines[i]).substr(0, colon), name)) {
            ++count;
        }
    }
    return count;
}

namespace {

// stop() is lost on a server whose loop has not started yet, and its thread would never end.
void WaitUntilRunning(const httplib::Server& server) {
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// The joinable check covers a server whose Start never ran.
HttpServer::~HttpServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

// Binding first makes port_ known before the listen loop starts on its thread.
void HttpServer::Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("http server: cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    WaitUntilRunning(server_);
}

std::string HttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

namespace {

// Shared by every SelfSignedTlsServer and reset by each constructor, so with two alive Hits counts
// both; atomic because handlers run on server threads.
std::atomic<int> tlsHits{0};

// A certificate for 127.0.0.1 that nobody has signed but itself: the name matches, the trust
// does not.
std::pair<X509*, EVP_PKEY*> MakeSelfSigned() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute back for an hour, so small clock differences do not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // An IP address is checked against the subjectAltName IP entry, so this entry makes the name
    // match 127.0.0.1.
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());
    return {cert, key};
}

}  // namespace

SelfSignedTlsServer::SelfSignedTlsServer(std::string body) {
    auto [cert, key] = MakeSelfSigned();
    server_ = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    tlsHits = 0;
    // The ".*" pattern sends every GET path to the same body.
    server_->Get(".*", [body](const httplib::Request&, httplib::Response& res) {
        ++tlsHits;
        res.set_content(body, "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("tls server: cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    WaitUntilRunning(*server_);
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
    server_->stop();
    thread_.join();
}

int SelfSignedTlsServer::Hits() const {
    return tlsHits.load();
}

}  // namespace quorlith::testing_web
