// quorlith_demo_site: a stand-in for the results web site, for trying the client and for its
// end-to-end tests. Listens on 127.0.0.1 only.
//
//   quorlith_demo_site [--port N] [--fixed-captcha DIGITS] [--captcha-format png|jpeg]
//                      [--query-answer gbk|utf-8|503|none] [--query-delay SECONDS]
//                      [--query-held]
//
// --port 0 takes any free port. The first line on standard output is
// "listening on 127.0.0.1:PORT"; then one line "query N: BODY" for each query received, written
// before it is answered. --fixed-captcha makes every captcha the given digits, so that a test
// can answer it.
//
// The query can misbehave the way a results site does on the day results come out:
// --query-answer utf-8 serves the pages in UTF-8 (declared in the header and in the page), 503
// answers every query with a "503 Service Unavailable" page, none closes the connection without
// an answer; --query-delay waits that many seconds before answering. --query-held, for tests,
// holds each answer until a line arrives on standard input (or the input ends): a test can then
// act while the query waits, however long the machine takes, without racing a delay.
#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "CaptchaImage.h"
#include "ResultPages.h"
#include "text/AsciiText.h"

namespace demosite {
namespace {

constexpr const char* kSessionCookie = "DEMOSESSIONID";

enum class QueryAnswer { kGbk, kUtf8, kBusy, kNone };

struct Options {
    int port = 8936;
    std::string fixedCaptcha;
    PictureFormat format = PictureFormat::kPng;
    QueryAnswer queryAnswer = QueryAnswer::kGbk;
    int queryDelaySeconds = 0;
    bool queryHeld = false;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
            options.port = static_cast<int>(port);
        } else if (arg == "--fixed-captcha" && hasValue) {
            options.fixedCaptcha = argv[++i];
            if (options.fixedCaptcha.empty() ||
                options.fixedCaptcha.find_first_not_of("0123456789") != std::string::npos) {
                return std::nullopt;
            }
        } else if (arg == "--query-answer" && hasValue) {
            const std::string answer = argv[++i];
            if (answer == "gbk") {
                options.queryAnswer = QueryAnswer::kGbk;
            } else if (answer == "utf-8") {
                options.queryAnswer = QueryAnswer::kUtf8;
            } else if (answer == "503") {
                options.queryAnswer = QueryAnswer::kBusy;
            } else if (answer == "none") {
                options.queryAnswer = QueryAnswer::kNone;
            } else {
                return std::nullopt;
            }
        } else if (arg == "--query-delay" && hasValue) {
            char* end = nullptr;
            const long seconds = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || seconds < 0 || seconds > 600) return std::nullopt;
            options.queryDelaySeconds = static_cast<int>(seconds);
        } else if (arg == "--query-held") {
            options.queryHeld = true;
        } else if (arg == "--captcha-format" && hasValue) {
            const std::string format = argv[++i];
            if (format == "png") {
                options.format = PictureFormat::kPng;
            } else if (format == "jpeg") {
                options.format = PictureFormat::kJpeg;
            } else {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Session id to the captcha last shown to that session.
class Sessions {
public:
    std::string newId() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string id;
        for (int i = 0; i < 24; ++i) id += quorlith::kUpperHexDigits[random_() % 16];
        return id;
    }
    std::string newDigits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::to_string(1000 + random_() % 9000);
    }
    void setCaptcha(const std::string& id, const std::string& digits) {
        std::lock_guard<std::mutex> lock(mutex_);
        captchas_[id] = digits;
    }
    std::optional<std::string> captcha(const std::string& id) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = captchas_.find(id);
        if (found == captchas_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::mutex mutex_;
    std::mt19937 random_{std::random_device{}()};
    std::map<std::string, std::string> captchas_;
};

std::string SessionIdOf(const httplib::Request& request) {
    const std::string cookies = request.get_header_value("Cookie");
    const std::string key = std::string(kSessionCookie) + "=";
    size_t at = 0;
    while ((at = cookies.find(key, at)) != std::string::npos) {
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            const size_t begin = at + key.size();
            return cookies.substr(begin, cookies.find(';', begin) - begin);
        }
        at += key.size();
    }
    return {};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A form value as the site's server reads it: "+" is a space, "%XX" a byte.
std::string FormDecode(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out += ' ';
        } else if (value[i] == '%' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 &&
                   HexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The first value of each field of an x-www-form-urlencoded body.
std::map<std::string, std::string> ParseForm(const std::string& body) {
    std::map<std::string, std::string> fields;
    size_t begin = 0;
    while (begin <= body.size()) {
        size_t end = body.find('&', begin);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(begin, end - begin);
        const size_t equals = pair.find('=');
        const std::string name = FormDecode(pair.substr(0, equals));
        const std::string value =
            equals == std::string::npos ? std::string() : FormDecode(pair.substr(equals + 1));
        fields.emplace(name, value);
        begin = end + 1;
    }
    return fields;
}

// A page written in code page 936, sent as it is or in UTF-8.
void SendPage(httplib::Response& response, const std::string& gbkPage, QueryAnswer answer) {
    response.set_header("Cache-Control", "no-cache");
    if (answer == QueryAnswer::kUtf8) {
        response.set_content(ToUtf8Page(gbkPage), "text/html; charset=utf-8");
    } else {
        response.set_content(gbkPage, "text/html; charset=gb2312");
    }
}

// Ends the request's connection without an answer: the socket whose ends match the request's
// addresses is shut down, so the client sees the connection close before any byte of a
// response. (The server library has no call for this; what it writes afterwards goes nowhere.)
void DropConnection(const httplib::Request& request) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return;
    while (const dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in peer{};
        sockaddr_in local{};
        socklen_t peerLength = sizeof peer;
        socklen_t localLength = sizeof local;
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            peer.sin_family != AF_INET) {
            continue;
        }
        if (ntohs(peer.sin_port) == request.remote_port &&
            ntohs(local.sin_port) == request.local_port) {
            shutdown(fd, SHUT_RDWR);
        }
    }
    closedir(fds);
}

}  // namespace
}  // namespace demosite

int main(int argc, char** argv) {
    using namespace demosite;
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--port N] [--fixed-captcha DIGITS] [--captcha-format png|jpeg]\n"
                     "          [--query-answer gbk|utf-8|503|none] [--query-delay SECONDS]\n"
                     "          [--query-held]\n",
                     argv[0]);
        return 2;
    }
    if (!InitCaptchaImages(argv[0])) {
        std::fprintf(stderr, "%s: no font for the captcha digits (install fonts-wqy-microhei)\n",
                     argv[0]);
        return 1;
    }
    if (RejectionPage().empty() || ResultPage(DemoCandidates().front()).empty() ||
        BusyPage().empty()) {
        std::fprintf(stderr, "%s: the pages cannot be converted to code page 936\n", argv[0]);
        return 1;
    }

    Sessions sessions;
    httplib::Server server;

    server.Get("/yzm.asp", [&](const httplib::Request& request, httplib::Response& response) {
        std::string id = SessionIdOf(request);
        if (id.empty() || !sessions.captcha(id)) {
            id = sessions.newId();
            response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + id + "; path=/");
        }
        const std::string digits =
            options->fixedCaptcha.empty() ? sessions.newDigits() : options->fixedCaptcha;
        sessions.setCaptcha(id, digits);
        const std::optional<std::string> picture = DrawCaptcha(digits, options->format);
        if (!picture) {
            response.status = 500;
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_content(*picture,
                             options->format == PictureFormat::kPng ? "image/png" : "image/jpeg");
    });

    std::atomic<int> queries{0};
    std::mutex heldInput;  // one line of standard input lets one held answer go
    server.Post(
        "/xkcfresult.asp", [&](const httplib::Request& request, httplib::Response& response) {
            std::printf("query %d: %s\n", ++queries, request.body.c_str());
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(options->queryDelaySeconds));
            if (options->queryHeld) {
                const std::lock_guard<std::mutex> lock(heldInput);
                std::array<char, 64> line{};
                while (std::fgets(line.data(), static_cast<int>(line.size()), stdin) != nullptr &&
                       std::strchr(line.data(), '\n') == nullptr) {
                }
            }
            if (options->queryAnswer == QueryAnswer::kNone) {
                DropConnection(request);
                return;
            }
            if (options->queryAnswer == QueryAnswer::kBusy) {
                response.status = 503;
                SendPage(response, BusyPage(), QueryAnswer::kGbk);
                return;
            }
            const auto form = ParseForm(request.body);
            auto field = [&form](const char* name) {
                auto found = form.find(name);
                return found == form.end() ? std::string() : found->second;
            };
            const std::optional<std::string> expected = sessions.captcha(SessionIdOf(request));
            if (!expected || field("yz") != *expected) {
                SendPage(response, RejectionPage(), options->queryAnswer);
                return;
            }
            const Candidate* candidate = FindCandidate(field("hkzh"), field("sfzh"));
            SendPage(response, candidate ? ResultPage(*candidate) : RejectionPage(),
                     options->queryAnswer);
        });

    const int port = options->port == 0
                         ? server.bind_to_any_port("127.0.0.1")
                         : (server.bind_to_port("127.0.0.1", options->port) ? options->port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%d\n", argv[0], options->port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
