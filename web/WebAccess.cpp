#include "web/WebAccess.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "codepage/CodePage.h"
#include "text/EventPump.h"
#include "text/MemoryStream.h"
#include "text/Uptime.h"
#include "web/CookieJar.h"
#include "web/ExchangeWorker.h"
#include "web/RequestRecord.h"
#include "web/WorkerThread.h"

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

// "真" and "假", the redirect switch as the record carries it.
const Text kTrueText("\xD5\xE6");
const Text kFalseText("\xBC\xD9");

constexpr int64_t kDefaultLimitMs = 60000;
// How long the process waits at exit for abandoned workers to wind down.
constexpr std::chrono::seconds kExitGrace{5};

// What one call shares with its worker. Freed by whichever side lets go of it last.
struct HandOff {
    StreamHandle stream = 0;
    ExchangeBounds bounds;
    ExchangeControl control;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool overBound = false;         // the answer was refused for its size
    int32_t finishedAt = 0;         // the uptime at the worker's end
    QEventLoop* waiting = nullptr;  // the caller's nested loop while it runs

    ~HandOff() { StreamClose(stream); }
};

// Set by EndAllWaits, never cleared.
std::atomic<bool> waitsEnded{false};

bool WaitsEnded() {
    return waitsEnded.load(std::memory_order_acquire);
}

// The calls now waiting, so that EndAllWaits can wake each one. Never destroyed: a wait may
// still be running in some thread while the process exits.
struct Waiting {
    std::mutex mutex;
    std::vector<HandOff*> calls;
};

Waiting& TheWaiting() {
    static auto* waiting = new Waiting;
    return *waiting;
}

// Lists a call among the waiting ones for its lifetime.
class WaitingCall {
public:
    explicit WaitingCall(HandOff& handOff) : handOff_(handOff) {
        Waiting& waiting = TheWaiting();
        std::lock_guard lock(waiting.mutex);
        waiting.calls.push_back(&handOff_);
    }
    ~WaitingCall() {
        Waiting& waiting = TheWaiting();
        std::lock_guard lock(waiting.mutex);
        std::erase(waiting.calls, &handOff_);
    }
    WaitingCall(const WaitingCall&) = delete;
    WaitingCall& operator=(const WaitingCall&) = delete;

private:
    HandOff& handOff_;
};

void RunWorker(const std::shared_ptr<HandOff>& handOff) {
    bool overBound = false;
    ExchangeWorker(handOff->stream, handOff->control, handOff->bounds, &overBound);
    std::lock_guard lock(handOff->mutex);
    handOff->finished = true;
    handOff->overBound = overBound;
    handOff->finishedAt = UptimeMs();
    if (handOff->waiting != nullptr) {
        // A Quit event makes the loop return from exec. Posted under the lock the caller takes
        // before its loop goes away; an event still queued when the loop is destroyed goes with
        // it.
        QCoreApplication::postEvent(handOff->waiting, new QEvent(QEvent::Quit));
    }
    handOff->ended.notify_all();
}

bool Finished(HandOff& handOff) {
    std::lock_guard lock(handOff.mutex);
    return handOff.finished;
}

// Milliseconds since start on the 32-bit uptime counter, correct across its wrap.
int64_t Elapsed(int32_t start) {
    return static_cast<uint32_t>(UptimeMs()) - static_cast<uint32_t>(start);
}

int64_t LimitMs(std::optional<int32_t> seconds) {
    if (!seconds.has_value()) return kDefaultLimitMs;
    return std::clamp<int64_t>(static_cast<int64_t>(*seconds) * 1000,
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

// Sleeps until the worker ends or ms pass. With an application object the calling thread
// dispatches its events meanwhile, so handlers run inside the wait (and may call WebAccess).
// True when a nested loop did that dispatching.
bool WaitPass(HandOff& handOff, int64_t ms) {
    const auto interval = static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
    if (QCoreApplication::instance() != nullptr) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        {
            // Checked under the lock that EndAllWaits takes to wake this loop, so that an end
            // signalled at any moment either stops the loop from starting or finds it waiting.
            std::lock_guard lock(handOff.mutex);
            if (handOff.finished || WaitsEnded()) return false;
            handOff.waiting = &loop;
        }
        timer.start(interval);
        const int code = loop.exec();
        {
            std::lock_guard lock(handOff.mutex);
            handOff.waiting = nullptr;
        }
        // -1: the application is quitting and its loops return at once; sleep on the worker's
        // end instead of turning round without pause.
        if (code != -1) return true;
    }
    std::unique_lock lock(handOff.mutex);
    handOff.ended.wait_for(lock, std::chrono::milliseconds(interval),
                           [&] { return handOff.finished || WaitsEnded(); });
    return false;
}

// The worker's end measured from start, or nothing while it still runs.
std::optional<int64_t> EndedAfter(HandOff& handOff, int32_t start) {
    std::lock_guard lock(handOff.mutex);
    if (!handOff.finished) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(handOff.finishedAt) -
                                static_cast<uint32_t>(start));
}

// True when the worker ended within the limit; false on a time-out, and once every wait has
// been ended. A handler run inside the wait may hold it past the limit: a worker that had ended
// in time still gives its answer then, and only one still running when the limit ran out is
// timed out.
bool WaitForWorker(HandOff& handOff, int32_t start, int64_t limit) {
    const WaitingCall listed(handOff);
    for (;;) {
        const int64_t remaining = limit - Elapsed(start);
        const bool dispatched = remaining > 0 && !Finished(handOff) && WaitPass(handOff, remaining);
        // Nobody takes an answer any more, and no further event is dispatched on its behalf.
        if (WaitsEnded()) return false;
        // Every wake lets pending events run; after a nested loop they already have.
        if (!dispatched) PumpEvents();
        if (const auto ended = EndedAfter(handOff, start)) return *ended < limit;
        if (Elapsed(start) >= limit) return false;
    }
}

void LetWorkersFinish() {
    WaitForWorkerThreads(kExitGrace);
}

}  // namespace

void InitWebAccess() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // The shared tables are created before the exit handler is registered, so that they
        // are torn down only after it has let the abandoned workers finish.
        StreamClose(StreamOpen());
        CookieJarLines();
        RunningWorkerThreads();
        std::atexit(LetWorkersFinish);
    });
}

void EndAllWaits() {
    waitsEnded.store(true, std::memory_order_release);
    Waiting& waiting = TheWaiting();
    std::lock_guard lock(waiting.mutex);
    for (HandOff* handOff : waiting.calls) {
        std::lock_guard handOffLock(handOff->mutex);
        // A loop in another thread, or further out in this one, can only be told by an event.
        if (handOff->waiting != nullptr) {
            QCoreApplication::postEvent(handOff->waiting, new QEvent(QEvent::Quit));
        }
        handOff->ended.notify_all();
    }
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
        record[kRequestRedirects] = TextToBytes(followRedirects ? kTrueText : kFalseText);
        if (!WriteRequestRecord(handOff->stream, record)) return Bytes();
    }
    // Read before the worker starts, so that its end is never measured as before the start.
    const int32_t start = UptimeMs();
    if (!StartThread([handOff] { RunWorker(handOff); })) return Bytes();

    if (!WaitForWorker(*handOff, start, LimitMs(timeLimitSeconds))) {
        // The worker is left to stop by itself; nothing it does reaches this caller.
        handOff->control.Abandon();
        return TextToBytes(kTimeoutText);
    }

    if (overBound != nullptr) {
        std::lock_guard lock(handOff->mutex);
        *overBound = handOff->overBound;
    }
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
