// ExchangeControl: how the calling side abandons a running exchange. The transfer stops
// promptly (the poll it sleeps in is woken) and the exchange changes nothing that outlives it.
//
// Example:
//   ExchangeControl control;  // shared by WebAccess and its worker; on a time-out:
//   control.Abandon();
#pragma once

#include <atomic>
#include <mutex>

// libcurl's multi handle as its header names it with CURL_STRICTER, so that only a multi handle
// can be attached here, never an easy one.
struct Curl_multi;

namespace quorlith {

class ExchangeControl {
public:
    void Abandon();
    bool Abandoned() const { return abandoned_.load(std::memory_order_acquire); }

    // For the transfer: the libcurl multi handle that Abandon wakes, while a transfer runs.
    void AttachTransfer(Curl_multi* multi);
    void DetachTransfer();
    // Runs f unless the exchange has been abandoned; Abandon waits until f has finished, so an
    // exchange abandoned at any moment either changed shared state before or never does.
    template <class F>
    bool UnlessAbandoned(F&& f) {
        std::lock_guard lock(mutex_);
        if (Abandoned()) return false;
        f();
        return true;
    }

private:
    std::mutex mutex_;
    std::atomic<bool> abandoned_{false};
    Curl_multi* multi_ = nullptr;
};

}  // namespace quorlith
