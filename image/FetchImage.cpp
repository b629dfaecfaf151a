#include "image/FetchImage.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "image/ImageReencode.h"
#include "image/ImageSignature.h"
#include "text/Uptime.h"
#include "web/WebAccess.h"
#include "worker/WorkerWait.h"

namespace quorlith {

namespace {

std::mutex hookMutex;
std::function<void()> beforeReencode;

std::function<void()> BeforeReencodeHook() {
    std::lock_guard lock(hookMutex);
    return beforeReencode;
}

// The re-encoding runs on a worker so that the caller's events keep running, and within
// limitMs, after which it is given up: the worker is told, and its ImageWorkBound stops the work
// at the next point where it looks.
Bytes ReencodeOnWorker(Bytes image, int32_t format, int64_t limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::optional<Bytes> result = ResultWithin<Bytes>(
        [image = std::move(image), format, deadline,
         hook = BeforeReencodeHook()](const std::atomic<bool>& abandoned) {
            if (hook) hook();
            const ImageWorkBound bound(deadline, &abandoned);
            Bytes reencoded;
            ReencodeImage(image, format, /*outputPath=*/Text(), &reencoded);
            return reencoded;
        },
        limitMs);
    return result ? std::move(*result) : Bytes();
}

}  // namespace

void SetBeforeReencodeHookForTesting(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    beforeReencode = std::move(hook);
}

Bytes FetchImage(Text& url, const Text& proxy, Text* responseHeaders,
                 std::optional<int32_t> formatCode, std::optional<int32_t> timeLimitSeconds) {
    const int32_t format = formatCode.value_or(3);
    const int32_t limit = timeLimitSeconds.value_or(10);
    const int32_t start = UptimeMs();
    // The headers are always asked for; without a caller's variable they land here and go.
    Text headers;
    Text* headersOut = responseHeaders ? responseHeaders : &headers;
    Bytes body = WebAccessWithin(kPictureBodyLimit, url, /*method=*/std::nullopt, proxy,
                                 /*headers=*/Text(), /*body=*/Bytes(), /*cookies=*/Text(), limit,
                                 headersOut);
    // An error page or the time-out text is no picture: no worker for it.
    if (SniffImageFormat(body.view()) == ImageFormat::kNone) return Bytes();
    // The time limit covers the download and the re-encoding together.
    const int64_t remaining = int64_t{limit} * 1000 - UptimeSince(start);
    const int64_t workLimit = std::min(remaining, kPictureWorkLimitMs);
    if (workLimit <= 0) return Bytes();
    return ReencodeOnWorker(std::move(body), format, workLimit);
}

}  // namespace quorlith
