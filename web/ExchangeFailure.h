// ExchangeFailure: where an exchange failed inside libcurl, with libcurl's code and its words for
// it. The transfer keeps the first failure of an exchange, ExchangeWorker hands it to a caller
// that asks, and the failure is said once on stderr, one line an exchange.
#pragma once

#include <string>
#include <string_view>

namespace quorlith {

struct ExchangeFailure {
    // The option libcurl refused ("CURLOPT_PROTOCOLS_STR"), the call that failed
    // ("curl_url_set", "curl_multi_poll", ...) or "transfer" for the result of the transfer
    // itself; empty when nothing failed.
    std::string step;
    // libcurl's code: a CURLcode, or a CURLMcode for a curl_multi_ call and a CURLUcode for a
    // curl_url call.
    int code = 0;
    // libcurl's description of the code (curl_easy_strerror and its multi and URL kin).
    std::string text;

    bool Failed() const { return !step.empty(); }
};

// Writes the failure as one line on stderr: "quorlith: exchange failed at STEP: code N (TEXT)".
void SayExchangeFailed(const ExchangeFailure& failure);

// For tests: libcurl is taken to refuse the option of this name ("CURLOPT_MAXFILESIZE_LARGE")
// with CURLE_UNKNOWN_OPTION in every exchange set up afterwards; "" refuses none, the default.
// False, and nothing changed, for a name libcurl does not know.
bool SetFailingOptionForTests(std::string_view name);

// For the transfer: whether `option` (a CURLoption) is the one named above.
bool OptionFailsForTests(int option);

}  // namespace quorlith
