// cpp-httplib servers on 127.0.0.1 at a free port, for tests that need a site that follows the
// protocol rather than one that shapes every byte (LoopbackServer.h).
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "text/Text.h"

namespace quorlith::support {

// Answers on its own threads; add the routes to http() before start().
class HttpServer {
public:
    HttpServer() = default;
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    httplib::Server& http() { return server_; }
    // False when no port could be bound. Returns once the server is running, so that a stop
    // right after it is never lost.
    bool start();
    int port() const { return port_; }
    // "127.0.0.1:PORT", and "http://127.0.0.1:PORT" followed by path.
    Text host() const;
    std::string url(std::string_view path) const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
};

// The TLS server is built on OpenSSL, which the Windows build has not (its libcurl verifies
// through Windows itself): Linux only.
#ifndef _WIN32
// A TLS server with a self-signed certificate for 127.0.0.1 made at start-up, answering every GET
// with body, or serving the routes that routes adds. Its certificate is trusted nowhere unless a
// test trusts it (CertificatePem).
class SelfSignedTlsServer {
public:
    explicit SelfSignedTlsServer(std::string body);
    explicit SelfSignedTlsServer(const std::function<void(httplib::Server&)>& routes);
    ~SelfSignedTlsServer();
    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    int Port() const { return port_; }
    int Hits() const;
    // The certificate, in PEM: a test that trusts it reaches the server with its name and
    // signature verified.
    const std::string& CertificatePem() const { return pem_; }

private:
    void Start(const std::function<void(httplib::Server&)>& routes);

    std::string pem_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};
#endif

}  // namespace quorlith::support
