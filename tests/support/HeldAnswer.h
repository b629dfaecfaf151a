// An answer a local server holds until the test lets it go, so that a test acts while a request
// waits without racing a timer against a delay: the server's handler marks the request's arrival
// and waits; the test sees the arrival, acts, and releases the answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorlith::support {

class HeldAnswer {
public:
    HeldAnswer() = default;
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;
    ~HeldAnswer() { Release(); }

    // The handler's side: marks the arrival and waits until the test releases the answer, at
    // most `most` (so that a test that fails before its release does not hold the server).
    void ArriveAndWait(std::chrono::milliseconds most = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_ = true;
        released_.wait_for(lock, most, [this] { return free_; });
    }

    bool Arrived() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return arrived_;
    }

    void Release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool arrived_ = false;
    bool free_ = false;
};

}  // namespace quorlith::support
