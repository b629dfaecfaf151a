#include "web/ExchangeWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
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
#include "web/WebAccess.h"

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

struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(char* text) const { curl_free(text); }
};
using EasyPtr = std::unique_ptr<CURL, CurlDeleter>;
using UrlPtr = std::unique_ptr<CURLU, CurlDeleter>;
using ListPtr = std::unique_ptr<curl_slist, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlDeleter>;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;

struct ResolveOverrides {
    std::mutex mutex;
    std::vector<std::string> entries;
};

// Never destroyed: an abandoned worker may still read it while the process exits.
ResolveOverrides& TheResolveOverrides() {
    static ResolveOverrides* overrides = new ResolveOverrides;
    return *overrides;
}

struct Transfer {
    ExchangeControl* control = nullptr;
    CURL* easy = nullptr;
    size_t bodyLimit = 0;
    bool followRedirects = false;
    std::string body;
    std::string headers;  // the header block of the latest response
    size_t headerBlocks = 0;
    bool inHeaderBlock = false;
    bool overBound = false;  // the body would have grown past bodyLimit
    std::string location;    // of the latest response, a redirect to follow; its body is unread
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.control->Abandoned()) return 0;
    if (n > t.bodyLimit - t.body.size()) {
        t.overBound = true;
        return 0;
    }
    try {
        if (t.body.empty()) {
            // A declared length is within the bound (libcurl refuses a longer one), though only
            // a claim: reserving it spares the copies of a growing string.
            curl_off_t length = -1;
            if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length > 0) {
                t.body.reserve(
                    static_cast<size_t>(std::min(length, static_cast<curl_off_t>(t.bodyLimit))));
            }
        }
        if (t.body.size() + n > t.body.capacity()) {
            // Doubling, but never past the bound: a string that grew past it would hold up to
            // twice the bound while it copies itself.
            size_t grown = std::max<size_t>(t.body.capacity(), 1u << 12);
            while (grown < t.body.size() + n) grown *= 2;
            t.body.reserve(std::min(grown, t.bodyLimit));
        }
        t.body.append(data, n);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return n;
}

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               const auto fold = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
               };
               return fold(a) == fold(b);
           });
}

// The Location of the header block just ended when it is a redirect as libcurl reads one: a 3xx
// status and a Location line that names something (the first such line counts); empty
// otherwise.
std::string RedirectLocation(const Transfer& t) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 300 || code > 399) return {};
    std::string_view rest = t.headers;
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (!StartsWithIgnoringCase(line, "Location:")) continue;
        const size_t first = line.find_first_not_of(" \t", 9);
        if (first == std::string_view::npos) continue;
        return std::string(line.substr(first, line.find_last_not_of(" \t") + 1 - first));
    }
    return {};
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
        ++t.headerBlocks;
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
    if (line.empty()) {
        t.inHeaderBlock = false;
        // The hop ends with its header block: what a redirect's body holds is never wanted.
        if (t.followRedirects) {
            t.location = RedirectLocation(t);
            if (!t.location.empty()) return 0;
        }
    }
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

// CR and LF would end a header line early (a URL goes into the Referer line, the cookie text
// into the Cookie line) and a zero byte would cut it: either lets a caller's text add lines.
bool HoldsLineBreak(const Bytes& slot) {
    return slot.view().find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The port travels as a 16-bit number; 0 stands for the scheme's default.
long ConnectionPort(int32_t port, bool secure) {
    const long wire = static_cast<long>(static_cast<uint32_t>(port) & 0xFFFFu);
    return wire != 0 ? wire : (secure ? 443 : 80);
}

// The failure path: nothing fetched, and no slot handed back as what it is not.
void FailExchange(RequestRecord& record) {
    record[kSlotUrl] = Bytes();
    record[kSlotMethod] = Bytes();
    record[kSlotCookies] = Bytes();
}

// One request of the exchange: the first, or one a redirect leads to.
struct Hop {
    UrlPtr url;
    bool secure = false;
    bool post = false;
    std::string host;    // lower case, the host its cookies are bound to
    std::string origin;  // scheme, host and port
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
    const CurlText owned(text);
    return std::string(text);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

void SetOrigin(Hop& hop) {
    hop.host = Lower(UrlPart(hop.url.get(), CURLUPART_HOST));
    hop.origin = Lower(UrlPart(hop.url.get(), CURLUPART_SCHEME)) + "://" + hop.host + ":" +
                 UrlPart(hop.url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// The hop that a redirect to `location` leads to from `from`, the location read against the
// address of `from` as libcurl reads it when it follows, and with the method changes libcurl
// makes (a POST answered with 301, 302 or 303 goes on as a GET); false when it is not to be
// followed: no usable address, a scheme other than http and https, or http after https.
bool NextHop(CURL* easy, const Hop& from, const std::string& location, Hop& next) {
    next.url.reset(curl_url_dup(from.url.get()));
    if (!next.url ||
        curl_url_set(next.url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return false;
    }
    const std::string scheme = Lower(UrlPart(next.url.get(), CURLUPART_SCHEME));
    if (scheme != "https" && (scheme != "http" || from.secure)) return false;
    next.secure = scheme == "https";
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    next.post = from.post && code != 301 && code != 302 && code != 303;
    SetOrigin(next);
    return true;
}

ListPtr MakeList(const std::vector<std::string>& lines, bool credentials) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        if (!credentials && IsCredentialLine(line)) continue;
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = grown;
    }
    return ListPtr(list);
}

// Runs one transfer to its end (or until the exchange is abandoned); libcurl's result.
CURLcode Perform(CURLM* multi, CURL* easy, ExchangeControl& control) {
    CURLcode result = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return result;
    control.AttachTransfer(multi);
    int running = 1;
    while (running > 0 && !control.Abandoned()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
        // Sleeps until the socket is ready, a time-out of libcurl's is due, or Abandon wakes it.
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
    }
    control.DetachTransfer();
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

void RunExchange(RequestRecord& record, ExchangeControl& control, int64_t bodyLimit) {
    // Nothing is sent for a URL or cookie text that could add header lines of its own.
    if (HoldsLineBreak(record[kSlotUrl]) || HoldsLineBreak(record[kSlotCookies])) {
        return FailExchange(record);
    }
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
    const long port = ConnectionPort(secure ? 443 : UrlPort(url), secure);
    const uint32_t flags = RequestFlagWord(cookies, redirects, secure);
    const bool useStore = (flags & INTERNET_FLAG_NO_COOKIES) == 0;

    Hop hop;
    hop.url.reset(curl_url());
    hop.secure = secure;
    if (!hop.url || !IsUsableHost(host)) return FailExchange(record);
    const std::string wirePath = WirePath(path);
    const std::string portText = std::to_string(port);
    if (curl_url_set(hop.url.get(), CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
        curl_url_set(hop.url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(hop.url.get(), CURLUPART_PORT, portText.c_str(), 0) != CURLUE_OK ||
        curl_url_set(hop.url.get(), CURLUPART_PATH, wirePath.c_str(), 0) != CURLUE_OK) {
        return FailExchange(record);
    }
    SetOrigin(hop);
    const std::string firstOrigin = hop.origin;

    const bool isGet = method == Text("GET");
    hop.post = method == Text("POST");
    if (!isGet && !hop.post) return FailExchange(record);  // nothing is sent for another method

    // Declared before the handles that point at them, so that they outlive those handles.
    const Text headerText = RequestHeaderText(headers, url, method, body, cookies);
    const std::vector<std::string> lines = CurlHeaderLines(headerText, !proxy.empty());
    const ListPtr toFirstOrigin = MakeList(lines, true);
    const ListPtr toOtherOrigins = MakeList(lines, false);
    ListPtr resolve;
    {
        ResolveOverrides& overrides = TheResolveOverrides();
        std::lock_guard lock(overrides.mutex);
        resolve = MakeList(overrides.entries, true);
    }
    std::vector<UrlPtr> visited;  // the easy handle may still point at a hop's URL
    MultiPtr multi(curl_multi_init());
    EasyPtr easy(curl_easy_init());
    if (!easy || !multi || (!lines.empty() && !toFirstOrigin)) return FailExchange(record);

    size_t others = 4 * kRecordSlots;
    for (size_t slot = kSlotMethod; slot < kRecordSlots; ++slot)
        others += record[slot].view().size();
    Transfer t;
    t.control = &control;
    t.easy = easy.get();
    t.followRedirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    t.bodyLimit = std::min(static_cast<size_t>(std::max<int64_t>(bodyLimit, 0)),
                           kRecordLimit - std::min(kRecordLimit, others + kHeaderLimit));

    CURL* e = easy.get();
    // Worker threads must not have libcurl raise signals (name resolution time-outs).
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(e, CURLOPT_PROXYPORT, 80L);
    // Transfer codings other than chunked (gzip, deflate, ...) are never undone, as content
    // codings are not (no Accept-Encoding is set): a small answer cannot unpack into a huge one.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // A declared length over the bound fails the transfer before any of the body is read.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.bodyLimit));
    if (resolve) curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
    if (useStore) {
        // An empty file name switches the cookie engine on without reading any file.
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // The progress callback is where an abandoned transfer notices that nobody waits for it.
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    // The exchange's own copy of the store: each hop is sent its host's cookies, and what each
    // response sets is bound to the host that sent it. The jar learns of it at the end.
    const std::vector<std::string> loaded =
        useStore ? CookieJarLines() : std::vector<std::string>();
    CookieSet held(loaded);
    CURLcode result = CURLE_OK;
    for (int redirectsFollowed = 0;; ++redirectsFollowed) {
        curl_easy_setopt(e, CURLOPT_CURLU, hop.url.get());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, hop.secure ? "https" : "http,https");
        // Always set, so that proxy settings from the environment are never picked up.
        const bool proxied = !hop.secure && !proxy.empty();
        curl_easy_setopt(e, CURLOPT_PROXY, proxied ? proxy.c_str() : "");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER,
                         hop.origin == firstOrigin ? toFirstOrigin.get() : toOtherOrigins.get());
        if (hop.post) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        if (useStore) {
            // What the engine took from the last hop's response is dropped: only the exchange's
            // own copy, host-bound, decides what goes.
            curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
            for (const std::string& line : held.LinesFor(hop.host))
                curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
        }
        const size_t blocksBefore = t.headerBlocks;
        t.location.clear();
        result = Perform(multi.get(), e, control);
        if (control.Abandoned()) return;
        if (useStore && t.headerBlocks != blocksBefore) {
            std::vector<SetCookieLine> setCookies;
            SetCookieWalk(Text(t.headers), &setCookies);
            for (const SetCookieLine& c : setCookies)
                held.SetCookie(Text(hop.host), c.name, c.data);
        }
        if (t.location.empty() || redirectsFollowed == kMaxRedirects) break;
        Hop next;
        if (!NextHop(e, hop, t.location, next)) break;
        visited.push_back(std::move(hop.url));
        hop = std::move(next);
    }

    if (t.overBound || result == CURLE_FILESIZE_EXCEEDED) return FailExchange(record);
    const Text rawHeaders(std::move(t.headers));
    const Text cookieText = SetCookieWalk(rawHeaders);
    if (useStore) {
        const std::vector<std::string> after = held.Lines();
        control.UnlessAbandoned([&] { CookieJarMerge(loaded, after); });
    }
    record[kSlotUrl] = Bytes(std::move(t.body));
    record[kSlotMethod] = TextToBytes(cookieText);
    record[kSlotCookies] = TextToBytes(rawHeaders);
}

}  // namespace

void SetResolveOverrides(std::vector<std::string> entries) {
    ResolveOverrides& overrides = TheResolveOverrides();
    std::lock_guard lock(overrides.mutex);
    overrides.entries = std::move(entries);
}

void ExchangeWorker(StreamHandle stream) {
    ExchangeControl control;
    ExchangeWorker(stream, control);
}

void ExchangeWorker(StreamHandle stream, ExchangeControl& control) {
    ExchangeWorker(stream, control, kBodyLimit);
}

void ExchangeWorker(StreamHandle stream, ExchangeControl& control, int64_t bodyLimit) {
    RequestRecord record;
    if (!ReadRequestRecord(stream, record)) return;
    RunExchange(record, control, bodyLimit);
    if (control.Abandoned()) return;  // nobody reads the stream any more
    if (!WriteRequestRecord(stream, record)) {
        record[kSlotUrl] = Bytes();
        WriteRequestRecord(stream, record);
    }
}

}  // namespace quorlith
