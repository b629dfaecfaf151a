// CurlTransfer: the libcurl side of one exchange. One easy handle on a multi handle of its own,
// polled until the transfer ends or the exchange is abandoned; redirects followed here hop by
// hop, each hop sent the cookies of its own host from the exchange's copy of the cookie store,
// and the store told at the end what the responses set.
//
// ExchangeWorker turns the request record into a TransferRequest and the TransferResponse back
// into the record; the benchmark sets up its own easy handle with SetExchangeOptions and
// SetHopOptions, so that it measures the options the exchange uses.
//
// Every libcurl call's result is checked. An option libcurl refuses, a handle or list it cannot
// make, or an address it does not take stops the exchange before the request it was meant for
// goes out: the exchange's options and the first hop's, the safety ones among them (the protocols
// allowed, TLS verification, no redirects of libcurl's own, the body bound, the progress callback
// that notices an abandoned exchange), are all set before anything is sent, and each later hop's
// before that hop is sent. The first failure is kept in the response and said once on stderr
// (ExchangeFailure.h).
#pragma once

// The handle types must be distinct: with it a multi handle can never be held as an easy one.
#ifndef CURL_STRICTER
#error "define CURL_STRICTER (a compile definition of the target) before including curl/curl.h"
#endif
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/Bytes.h"
#include "web/ExchangeControl.h"
#include "web/ExchangeFailure.h"

namespace quorlith {

// The most bytes of one response's header block that are kept; the transfer stops past it.
// libcurl (7.84 on) already fails a transfer once the headers it has received pass 300 KiB,
// so that bound stops a hostile header block first; this one is what the exchange reserves for
// the header block when it sizes the body bound, and holds should libcurl's ever be raised.
inline constexpr size_t kHeaderLimit = size_t{8} << 20;

// What an exchange sends, as the transfer takes it.
struct TransferRequest {
    bool secure = false;
    std::string host;      // lower-case letters, digits, '.', '-' and '_', or an IPv6 address
                           // in brackets
    long port = 80;        // the connection's port
    std::string wirePath;  // path and query as they go on the request line
    bool post = false;     // POST with body, or else GET
    const Bytes* body = nullptr;
    std::string agent;
    std::string proxy;                     // "" for a direct connection; http requests only
    std::vector<std::string> headerLines;  // as CurlHeaderLines gives them
    std::vector<std::string> resolve;      // CURLOPT_RESOLVE entries, usually none
    std::string authorities;   // PEM certificates trusted in place of the system's; usually none
    bool cookieStore = false;  // the process-wide cookie store is used and fed
    bool followRedirects = false;
    bool redirectsStayOnHost = false;  // as ExchangeBounds says (WebAccess.h)
    size_t bodyLimit = 0;              // a body larger than this is refused
};

// What came back from the last hop.
struct TransferResponse {
    std::string body;
    std::string headers;  // the raw header block of the final response, lines ending in CR LF
    // Where libcurl failed, if it did: a refused option or call, or the transfer's own result
    // (a refused connection, a cut body, a failed TLS handshake, a body over the bound, ...).
    // An abandoned transfer is CURLE_ABORTED_BY_CALLBACK, whether libcurl saw its progress
    // callback give up or the poll was woken first. A hop stopped here on purpose (a redirect
    // that is not read on) is no failure.
    ExchangeFailure failure;
};

enum class TransferEnd {
    kCompleted,  // the response as received, a cut or failed connection included
    kRefused,    // stopped before a response: no usable address, or a libcurl call failed
    kOverBound,  // a body declared or grown past the bound: the transfer stopped there
    kAbandoned,  // the exchange was abandoned: nothing changed that outlives it
};

// Calls curl_global_init, once; InitWebAccess does, before any thread starts. When it fails,
// every exchange fails at once with its code (an easy handle would try the global set-up again,
// which is not safe on worker threads).
void StartLibcurl();

// Runs the exchange's transfer, redirects included; says a failure on stderr.
TransferEnd RunTransfer(const TransferRequest& request, ExchangeControl& control,
                        TransferResponse& response);

// What the callbacks of one exchange's easy handle share, across its hops.
struct TransferState {
    ExchangeControl* control = nullptr;  // set before the first hop
    CURL* easy = nullptr;                // set before the first hop
    size_t bodyLimit = 0;
    bool followRedirects = false;
    std::string body;
    std::string headers;  // the header block of the latest response
    size_t headerBlocks = 0;
    bool inHeaderBlock = false;
    bool overBound = false;   // the body would have grown past bodyLimit
    std::string location;     // of the latest response, a redirect to follow; its body is unread
    ExchangeFailure failure;  // a libcurl call in a callback that failed; the transfer stopped
};

// The options an exchange sets once on its easy handle: HTTP/1.1 as given, no redirects or
// decoding of libcurl's own, state.bodyLimit as the body bound, the cookie engine when
// cookieEngine, and the callbacks that fill `state`. resolve may be null; it, agent and state
// must outlive the transfer. The first option libcurl refuses, after which none is set.
ExchangeFailure SetExchangeOptions(CURL* easy, const char* agent, bool cookieEngine,
                                   curl_slist* resolve, TransferState& state);

// The options of one hop: its address, the protocols it may use, its proxy (empty: none, and
// none from the environment), its header lines and its method. postBody null makes a GET.
// Everything pointed to must outlive the hop's transfer. The first option libcurl refuses, after
// which none is set.
ExchangeFailure SetHopOptions(CURL* easy, CURLU* url, bool secure, const char* proxy,
                              curl_slist* headers, const Bytes* postBody);

// Runs the easy handle's transfer on the multi handle to its end, or until the exchange is
// abandoned. Nothing failed, a multi call that failed, or the transfer's own result ("transfer":
// the CURLcode, CURLE_ABORTED_BY_CALLBACK once abandoned).
ExchangeFailure PerformTransfer(CURLM* multi, CURL* easy, ExchangeControl& control);

}  // namespace quorlith
