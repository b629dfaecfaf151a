#include "web/WebAccess.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "codepage/CodePage.h"
#include "text/MemoryStream.h"
#include "text/Uptime.h"
#include "web/CookieJar.h"
#include "web/CurlTransfer.h"
#include "web/ExchangeWorker.h"
#include "web/RequestRecord.h"
#include "worker/WorkerThread.h"
#include "worker/WorkerWait.h"

namespace quorlith {

// "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"
// (timed out: the site cannot be reached or the network has a problem; set the time-out longer)
const Text kTimeoutText(
    "\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xAC\xD6\xB8\xB6\xA8\xCD\xF8\xD5\xBE\xB2\xBB\xC4\xDC"
    "\xB7\xC3\xCE\xCA\xA3\xAC\xBB\xF2\xD5\xDF\xC4\xE3\xB5\xC4\xCD\xF8\xC2\xE7\xB3\xF6\xCF\xD6"
    "\xCE\xCA\xCC\xE2\xA3\xAC\xC4\xE3\xBF\xC9\xD2\xD4\xB0\xD1\xB2\xCE\xCA\xFD\xD6\xD0\xB5\xC4"
    "\xA3\xA2\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xA2\xB5\xC4\xD6\xB5\xC9\xE8\xD6\xC3\xB3\xA4"
    "\xD2\xBB\xD0\xA9\xA1\xA3");

namespace {

constexpr int64_t kDefaultLimitMs = 60000;
// How long the process waits at exit for abandoned workers to wind down.
constexpr std::chrono::seconds kExitGrace{5};

// What one call shares with its worker. Freed by whichever side lets go of it last.
struct HandOff {
    StreamHandle stream = 0;
    ExchangeBounds bounds;
    ExchangeControl control;
    WorkerEnd end;
    bool overBound = false;  // the answer was refused for its size; set before the end

    ~HandOff() { StreamClose(stream); }
};

void RunWorker(const std::shared_ptr<HandOff>& handOff) {
    ExchangeWorker(handOff->stream, handOff->control, handOff->bounds, &handOff->overBound);
    handOff->end.Finish();
}

int64_t LimitMs(std::optional<int32_t> seconds) {
    if (!seconds.has_value()) return kDefaultLimitMs;
    return std::clamp<int64_t>(static_cast<int64_t>(*seconds) * 1000,
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

void LetWorkersFinish() {
    WaitForWorkerThreads(kExitGrace);
}

}  // namespace

void InitWebAccess() {
    static std::once_flag once;
    std::call_once(once, [] {
        StartLibcurl();
        // The shared tables are created before the exit handler is registered, so that they
        // are torn down only after it has let the abandoned workers finish.
        StreamClose(StreamOpen());
        CookieJarLines();
        RunningWorkerThreads();
        std::atexit(LetWorkersFinish);
    });
}

Bytes WebAccess(Text& url, std::optional<int32_t> method, const Text& proxy, const Text& headers,
                const Bytes& body, const Text& cookies, std::optional<int32_t> timeLimitSeconds,
                Text* returnedHeaders, std::optional<int32_t> conversion, Text* returnedCookies,
                std::optional<bool> redirects) {
    return WebAccessWithin(kBodyLimit, url, method, proxy, headers, body, cookies, timeLimitSeconds,
                           returnedHeaders, conversion, returnedCookies, redirects);
}

Bytes WebAccessWithin(int64_t bodyLimit, Text& url, std::optional<int32_t> method,
                      const Text& proxy, const Text& headers, const Bytes& body,
                      const Text& cookies, std::optional<int32_t> timeLimitSeconds,
                      Text* returnedHeaders, std::optional<int32_t> conversion,
                      Text* returnedCookies, std::optional<bool> redirects) {
    return WebAccessWithin(ExchangeBounds{.bodyLimit = bodyLimit}, url, method, proxy, headers,
                           body, cookies, timeLimitSeconds, returnedHeaders, conversion,
                           returnedCookies, redirects);
}

Bytes WebAccessWithin(const ExchangeBounds& bounds, Text& url, std::optional<int32_t> method,
                      const Text& proxy, const Text& headers, const Bytes& body,
                      const Text& cookies, std::optional<int32_t> timeLimitSeconds,
                      Text* returnedHeaders, std::optional<int32_t> conversion,
                      Text* returnedCookies, std::optional<bool> redirects, bool* overBound) {
    if (overBound != nullptr) *overBound = false;
    if (TextTrim(url).empty()) return Bytes();
    InitWebAccess();
    const bool followRedirects = redirects.value_or(true);
    if (TextLeft(url, 7) != Text("http://") && TextLeft(url, 8) != Text("https://")) {
        url = TextConcat("http://", url);
    }

    if (WaitsEnded()) return TextToBytes(kTimeoutText);

    auto handOff = std::make_shared<HandOff>();
    handOff->stream = StreamOpen();
    handOff->bounds = bounds;
    {
        RequestRecord record(kRecordSlots);
        record[kRequestUrl] = TextToBytes(url);
        record[kRequestMethod] = Bytes(std::string_view(method == 1 ? "POST" : "GET"));
        record[kRequestProxy] = TextToBytes(proxy);
        record[kRequestHeaders] = TextToBytes(headers);
        record[kRequestBody] = body;
        record[kRequestCookies] = TextToBytes(cookies);
        record[kRequestRedirects] = TextToBytes(BooleanToText(followRedirects));
        if (!WriteRequestRecord(handOff->stream, record)) return Bytes();
    }
    // Read before the worker starts, so that its end is never measured as before the start.
    const int32_t start = UptimeMs();
    if (!StartThread([handOff] { RunWorker(handOff); })) return Bytes();

    // Handlers run inside the wait (and may call WebAccess); the limit counts from start.
    if (!handOff->end.WaitWithin(start, LimitMs(timeLimitSeconds))) {
        // The worker is left to stop by itself; nothing it does reaches this caller.
        handOff->control.Abandon();
        return TextToBytes(kTimeoutText);
    }

    if (overBound != nullptr) *overBound = handOff->overBound;
    RequestRecord record(kRecordSlots);
    const bool read = StreamRewind(handOff->stream) && StreamReadList(handOff->stream, record);
    // The worker has ended: the stream's copy of the body can go before the body is handed on.
    StreamClose(handOff->stream);
    handOff->stream = 0;
    if (!read || record.size() != kRecordSlots) {
        return record.empty() ? Bytes() : std::move(record[kResponseBody]);
    }
    if (returnedHeaders != nullptr) *returnedHeaders = BytesToText(record[kResponseHeaders]);
    if (returnedCookies != nullptr) *returnedCookies = BytesToText(record[kResponseCookies]);
    switch (conversion.value_or(0)) {
        case 1:
            return TextToBytes(Utf8ToGbk(BytesToText(std::move(record[kResponseBody]))));
        case 2:
            return TextToBytes(Big5ToSimplified(BytesToText(std::move(record[kResponseBody]))));
        default:
            return std::move(record[kResponseBody]);
    }
}

}  // namespace quorlith
