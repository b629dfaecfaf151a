#include "support/HttpServer.h"

#ifndef _WIN32
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#endif

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace quorlith::support {

namespace {

// Serves on a thread of its own once the server is bound. A stop() that came before the loop
// had started would be lost and the thread would never end, so this waits until it runs.
std::thread ServeAfterBind(httplib::Server& server) {
    // The server is captured by reference, so it must outlive the thread; both destructors stop
    // and join before their server goes.
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return serving;
}

}  // namespace

HttpServer::~HttpServer() {
    // Stop comes before join because listen_after_bind returns only after stop, so the join would
    // otherwise block.
    server_.stop();
    // Not joinable when start failed or was never called.
    if (thread_.joinable()) thread_.join();
}

bool HttpServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    // A port of 0 or below means the bind failed, and no thread is started.
    if (port_ <= 0) return false;
    thread_ = ServeAfterBind(server_);
    return true;
}

Text HttpServer::host() const {
    return Text("127.0.0.1:" + std::to_string(port_));
}

std::string HttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

#ifndef _WIN32
namespace {

// One counter for every TLS server: two live servers add into it, and a new one resets it. Only
// the body constructor's handler increments it.
std::atomic<int> tlsHits{0};

// A certificate for 127.0.0.1 that nobody has signed but itself: the name matches, the trust
// does not.
std::pair<X509*, EVP_PKEY*> MakeSelfSigned() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Version value 2 means X.509 v3, which the subject alternative name extension requires.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour ahead, so a small clock skew does not make it not yet
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject and the key signs its own certificate, which is what makes it
    // self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());
    return {cert, key};
}

}  // namespace

SelfSignedTlsServer::SelfSignedTlsServer(std::string body) {
    tlsHits = 0;
    Start([body](httplib::Server& server) {
        server.Get(".*", [body](const httplib::Request&, httplib::Response& res) {
            ++tlsHits;
            res.set_content(body, "text/plain");
        });
    });
}

SelfSignedTlsServer::SelfSignedTlsServer(const std::function<void(httplib::Server&)>& routes) {
    tlsHits = 0;
    Start(routes);
}

void SelfSignedTlsServer::Start(const std::function<void(httplib::Server&)>& routes) {
    auto [cert, key] = MakeSelfSigned();
    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, cert);
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO, so the PEM text is copied before BIO_free.
    const long size = BIO_get_mem_data(pem, &data);
    pem_.assign(data, static_cast<size_t>(size));
    BIO_free(pem);
    server_ = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    // Routes are added before binding, as with HttpServer.
    routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Unlike HttpServer::start, a failed bind here throws from the constructor.
    if (port_ <= 0) throw std::runtime_error("tls server: cannot listen on 127.0.0.1");
    thread_ = ServeAfterBind(*server_);
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
    // server_ is set whenever construction completed, since Start either finishes or throws.
    server_->stop();
    thread_.join();
}

int SelfSignedTlsServer::Hits() const {
    return tlsHits.load();
}
#endif

}  // namespace quorlith::support
