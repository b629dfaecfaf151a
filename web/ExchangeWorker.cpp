#include "web/ExchangeWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "text/Bytes.h"
#include "text/Text.h"
#include "web/CookieJar.h"
#include "web/RequestHeaders.h"
#include "web/RequestRecord.h"
#include "web/SetCookieWalk.h"
#include "web/UrlParts.h"

namespace quorlith {

void ExchangeControl::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_.store(true, std::memory_order_release);
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void ExchangeControl::AttachTransfer(void* multi) {
    std::lock_guard lock(mutex_);
    multi_ = multi;
}

void ExchangeControl::DetachTransfer() {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
}

namespace {

// "真", the one redirect switch that allows automatic redirects.
const Text kTrueText("\xD5\xE6");

constexpr int kMaxRedirects = 10;
// A header block this long is hostile; the transfer stops there.
constexpr size_t kHeaderLimit = 8u << 20;
// The record travels in a stream of at most 2^31 - 1 bytes; the body leaves room for the rest.
constexpr size_t kRecordLimit = std::numeric_limits<int32_t>::max();
// A Content-Length is only a claim: the body is reserved up to this much in advance.
constexpr curl_off_t kReserveLimit = 256 << 20;

struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, CurlDeleter>;
using UrlPtr = std::unique_ptr<CURLU, CurlDeleter>;
using ListPtr = std::unique_ptr<curl_slist, CurlDeleter>;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

struct Transfer {
    ExchangeControl* control = nullptr;
    CURL* easy = nullptr;
    size_t bodyLimit = 0;
    std::string body;
    std::string headers;  // the header block of the latest response
    bool inHeaderBlock = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.control->Abandoned() || n > t.bodyLimit - t.body.size()) return 0;
    try {
        if (t.body.empty()) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0) {
                const curl_off_t limit = static_cast<curl_off_t>(t.bodyLimit);
                t.body.reserve(static_cast<size_t>(std::min({length, limit, kReserveLimit})));
            }
        }
        t.body.append(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.control->Abandoned()) return 0;
    std::string_view line(data, n);
    // Each response of a redirect chain (and each interim 1xx) starts afresh: only the final
    // response's headers are kept. Lines after a block has ended are trailers.
    if (line.starts_with("HTTP/")) {
        t.headers.clear();
        t.inHeaderBlock = true;
    }
    if (!t.inHeaderBlock) return n;
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (t.headers.size() + line.size() + 2 > kHeaderLimit) return 0;
    try {
        t.headers.append(line).append("\r\n");
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (line.empty()) t.inHeaderBlock = false;
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->control->Abandoned() ? 1 : 0;
}

// Control bytes and blanks would break the request line; every other byte goes as it is.
std::string WirePath(const Text& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string wire;
    wire.reserve(path.view().size());
    for (const char c : path.view()) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) {
            wire.push_back('%');
            wire.push_back(kHex[b >> 4]);
            wire.push_back(kHex[b & 0xF]);
        } else {
            wire.push_back(c);
        }
    }
    return wire;
}

bool IsUsableHost(const Text& host) {
    const std::string_view h = host.view();
    return !h.empty() && std::all_of(h.begin(), h.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    });
}

// The port travels as a 16-bit number; 0 stands for the scheme's default.
long ConnectionPort(int32_t port, bool secure) {
    const long wire = static_cast<long>(static_cast<uint32_t>(port) & 0xFFFFu);
    return wire != 0 ? wire : (secure ? 443 : 80);
}

std::vector<std::string> CookieList(CURL* easy) {
    std::vector<std::string> lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
    const ListPtr owned(list);
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        lines.emplace_back(item->data);
    }
    return lines;
}

// The failure path: nothing fetched, and no slot handed back as what it is not.
void FailExchange(RequestRecord& record) {
    record[kSlotUrl] = Bytes();
    record[kSlotMethod] = Bytes();
    record[kSlotCookies] = Bytes();
}

void RunExchange(RequestRecord& record, ExchangeControl& control) {
    const Text url = BytesToText(record[kSlotUrl]);
    const Text method = BytesToText(record[kSlotMethod]);
    const Text headers = BytesToText(record[kSlotHeaders]);
    const Bytes& body = record[kSlotBody];
    const Text cookies = BytesToText(record[kSlotCookies]);
    const bool redirects = BytesToText(record[kSlotRedirects]) == kTrueText;

    const bool secure = IsSecureUrl(url);
    const Text host = UrlHost(url);
    const Text path = UrlPath(url, host);
    const Text agent = AgentText(headers);
    // The proxy is given for http only ("http=" + address): secure requests go direct.
    const Text proxy =
        record[kSlotProxy].empty() ? Text() : TextTrim(BytesToText(record[kSlotProxy]));
    const bool proxied = !secure && !proxy.empty();
    const long port = ConnectionPort(secure ? 443 : UrlPort(url), secure);
    const uint32_t flags = RequestFlagWord(cookies, redirects, secure);
    const bool useStore = (flags & INTERNET_FLAG_NO_COOKIES) == 0;

    // Declared before the handles that point at them, so that they outlive those handles.
    UrlPtr target(curl_url());
    ListPtr headerLines;
    MultiPtr multi(curl_multi_init());
    EasyPtr easy(curl_easy_init());
    if (!easy || !target || !multi || !IsUsableHost(host)) return FailExchange(record);
    const std::string wirePath = WirePath(path);
    const std::string portText = std::to_string(port);
    if (curl_url_set(target.get(), CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
        curl_url_set(target.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(target.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(target.get(), CURLUPART_PATH, wirePath.c_str(), 0) != CURLUE_OK) {
        return FailExchange(record);
    }

    const bool isGet = method == Text("GET");
    const bool isPost = method == Text("POST");
    if (!isGet && !isPost) {
        // Nothing is sent for any other method.
        record[kSlotUrl] = Bytes();
        record[kSlotMethod] = Bytes();
        record[kSlotCookies] = Bytes();
        return;
    }

    const Text headerText = RequestHeaderText(headers, url, method, body, cookies);
    curl_slist* headerList = nullptr;
    for (const std::string& line : CurlHeaderLines(headerText, proxied)) {
        curl_slist* grown = curl_slist_append(headerList, line.c_str());
        if (grown == nullptr) {
            curl_slist_free_all(headerList);
            return FailExchange(record);
        }
        headerList = grown;
    }
    headerLines.reset(headerList);

    size_t others = 4 * kRecordSlots;
    for (size_t slot = kSlotMethod; slot < kRecordSlots; ++slot)
        others += record[slot].view().size();
    Transfer t;
    t.control = &control;
    t.easy = easy.get();
    t.bodyLimit = kRecordLimit - std::min(kRecordLimit, others + kHeaderLimit);

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_CURLU, target.get());
    // Worker threads must not have libcurl raise signals (name resolution time-outs).
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects from http to https are followed; from https never down to http.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    // Always set, so that proxy settings from the environment are never picked up.
    curl_easy_setopt(e, CURLOPT_PROXY, proxied ? proxy.c_str() : "");
    curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(e, CURLOPT_PROXYPORT, 80L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerLines.get());
    if (isPost) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    std::vector<std::string> loaded;
    if (useStore) {
        // An empty file name switches the cookie engine on without reading any file.
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        loaded = CookieJarLines();
        for (const std::string& line : loaded)
            curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // The progress callback is where an abandoned transfer notices that nobody waits for it.
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    if (curl_multi_add_handle(multi.get(), e) == CURLM_OK) {
        control.AttachTransfer(multi.get());
        int running = 1;
        while (running > 0 && !control.Abandoned()) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK || running == 0) break;
            // Sleeps until the socket is ready, a time-out of libcurl's is due, or Abandon
            // wakes it.
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
        }
        control.DetachTransfer();
        curl_multi_remove_handle(multi.get(), e);
    }
    if (control.Abandoned()) return;

    const Text rawHeaders(std::move(t.headers));
    std::vector<SetCookieLine> setCookies;
    const Text cookieText = SetCookieWalk(rawHeaders, useStore ? &setCookies : nullptr);
    if (useStore) {
        const std::vector<std::string> held = CookieList(e);
        control.UnlessAbandoned([&] {
            CookieJarMerge(loaded, held);
            for (const SetCookieLine& c : setCookies) CookieJarSetCookie(host, c.name, c.data);
        });
    }
    record[kSlotUrl] = Bytes(std::move(t.body));
    record[kSlotMethod] = TextToBytes(cookieText);
    record[kSlotCookies] = TextToBytes(rawHeaders);
}

}  // namespace

void ExchangeWorker(StreamHandle stream) {
    ExchangeControl control;
    ExchangeWorker(stream, control);
}

void ExchangeWorker(StreamHandle stream, ExchangeControl& control) {
    RequestRecord record;
    if (!ReadRequestRecord(stream, record)) return;
    RunExchange(record, control);
    if (control.Abandoned()) return;  // nobody reads the stream any more
    if (!WriteRequestRecord(stream, record)) {
        record[kSlotUrl] = Bytes();
        WriteRequestRecord(stream, record);
    }
}

}  // namespace quorlith
