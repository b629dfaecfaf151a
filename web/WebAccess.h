// WebAccess: one blocking HTTP request with a time limit. The exchange runs on a worker thread
// while the calling thread keeps dispatching its Qt events, so a handler run during the wait may
// call WebAccess again; the inner call returns first and the outer limit keeps counting.
//
// Example: a POST with a 10 s limit, after which url holds "http://127.0.0.1:8080/q".
//   Text url("127.0.0.1:8080/q");
//   const Bytes form(std::string_view("a=1"));
//   const Bytes page = WebAccess(url, /*method=*/1, "", "", form, "", /*timeLimitSeconds=*/10);
#pragma once

#include <cstdint>
#include <optional>

#include "text/Bytes.h"
#include "text/Text.h"
#include "web/ExchangeBounds.h"
#include "worker/WorkerWait.h"  // EndAllWaits

namespace quorlith {

// The 94 bytes returned in place of a body when the limit runs out.
extern const Text kTimeoutText;

// Sets up libcurl (curl_global_init) and the tables the exchanges share, and registers an exit
// handler that lets abandoned exchanges finish before those tables go. Only the first call does
// anything (std::call_once), on whichever thread makes it, and WebAccess makes it itself when no
// one has. The program calls it at start-up on its main thread (RunQuorlith, app/Startup.cpp),
// before the QApplication and before any thread of its own; the test and benchmark binaries that
// call WebAccess call it from their main() before the first test or benchmark runs.
void InitWebAccess();

// EndAllWaits (worker/WorkerWait.h) ends WebAccess's waits too: each call now waiting, in any
// thread and however deeply nested, returns kTimeoutText at once with its exchange abandoned as
// after a time-out; every later call returns kTimeoutText at once without sending anything.

// url: "http://" is put in front unless it starts with "http://" or "https://", and the caller's
//      variable receives the prefixed URL. A blank URL gives empty Bytes at once.
// method: 1 is POST, anything else GET. proxy: "" for a direct connection.
// headers: extra lines, each ending in CR LF. cookies: sent as one Cookie line; when not blank the
//      process-wide cookie store is neither used nor fed.
// timeLimitSeconds: absent is 60. returnedHeaders / returnedCookies: written only when supplied
//      and the exchange completed. conversion: 1 UTF-8 to code page 936, 2 Big5 to simplified.
// redirects: absent is true.
// A URL or cookie text holding CR, LF or a zero byte is refused: nothing is sent.
// Returns the body, kTimeoutText after a time-out, or empty Bytes when nothing was fetched or
// the answer was refused (a body over kBodyLimit, say). The time limit holds for the call's own
// exchange; a handler that runs during the wait and calls WebAccess again delays the return
// until that inner call has returned, up to the inner call's own limit. Whatever libcurl refused
// or failed with, a timed-out transfer included, is also said in one line on stderr
// (ExchangeFailure.h).
Bytes WebAccess(Text& url, std::optional<int32_t> method = std::nullopt, const Text& proxy = Text(),
                const Text& headers = Text(), const Bytes& body = Bytes(),
                const Text& cookies = Text(),
                std::optional<int32_t> timeLimitSeconds = std::nullopt,
                Text* returnedHeaders = nullptr, std::optional<int32_t> conversion = std::nullopt,
                Text* returnedCookies = nullptr, std::optional<bool> redirects = std::nullopt);

// WebAccess with a body bound of its own in place of kBodyLimit, for a caller that knows how
// large an answer can be (FetchImage: a picture). The other parameters are WebAccess's.
Bytes WebAccessWithin(int64_t bodyLimit, Text& url, std::optional<int32_t> method = std::nullopt,
                      const Text& proxy = Text(), const Text& headers = Text(),
                      const Bytes& body = Bytes(), const Text& cookies = Text(),
                      std::optional<int32_t> timeLimitSeconds = std::nullopt,
                      Text* returnedHeaders = nullptr,
                      std::optional<int32_t> conversion = std::nullopt,
                      Text* returnedCookies = nullptr,
                      std::optional<bool> redirects = std::nullopt);

// WebAccess within the bounds given (the score query: a page of a known site). overBound, when
// supplied, tells whether the answer was refused for its size (a body declared or grown past
// bounds.bodyLimit), which the empty Bytes returned do not tell from other failures.
Bytes WebAccessWithin(const ExchangeBounds& bounds, Text& url,
                      std::optional<int32_t> method = std::nullopt, const Text& proxy = Text(),
                      const Text& headers = Text(), const Bytes& body = Bytes(),
                      const Text& cookies = Text(),
                      std::optional<int32_t> timeLimitSeconds = std::nullopt,
                      Text* returnedHeaders = nullptr,
                      std::optional<int32_t> conversion = std::nullopt,
                      Text* returnedCookies = nullptr, std::optional<bool> redirects = std::nullopt,
                      bool* overBound = nullptr);

}  // namespace quorlith
