// ExchangeWorker: one complete HTTP exchange. It reads the request from a RequestRecord in a
// hand-off stream, has CurlTransfer carry it out, and writes the record back with the response
// body in kResponseBody, the cookie text the server set in kResponseCookies and the raw response
// headers in kResponseHeaders.
//
// The host, path and port come from the URL as UrlHost, UrlPath and UrlPort give them; the host
// and port of a bracketed IPv6 host and of a URL that begins with "https://" as UrlAuthority
// gives them (the port written, 443 when none is). A URL that holds "https://" anywhere else is
// secure as well and goes to port 443. A proxy, when given, serves http requests only.
// Cookies: without cookie text the process-wide cookie store is used and fed; with cookie text it
// is neither. An exchange that cannot be set up (a host no connection can be made to, say, or an
// option, handle or address that libcurl refuses) gives an empty body and empty kResponseCookies
// and kResponseHeaders, and sends nothing; a failed connection or a cut transfer gives what was
// received before it. Whatever libcurl refused or failed with is said once on stderr, with its
// code, and handed to a caller that asks (ExchangeFailure.h).
//
// Redirects (when allowed) are followed hop by hop here, at most 10, to http or https only (from
// https only to https), so that each hop carries the cookies of its own host and the cookies each
// response sets are bound to the host that sent it; the caller's own Cookie and Authorization
// lines go only to the scheme, host and port the request was made to. A redirect's own body is
// never read. Bounds that keep redirects on the host leave any other redirect unfollowed: its
// status line and headers come back with an empty body.
//
// Refused outright, with the three response slots empty and nothing stored: a URL or
// cookie text holding CR, LF or a zero byte (nothing is sent), and a response whose body is
// declared or grows larger than the body bound (the transfer stops there). Compression is never
// undone, neither a Content-Encoding nor a Transfer-Encoding other than chunked: such a body
// comes back as it was sent, with only the chunked framing taken off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/MemoryStream.h"
#include "web/ExchangeBounds.h"
#include "web/ExchangeControl.h"
#include "web/ExchangeFailure.h"

namespace quorlith {

// Runs the exchange whose record the stream holds. A stream that holds no readable record is
// left as it is. bodyLimit: the most body bytes taken; absent, WebAccess's kBodyLimit. bounds:
// the body bound and where redirects may lead (web/ExchangeBounds.h); overBound, when
// supplied, tells whether the answer was refused for its size; failure, when supplied, receives
// where libcurl failed and its code (nothing failed: empty), also for an abandoned exchange.
void ExchangeWorker(StreamHandle stream);
void ExchangeWorker(StreamHandle stream, ExchangeControl& control);
void ExchangeWorker(StreamHandle stream, ExchangeControl& control, int64_t bodyLimit);
void ExchangeWorker(StreamHandle stream, ExchangeControl& control, const ExchangeBounds& bounds,
                    bool* overBound = nullptr, ExchangeFailure* failure = nullptr);

// For tests: entries as libcurl's CURLOPT_RESOLVE takes them ("name:port:address") that every
// exchange started afterwards uses in place of name resolution, so that named hosts can be
// served on loopback addresses. Empty, the default, leaves name resolution alone.
void SetResolveOverrides(std::vector<std::string> entries);

// For tests: PEM certificates that every exchange started afterwards trusts in place of the
// system's, so that a TLS server on a loopback address with a certificate of the test's own can
// be reached with its certificate verified. Empty, the default, trusts the system's.
void SetTrustedAuthoritiesForTests(std::string pem);

}  // namespace quorlith
