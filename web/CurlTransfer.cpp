#include "web/CurlTransfer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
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

// The step named for the transfer's own result.
constexpr const char* kTransferStep = "transfer";

// curl_global_init's result once StartLibcurl has run it; -1 before.
std::atomic<int> globalInit{-1};

ExchangeFailure EasyFailure(std::string step, CURLcode code) {
    return {std::move(step), static_cast<int>(code), curl_easy_strerror(code)};
}

ExchangeFailure MultiFailure(std::string step, CURLMcode code) {
    return {std::move(step), static_cast<int>(code), curl_multi_strerror(code)};
}

ExchangeFailure UrlFailure(std::string step, CURLUcode code) {
    return {std::move(step), static_cast<int>(code), curl_url_strerror(code)};
}

// "CURLOPT_" and libcurl's own name of the option.
std::string OptionName(CURLoption option) {
    const curl_easyoption* known = curl_easy_option_by_id(option);
    return known != nullptr ? std::string("CURLOPT_") + known->name
                            : "option " + std::to_string(static_cast<int>(option));
}

// Sets options on one easy handle and keeps the first that libcurl refuses; once one has been
// refused, later ones are not set.
class Options {
public:
    explicit Options(CURL* easy) : easy_(easy) {}

    template <class Value>
    void Set(CURLoption option, Value value) {
        if (failure_.Failed()) return;
        const CURLcode code = OptionFailsForTests(static_cast<int>(option))
                                  ? CURLE_UNKNOWN_OPTION
                                  : curl_easy_setopt(easy_, option, value);
        if (code != CURLE_OK) failure_ = EasyFailure(OptionName(option), code);
    }

    ExchangeFailure TakeFailure() { return std::move(failure_); }

private:
    CURL* easy_;
    ExchangeFailure failure_;
};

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
            // a claim: reserving it spares the copies of a growing string. Without it (no length
            // declared, or the query failed) the string grows as the body arrives.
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

// The status of the response whose header block libcurl has read; false, with the failure kept,
// when libcurl cannot tell it.
bool ResponseCode(CURL* easy, long& code, ExchangeFailure& failure) {
    const CURLcode result = curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (result == CURLE_OK) return true;
    failure = EasyFailure("CURLINFO_RESPONSE_CODE", result);
    return false;
}

// The Location of the header block just ended when it is a redirect as libcurl reads one: a 3xx
// status and a Location line that names something (the first such line counts); empty
// otherwise, and when the status cannot be read (t.failure then says why).
std::string RedirectLocation(TransferState& t) {
    long code = 0;
    if (!ResponseCode(t.easy, code, t.failure)) return {};
    if (code < 300 || code > 399) return {};
    std::string_view rest = t.headers;
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (!StartsWithIgnoringAsciiCase(line, "Location:")) continue;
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
            if (!t.location.empty() || t.failure.Failed()) return 0;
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
    std::string host;    // lower case, the host its cookies are bound to (an IPv6 address bare)
    std::string origin;  // scheme, host and port
};

// One part of the address; false, with the failure kept, when libcurl cannot give it.
bool UrlPart(CURLU* url, CURLUPart part, unsigned int flags, std::string& value,
             ExchangeFailure& failure) {
    char* text = nullptr;
    const CURLUcode result = curl_url_get(url, part, &text, flags);
    const CurlText owned(text);
    if (result != CURLUE_OK) {
        failure = UrlFailure("curl_url_get", result);
        return false;
    }
    value = text;
    return true;
}

bool SetOrigin(Hop& hop, ExchangeFailure& failure) {
    std::string scheme;
    std::string port;
    if (!UrlPart(hop.url.get(), CURLUPART_HOST, /*flags=*/0, hop.host, failure) ||
        !UrlPart(hop.url.get(), CURLUPART_SCHEME, /*flags=*/0, scheme, failure) ||
        !UrlPart(hop.url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, port, failure)) {
        return false;
    }
    hop.host = AsciiLower(hop.host);
    hop.origin = AsciiLower(scheme) + "://" + hop.host + ":" + port;
    // An IPv6 host's cookies are bound to the bare address, the name libcurl's cookie engine
    // matches them against.
    if (hop.host.size() > 2 && hop.host.front() == '[' && hop.host.back() == ']') {
        hop.host = hop.host.substr(1, hop.host.size() - 2);
    }
    return true;
}

// The first hop, at the request's address; false, with the failure kept, when libcurl takes no
// such address.
bool FirstHop(const TransferRequest& request, Hop& hop, ExchangeFailure& failure) {
    hop.url.reset(curl_url());
    hop.secure = request.secure;
    hop.post = request.post;
    if (!hop.url) {
        failure = UrlFailure("curl_url", CURLUE_OUT_OF_MEMORY);
        return false;
    }
    const std::string portText = std::to_string(request.port);
    const std::pair<CURLUPart, const char*> parts[] = {
        {CURLUPART_SCHEME, request.secure ? "https" : "http"},
        {CURLUPART_HOST, request.host.c_str()},
        {CURLUPART_PORT, portText.c_str()},
        {CURLUPART_PATH, request.wirePath.c_str()},
    };
    for (const auto& [part, value] : parts) {
        const CURLUcode result = curl_url_set(hop.url.get(), part, value, /*flags=*/0);
        if (result != CURLUE_OK) {
            failure = UrlFailure("curl_url_set", result);
            return false;
        }
    }
    return SetOrigin(hop, failure);
}

// The hop that a redirect to `location` leads to from `from`, the location read against the
// address of `from` as libcurl reads it when it follows, and with the method changes libcurl
// makes (a POST answered with 301, 302 or 303 goes on as a GET). False when it is not to be
// followed: no usable address, a scheme other than http and https, or http after https; false
// with the failure kept when a libcurl call failed.
bool NextHop(CURL* easy, const Hop& from, const std::string& location, Hop& next,
             ExchangeFailure& failure) {
    next.url.reset(curl_url_dup(from.url.get()));
    if (!next.url) {
        failure = UrlFailure("curl_url_dup", CURLUE_OUT_OF_MEMORY);
        return false;
    }
    // A location libcurl cannot read is not followed: the redirect is then the answer.
    if (curl_url_set(next.url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return false;
    }
    std::string scheme;
    if (!UrlPart(next.url.get(), CURLUPART_SCHEME, /*flags=*/0, scheme, failure)) return false;
    scheme = AsciiLower(scheme);
    if (scheme != "https" && (scheme != "http" || from.secure)) return false;
    next.secure = scheme == "https";
    long code = 0;
    if (!ResponseCode(easy, code, failure)) return false;
    next.post = from.post && code != 301 && code != 302 && code != 303;
    return SetOrigin(next, failure);
}

// Whether a redirect to `next` stays on the address asked for: the same scheme, host and port,
// or https on the same host after http. The host is compared as written (lower case), so another
// name for the same machine is another host.
bool StaysOnHost(const Hop& asked, const Hop& next) {
    if (next.origin == asked.origin) return true;
    return next.host == asked.host && !asked.secure && next.secure;
}

// The lines as a libcurl list (credential lines left out unless `credentials`), null when there
// are none; false, with the failure kept, when the list could not be made.
bool MakeList(const std::vector<std::string>& lines, bool credentials, ListPtr& list,
              ExchangeFailure& failure) {
    for (const std::string& line : lines) {
        if (!credentials && IsCredentialLine(line)) continue;
        // The first line starts the list, later ones join it; a failed append leaves it whole.
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) {
            // It fails only when it cannot allocate.
            failure = EasyFailure("curl_slist_append", CURLE_OUT_OF_MEMORY);
            return false;
        }
        if (!list) list.reset(grown);
    }
    return true;
}

}  // namespace

ExchangeFailure SetExchangeOptions(CURL* easy, const char* agent, bool cookieEngine,
                                   curl_slist* resolve, TransferState& state) {
    Options options(easy);
    // Worker threads must not have libcurl raise signals (name resolution time-outs).
    options.Set(CURLOPT_NOSIGNAL, 1L);
    // An abandoned exchange still resolving a name must not hold its worker in the clean-up,
    // waiting for the resolver thread: the program may be ending.
    options.Set(CURLOPT_QUICK_EXIT, 1L);
    // Redirects are followed in RunTransfer, hop by hop, so that each hop carries its own host's
    // cookies and what a response sets is bound to the host that sent it.
    options.Set(CURLOPT_FOLLOWLOCATION, 0L);
    // A TLS peer must show a certificate that the system trusts, for the host asked for.
    // libcurl's defaults, set here so that an exchange never goes out without them.
    options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    // HTTP/1.1 on every connection, TLS included: libcurl would otherwise offer HTTP/2 there.
    options.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The path goes out as given: "/./" and "/../" are not squashed.
    options.Set(CURLOPT_PATH_AS_IS, 1L);
    options.Set(CURLOPT_USERAGENT, agent);
    // A proxy is an HTTP proxy, and one named without a port listens on 80 (libcurl's default
    // would be 1080).
    options.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    options.Set(CURLOPT_PROXYPORT, 80L);
    // Transfer codings other than chunked (gzip, deflate, ...) are never undone, as content
    // codings are not (no Accept-Encoding is set): a small answer cannot unpack into a huge one.
    options.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // A declared length over the bound fails the transfer before any of the body is read.
    options.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state.bodyLimit));
    // Host names answered from this list before any name resolution ("name:port:address").
    if (resolve != nullptr) options.Set(CURLOPT_RESOLVE, resolve);
    if (cookieEngine) {
        // An empty file name switches the cookie engine on without reading any file.
        options.Set(CURLOPT_COOKIEFILE, "");
    }
    options.Set(CURLOPT_WRITEFUNCTION, OnBody);
    options.Set(CURLOPT_WRITEDATA, &state);
    options.Set(CURLOPT_HEADERFUNCTION, OnHeader);
    options.Set(CURLOPT_HEADERDATA, &state);
    // The progress callback is where an abandoned transfer notices that nobody waits for it;
    // libcurl calls it only with NOPROGRESS off.
    options.Set(CURLOPT_XFERINFOFUNCTION, OnProgress);
    options.Set(CURLOPT_XFERINFODATA, &state);
    options.Set(CURLOPT_NOPROGRESS, 0L);
    return options.TakeFailure();
}

ExchangeFailure SetHopOptions(CURL* easy, CURLU* url, bool secure, const char* proxy,
                              curl_slist* headers, const Bytes* postBody) {
    Options options(easy);
    // The address as parsed pieces: libcurl sends them without parsing a URL text again.
    options.Set(CURLOPT_CURLU, url);
    // A secure hop never goes out over plain http.
    options.Set(CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    // Always set, so that proxy settings from the environment are never picked up.
    options.Set(CURLOPT_PROXY, proxy);
    options.Set(CURLOPT_HTTPHEADER, headers);
    if (postBody != nullptr) {
        // The size first: with it the body may hold zero bytes and is sent without a copy.
        options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        options.Set(CURLOPT_POSTFIELDS, postBody->data());
    } else {
        // Back to GET after a POST on an earlier hop of the same handle.
        options.Set(CURLOPT_HTTPGET, 1L);
    }
    return options.TakeFailure();
}

ExchangeFailure PerformTransfer(CURLM* multi, CURL* easy, ExchangeControl& control) {
    const CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) return MultiFailure("curl_multi_add_handle", added);
    ExchangeFailure failure;
    control.AttachTransfer(multi);
    int running = 1;
    while (running > 0 && !control.Abandoned()) {
        const CURLMcode performed = curl_multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            failure = MultiFailure("curl_multi_perform", performed);
            break;
        }
        if (running == 0) break;
        // Sleeps until the socket is ready, a time-out of libcurl's is due, or Abandon wakes it.
        const CURLMcode polled = curl_multi_poll(multi, /*extra_fds=*/nullptr, /*extra_nfds=*/0,
                                                 /*timeout_ms=*/1000, /*numfds=*/nullptr);
        if (polled != CURLM_OK) {
            failure = MultiFailure("curl_multi_poll", polled);
            break;
        }
    }
    control.DetachTransfer();
    bool done = false;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            done = true;
            if (!failure.Failed() && message->data.result != CURLE_OK)
                failure = EasyFailure(kTransferStep, message->data.result);
        }
    }
    // Abandoned before libcurl ended the transfer: it was stopped here, as the progress
    // callback would have stopped it.
    if (!done && !failure.Failed()) failure = EasyFailure(kTransferStep, CURLE_ABORTED_BY_CALLBACK);
    const CURLMcode removed = curl_multi_remove_handle(multi, easy);
    if (removed != CURLM_OK && !failure.Failed())
        failure = MultiFailure("curl_multi_remove_handle", removed);
    return failure;
}

namespace {

// The exchange's transfer as RunTransfer runs it, the failure kept in response.failure.
TransferEnd Transfer(const TransferRequest& request, ExchangeControl& control,
                     TransferResponse& response) {
    ExchangeFailure& failure = response.failure;
    const int started = globalInit.load();
    if (started > 0) {
        failure = EasyFailure("curl_global_init", static_cast<CURLcode>(started));
        return TransferEnd::kRefused;
    }
    Hop hop;
    if (!FirstHop(request, hop, failure)) return TransferEnd::kRefused;
    // The address asked for: credentials go only there, and redirects may have to stay on it.
    // (Its URL is not needed.)
    Hop asked;
    asked.secure = hop.secure;
    asked.host = hop.host;
    asked.origin = hop.origin;

    // Declared before the handles that point at them, so that they outlive those handles.
    ListPtr toFirstOrigin;
    ListPtr toOtherOrigins;
    ListPtr resolve;
    if (!MakeList(request.headerLines, /*credentials=*/true, toFirstOrigin, failure) ||
        !MakeList(request.headerLines, /*credentials=*/false, toOtherOrigins, failure) ||
        !MakeList(request.resolve, /*credentials=*/true, resolve, failure)) {
        return TransferEnd::kRefused;
    }
    std::vector<UrlPtr> visited;  // the easy handle may still point at a hop's URL
    const MultiPtr multi(curl_multi_init());
    if (!multi) {
        // It fails only when it cannot allocate.
        failure = EasyFailure("curl_multi_init", CURLE_OUT_OF_MEMORY);
        return TransferEnd::kRefused;
    }
    const EasyPtr easy(curl_easy_init());
    if (!easy) {
        failure = EasyFailure("curl_easy_init", CURLE_FAILED_INIT);
        return TransferEnd::kRefused;
    }

    TransferState t;
    t.control = &control;
    t.easy = easy.get();
    t.followRedirects = request.followRedirects;
    t.bodyLimit = request.bodyLimit;
    CURL* e = easy.get();
    failure = SetExchangeOptions(e, request.agent.c_str(), request.cookieStore, resolve.get(), t);
    if (failure.Failed()) return TransferEnd::kRefused;
    if (!request.authorities.empty()) {
        // Peers are still verified, against these certificates alone.
        curl_blob authorities{const_cast<char*>(request.authorities.data()),
                              request.authorities.size(), CURL_BLOB_COPY};
        Options options(e);
        options.Set(CURLOPT_CAINFO_BLOB, &authorities);
        failure = options.TakeFailure();
        if (failure.Failed()) return TransferEnd::kRefused;
    }

    // The exchange's own copy of the store: each hop is sent its host's cookies, and what each
    // response sets is bound to the host that sent it. The jar learns of it at the end.
    const std::vector<std::string> loaded =
        request.cookieStore ? CookieJarLines() : std::vector<std::string>();
    CookieSet held(loaded);
    for (int redirectsFollowed = 0;; ++redirectsFollowed) {
        const bool proxied = !hop.secure && !request.proxy.empty();
        failure =
            SetHopOptions(e, hop.url.get(), hop.secure, proxied ? request.proxy.c_str() : "",
                          hop.origin == asked.origin ? toFirstOrigin.get() : toOtherOrigins.get(),
                          hop.post ? request.body : nullptr);
        if (failure.Failed()) return TransferEnd::kRefused;
        if (request.cookieStore) {
            // What the engine took from the last hop's response is dropped: only the exchange's
            // own copy, host-bound, decides what goes.
            Options options(e);
            options.Set(CURLOPT_COOKIELIST, "ALL");
            for (const std::string& line : held.LinesFor(hop.host))
                options.Set(CURLOPT_COOKIELIST, line.c_str());
            failure = options.TakeFailure();
            if (failure.Failed()) return TransferEnd::kRefused;
        }
        const size_t blocksBefore = t.headerBlocks;
        t.location.clear();
        failure = PerformTransfer(multi.get(), e, control);
        if (control.Abandoned()) return TransferEnd::kAbandoned;
        if (t.failure.Failed()) {
            // A libcurl call in a callback failed, and the callback stopped the transfer.
            failure = std::move(t.failure);
            return TransferEnd::kRefused;
        }
        // The header callback stops a redirect's transfer once its header block has ended.
        if (!t.location.empty() && failure.step == kTransferStep &&
            failure.code == CURLE_WRITE_ERROR) {
            failure = ExchangeFailure();
        }
        if (request.cookieStore && t.headerBlocks != blocksBefore) {
            std::vector<SetCookieLine> setCookies;
            SetCookieWalk(Text(t.headers), &setCookies);
            for (const SetCookieLine& c : setCookies)
                held.SetCookie(Text(hop.host), c.name, c.data);
        }
        if (failure.Failed() || t.location.empty() || redirectsFollowed == kMaxRedirects) break;
        Hop next;
        if (!NextHop(e, hop, t.location, next, failure)) {
            if (failure.Failed()) return TransferEnd::kRefused;
            break;
        }
        // Checked before anything goes out: the redirect's response is then the answer.
        if (request.redirectsStayOnHost && !StaysOnHost(asked, next)) break;
        visited.push_back(std::move(hop.url));
        hop = std::move(next);
    }

    if (t.overBound || (failure.step == kTransferStep && failure.code == CURLE_FILESIZE_EXCEEDED))
        return TransferEnd::kOverBound;
    if (request.cookieStore) {
        const std::vector<std::string> after = held.Lines();
        control.UnlessAbandoned([&] { CookieJarMerge(loaded, after); });
    }
    response.body = std::move(t.body);
    response.headers = std::move(t.headers);
    return TransferEnd::kCompleted;
}

}  // namespace

void StartLibcurl() {
    static std::once_flag once;
    std::call_once(
        once, [] { globalInit.store(static_cast<int>(curl_global_init(CURL_GLOBAL_DEFAULT))); });
}

TransferEnd RunTransfer(const TransferRequest& request, ExchangeControl& control,
                        TransferResponse& response) {
    response.failure = ExchangeFailure();
    const TransferEnd end = Transfer(request, control, response);
    if (response.failure.Failed()) SayExchangeFailed(response.failure);
    return end;
}

}  // namespace quorlith
