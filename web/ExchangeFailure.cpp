#include "web/ExchangeFailure.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace quorlith {

namespace {

// The CURLoption that SetFailingOptionForTests named; 0 names none.
std::atomic<int> failingOption{0};

}  // namespace

void SayExchangeFailed(const ExchangeFailure& failure) {
    // One call, so that the line goes out whole while other workers write theirs.
    std::fprintf(stderr, "quorlith: exchange failed at %s: code %d (%s)\n", failure.step.c_str(),
                 failure.code, failure.text.c_str());
}

bool SetFailingOptionForTests(std::string_view name) {
    if (name.empty()) {
        failingOption.store(0);
        return true;
    }
    constexpr std::string_view kPrefix = "CURLOPT_";
    if (!name.starts_with(kPrefix)) return false;
    const std::string bare(name.substr(kPrefix.size()));
    const curl_easyoption* known = curl_easy_option_by_name(bare.c_str());
    if (known == nullptr) return false;
    failingOption.store(static_cast<int>(known->id));
    return true;
}

bool OptionFailsForTests(int option) {
    return option != 0 && failingOption.load(std::memory_order_relaxed) == option;
}

}  // namespace quorlith
