#include "web/CurlTransfer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "text/AsciiText.h"
#include "text/Text.h"
#include "web/CookieJar.h"
#include "web/RequestHeaders.h"
#include "web/SetCookieWalk.h"

namespace quorlith {

namespace {

constexpr int kMaxRedirects = 10;

struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(char* text) const { curl_free(text); }
};
using EasyPtr = std::unique_ptr<CURL, CurlDeleter>;
using MultiPtr = std::unique_ptr<CURLM, CurlDeleter>;
using UrlPtr = std::unique_ptr<CURLU, CurlDeleter>;
using ListPtr = std::unique_ptr<curl_slist, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlDeleter>;

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<TransferState*>(user);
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
    return s.size() >= prefix.size() && EqualsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

// The Location of the header block just ended when it is a redirect as libcurl reads one: a 3xx
// status and a Location line that names something (the first such line counts); empty
// otherwise.
std::string RedirectLocation(const TransferState& t) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 300 || code > 399) return {};
    std::string_view rest = t.headers;
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (!StartsWithIgnoringCase(line, "Location:")) continue;
        const std::string_view location = TrimBlanks(line.substr(9), kSpaceAndTab);
        if (location.empty()) continue;
        return std::string(location);
    }
    return {};
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<TransferState*>(user);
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
    return static_cast<TransferState*>(user)->control->Abandoned() ? 1 : 0;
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

void SetOrigin(Hop& hop) {
    hop.host = AsciiLower(UrlPart(hop.url.get(), CURLUPART_HOST));
    hop.origin = AsciiLower(UrlPart(hop.url.get(), CURLUPART_SCHEME)) + "://" + hop.host + ":" +
                 UrlPart(hop.url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// The first hop, at the request's address; false when libcurl takes no such address.
bool FirstHop(const TransferRequest& request, Hop& hop) {
    hop.url.reset(curl_url());
    hop.secure = request.secure;
    hop.post = request.post;
    if (!hop.url) return false;
    const std::string portText = std::to_string(request.port);
    if (curl_url_set(hop.url.get(), CURLUPART_SCHEME, request.secure ? "https" : "http",
                     /*flags=*/0) != CURLUE_OK ||
        curl_url_set(hop.url.get(), CURLUPART_HOST, request.host.c_str(), /*flags=*/0) !=
            CURLUE_OK ||
        curl_url_set(hop.url.get(), CURLUPART_PORT, portText.c_str(), /*flags=*/0) != CURLUE_OK ||
        curl_url_set(hop.url.get(), CURLUPART_PATH, request.wirePath.c_str(), /*flags=*/0) !=
            CURLUE_OK) {
        return false;
    }
    SetOrigin(hop);
    return true;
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
    const std::string scheme = AsciiLower(UrlPart(next.url.get(), CURLUPART_SCHEME));
    if (scheme != "https" && (scheme != "http" || from.secure)) return false;
    next.secure = scheme == "https";
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    next.post = from.post && code != 301 && code != 302 && code != 303;
    SetOrigin(next);
    return true;
}

// Whether a redirect to `next` stays on the address asked for: the same scheme, host and port,
// or https on the same host after http. The host is compared as written (lower case), so another
// name for the same machine is another host.
bool StaysOnHost(const Hop& asked, const Hop& next) {
    if (next.origin == asked.origin) return true;
    return next.host == asked.host && !asked.secure && next.secure;
}

// The lines as a libcurl list (credential lines left out unless `credentials`); null when there
// are none or the list could not be made.
ListPtr MakeList(const std::vector<std::string>& lines, bool credentials) {
    ListPtr list;
    for (const std::string& line : lines) {
        if (!credentials && IsCredentialLine(line)) continue;
        // The first line starts the list, later ones join it; a failed append leaves it whole.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) return nullptr;
        if (!list) list.reset(grown);
    }
    return list;
}

}  // namespace

void SetExchangeOptions(CURL* easy, const char* agent, bool cookieEngine, curl_slist* resolve,
                        TransferState& state) {
    // Worker threads must not have libcurl raise signals (name resolution time-outs).
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An abandoned exchange still resolving a name must not hold its worker in the clean-up,
    // waiting for the resolver thread: the program may be ending.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // Redirects are followed in RunTransfer, hop by hop, so that each hop carries its own host's
    // cookies and what a response sets is bound to the host that sent it.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // HTTP/1.1 on every connection, TLS included: libcurl would otherwise offer HTTP/2 there.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The path goes out as given: "/./" and "/../" are not squashed.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent);
    // A proxy is an HTTP proxy, and one named without a port listens on 80 (libcurl's default
    // would be 1080).
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, 80L);
    // Transfer codings other than chunked (gzip, deflate, ...) are never undone, as content
    // codings are not (no Accept-Encoding is set): a small answer cannot unpack into a huge one.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // A declared length over the bound fails the transfer before any of the body is read.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state.bodyLimit));
    // Host names answered from this list before any name resolution ("name:port:address").
    if (resolve != nullptr) curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    if (cookieEngine) {
        // An empty file name switches the cookie engine on without reading any file.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    // The progress callback is where an abandoned transfer notices that nobody waits for it;
    // libcurl calls it only with NOPROGRESS off.
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

void SetHopOptions(CURL* easy, CURLU* url, bool secure, const char* proxy, curl_slist* headers,
                   const Bytes* postBody) {
    // The address as parsed pieces: libcurl sends them without parsing a URL text again.
    curl_easy_setopt(easy, CURLOPT_CURLU, url);
    // A secure hop never goes out over plain http.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    // Always set, so that proxy settings from the environment are never picked up.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (postBody != nullptr) {
        // The size first: with it the body may hold zero bytes and is sent without a copy.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(postBody->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody->data());
    } else {
        // Back to GET after a POST on an earlier hop of the same handle.
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
}

CURLcode PerformTransfer(CURLM* multi, CURL* easy, ExchangeControl& control) {
    CURLcode result = CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return result;
    control.AttachTransfer(multi);
    int running = 1;
    while (running > 0 && !control.Abandoned()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
        // Sleeps until the socket is ready, a time-out of libcurl's is due, or Abandon wakes it.
        if (curl_multi_poll(multi, /*extra_fds=*/nullptr, /*extra_nfds=*/0, /*timeout_ms=*/1000,
                            /*numfds=*/nullptr) != CURLM_OK) {
            break;
        }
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

TransferEnd RunTransfer(const TransferRequest& request, ExchangeControl& control,
                        TransferResponse& response) {
    Hop hop;
    if (!FirstHop(request, hop)) return TransferEnd::kRefused;
    // The address asked for: credentials go only there, and redirects may have to stay on it.
    // (Its URL is not needed.)
    Hop asked;
    asked.secure = hop.secure;
    asked.host = hop.host;
    asked.origin = hop.origin;

    // Declared before the handles that point at them, so that they outlive those handles.
    const ListPtr toFirstOrigin = MakeList(request.headerLines, /*credentials=*/true);
    const ListPtr toOtherOrigins = MakeList(request.headerLines, /*credentials=*/false);
    const ListPtr resolve = MakeList(request.resolve, /*credentials=*/true);
    std::vector<UrlPtr> visited;  // the easy handle may still point at a hop's URL
    MultiPtr multi(curl_multi_init());
    EasyPtr easy(curl_easy_init());
    if (!easy || !multi || (!request.headerLines.empty() && !toFirstOrigin)) {
        return TransferEnd::kRefused;
    }

    TransferState t;
    t.control = &control;
    t.easy = easy.get();
    t.followRedirects = request.followRedirects;
    t.bodyLimit = request.bodyLimit;
    CURL* e = easy.get();
    SetExchangeOptions(e, request.agent.c_str(), request.cookieStore, resolve.get(), t);

    // The exchange's own copy of the store: each hop is sent its host's cookies, and what each
    // response sets is bound to the host that sent it. The jar learns of it at the end.
    const std::vector<std::string> loaded =
        request.cookieStore ? CookieJarLines() : std::vector<std::string>();
    CookieSet held(loaded);
    CURLcode result = CURLE_OK;
    for (int redirectsFollowed = 0;; ++redirectsFollowed) {
        const bool proxied = !hop.secure && !request.proxy.empty();
        SetHopOptions(e, hop.url.get(), hop.secure, proxied ? request.proxy.c_str() : "",
                      hop.origin == asked.origin ? toFirstOrigin.get() : toOtherOrigins.get(),
                      hop.post ? request.body : nullptr);
        if (request.cookieStore) {
            // What the engine took from the last hop's response is dropped: only the exchange's
            // own copy, host-bound, decides what goes.
            curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
            for (const std::string& line : held.LinesFor(hop.host))
                curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
        }
        const size_t blocksBefore = t.headerBlocks;
        t.location.clear();
        result = PerformTransfer(multi.get(), e, control);
        if (control.Abandoned()) return TransferEnd::kAbandoned;
        if (request.cookieStore && t.headerBlocks != blocksBefore) {
            std::vector<SetCookieLine> setCookies;
            SetCookieWalk(Text(t.headers), &setCookies);
            for (const SetCookieLine& c : setCookies)
                held.SetCookie(Text(hop.host), c.name, c.data);
        }
        if (t.location.empty() || redirectsFollowed == kMaxRedirects) break;
        Hop next;
        if (!NextHop(e, hop, t.location, next)) break;
        // Checked before anything goes out: the redirect's response is then the answer.
        if (request.redirectsStayOnHost && !StaysOnHost(asked, next)) break;
        visited.push_back(std::move(hop.url));
        hop = std::move(next);
    }

    if (t.overBound || result == CURLE_FILESIZE_EXCEEDED) return TransferEnd::kOverBound;
    if (request.cookieStore) {
        const std::vector<std::string> after = held.Lines();
        control.UnlessAbandoned([&] { CookieJarMerge(loaded, after); });
    }
    response.body = std::move(t.body);
    response.headers = std::move(t.headers);
    return TransferEnd::kCompleted;
}

}  // namespace quorlith
