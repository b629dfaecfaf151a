#include "web/ExchangeControl.h"

#include <curl/curl.h>

namespace quorlith {

void ExchangeControl::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_.store(true, std::memory_order_release);
    if (multi_ == nullptr) return;
    // A wake that libcurl cannot send delays the stop by at most the poll's one-second time-out:
    // the transfer's loop looks at Abandoned on every pass, so its result needs nothing more.
    static_cast<void>(curl_multi_wakeup(multi_));
}

void ExchangeControl::AttachTransfer(Curl_multi* multi) {
    std::lock_guard lock(mutex_);
    multi_ = multi;
}

void ExchangeControl::DetachTransfer() {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
}

}  // namespace quorlith
