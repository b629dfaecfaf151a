#include "web/ExchangeWorker.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/AsciiText.h"
#include "text/Bytes.h"
#include "text/Text.h"
#include "web/CurlTransfer.h"
#include "web/ExchangeBounds.h"
#include "web/RequestHeaders.h"
#include "web/RequestRecord.h"
#include "web/SetCookieWalk.h"
#include "web/UrlParts.h"

namespace quorlith {

namespace {

// The record travels in a stream of at most 2^31 - 1 bytes; the body leaves room for the rest.
constexpr size_t kRecordLimit = std::numeric_limits<int32_t>::max();

// What tests set in place of name resolution and of the system's certificates.
struct TestOverrides {
    std::mutex mutex;
    std::vector<std::string> entries;
    std::string authorities;  // PEM
};

// Never destroyed: an abandoned worker may still read it while the process exits.
TestOverrides& TheTestOverrides() {
    static TestOverrides* overrides = new TestOverrides;
    return *overrides;
}

// Control bytes and blanks would break the request line; every other byte goes as it is.
std::string WirePath(const Text& path) {
    std::string wire;
    wire.reserve(path.view().size());
    for (const char c : path.view()) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) {
            AppendPercentByte(wire, c);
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
    record[kResponseBody] = Bytes();
    record[kResponseCookies] = Bytes();
    record[kResponseHeaders] = Bytes();
}

// The record's request as the transfer takes it; false when nothing is to be sent.
bool ReadRequest(const RequestRecord& record, const ExchangeBounds& bounds,
                 TransferRequest& request) {
    // Nothing is sent for a URL or cookie text that could add header lines of its own.
    if (HoldsLineBreak(record[kRequestUrl]) || HoldsLineBreak(record[kRequestCookies])) {
        return false;
    }
    const Text url = BytesToText(record[kRequestUrl]);
    const Text method = BytesToText(record[kRequestMethod]);
    const Text headers = BytesToText(record[kRequestHeaders]);
    const Bytes& body = record[kRequestBody];
    const Text cookies = BytesToText(record[kRequestCookies]);
    // "真" (BooleanToText(true)) is the one switch that allows automatic redirects.
    const bool redirects = BytesToText(record[kRequestRedirects]) == BooleanToText(true);

    const bool secure = IsSecureUrl(url);
    Text host = UrlHost(url);
    int32_t port = secure ? 443 : UrlPort(url);
    // UrlHost and UrlPort take the first ':' for the port's and read no port after "https://":
    // libcurl's URL parser reads the host and port of a bracketed IPv6 host and of an https URL.
    bool bracketed = false;
    const bool https = TextLeft(url, 8) == Text("https://");
    if (https || TextFind(url, "[") != -1) {
        if (const std::optional<Authority> authority = UrlAuthority(url)) {
            bracketed = IsBracketedIpv6(authority->host);
            // Where the two read another name (user information, say), UrlHost's stands.
            if (bracketed || (https && Text(authority->host) == host)) {
                host = Text(authority->host);
                port = authority->port;
            }
        }
    }
    // The proxy is given for http only ("http=" + address): secure requests go direct.
    const Text proxy =
        record[kRequestProxy].empty() ? Text() : TextTrim(BytesToText(record[kRequestProxy]));
    const uint32_t flags = RequestFlagWord(cookies, redirects, secure);
    if (!bracketed && !IsUsableHost(host)) return false;
    request.post = method == Text("POST");
    if (method != Text("GET") && !request.post) return false;  // nothing is sent for another method

    request.secure = secure;
    request.host = host.str();
    request.port = ConnectionPort(port, secure);
    request.wirePath = WirePath(UrlPath(url, host));
    request.body = &body;
    request.agent = AgentText(headers).str();
    request.proxy = proxy.str();
    request.headerLines =
        CurlHeaderLines(RequestHeaderText(headers, url, method, body, cookies), !proxy.empty());
    {
        TestOverrides& overrides = TheTestOverrides();
        std::lock_guard lock(overrides.mutex);
        request.resolve = overrides.entries;
        request.authorities = overrides.authorities;
    }
    request.cookieStore = (flags & INTERNET_FLAG_NO_COOKIES) == 0;
    request.followRedirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
    request.redirectsStayOnHost = bounds.redirectsStayOnHost;
    // The record goes back with the body in it: the other slots and the header block are
    // counted off the stream's limit.
    size_t others = 4 * kRecordSlots;
    for (size_t slot = kRequestMethod; slot < kRecordSlots; ++slot)
        others += record[slot].view().size();
    request.bodyLimit = std::min(static_cast<size_t>(std::max<int64_t>(bounds.bodyLimit, 0)),
                                 kRecordLimit - std::min(kRecordLimit, others + kHeaderLimit));
    return true;
}

void RunExchange(RequestRecord& record, ExchangeControl& control, const ExchangeBounds& bounds,
                 bool* overBound, ExchangeFailure* failure) {
    TransferRequest request;
    if (!ReadRequest(record, bounds, request)) return FailExchange(record);
    TransferResponse response;
    const TransferEnd end = RunTransfer(request, control, response);
    if (failure != nullptr) *failure = std::move(response.failure);
    switch (end) {
        case TransferEnd::kAbandoned:
            return;
        case TransferEnd::kOverBound:
            if (overBound != nullptr) *overBound = true;
            return FailExchange(record);
        case TransferEnd::kRefused:
            return FailExchange(record);
        case TransferEnd::kCompleted:
            break;
    }
    const Text rawHeaders(std::move(response.headers));
    record[kResponseBody] = Bytes(std::move(response.body));
    record[kResponseCookies] = TextToBytes(SetCookieWalk(rawHeaders));
    record[kResponseHeaders] = TextToBytes(rawHeaders);
}

}  // namespace

void SetResolveOverrides(std::vector<std::string> entries) {
    TestOverrides& overrides = TheTestOverrides();
    std::lock_guard lock(overrides.mutex);
    overrides.entries = std::move(entries);
}

void SetTrustedAuthoritiesForTests(std::string pem) {
    TestOverrides& overrides = TheTestOverrides();
    std::lock_guard lock(overrides.mutex);
    overrides.authorities = std::move(pem);
}

void ExchangeWorker(StreamHandle stream) {
    ExchangeControl control;
    ExchangeWorker(stream, control);
}

void ExchangeWorker(StreamHandle stream, ExchangeControl& control) {
    ExchangeWorker(stream, control, kBodyLimit);
}

void ExchangeWorker(StreamHandle stream, ExchangeControl& control, int64_t bodyLimit) {
    ExchangeWorker(stream, control, ExchangeBounds{.bodyLimit = bodyLimit});
}

void ExchangeWorker(StreamHandle stream, ExchangeControl& control, const ExchangeBounds& bounds,
                    bool* overBound, ExchangeFailure* failure) {
    if (overBound != nullptr) *overBound = false;
    if (failure != nullptr) *failure = ExchangeFailure();
    RequestRecord record;
    if (!ReadRequestRecord(stream, record)) return;
    RunExchange(record, control, bounds, overBound, failure);
    if (control.Abandoned()) return;  // nobody reads the stream any more
    if (!WriteRequestRecord(stream, record)) {
        record[kResponseBody] = Bytes();
        WriteRequestRecord(stream, record);
    }
}

}  // namespace quorlith
