#include "codepage/IconvHandle.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quorlith {

namespace {

// Idle iconv descriptors, kept for reuse. Opening one per call would load and unload glibc's
// converter module each time; descriptors taken here are never closed, so the modules stay
// loaded.
class IconvPool {
public:
    static IconvPool& Instance() {
        static IconvPool* pool = new IconvPool();  // outlives every worker thread
        return *pool;
    }

    // (iconv_t)-1 when the conversion is unknown.
    iconv_t Take(const char* from, const char* to) {
        {
            std::lock_guard lock(mutex_);
            std::vector<iconv_t>& idle = idle_[Key(from, to)];
            if (!idle.empty()) {
                iconv_t cd = idle.back();
                idle.pop_back();
                return cd;
            }
        }
        return iconv_open(to, from);
    }

    void Give(const char* from, const char* to, iconv_t cd) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        std::lock_guard lock(mutex_);
        idle_[Key(from, to)].push_back(cd);
    }

private:
    static std::string Key(const char* from, const char* to) {
        return std::string(from) + '\n' + to;
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<iconv_t>> idle_;
};

}  // namespace

IconvHandle::IconvHandle(const char* from, const char* to)
    : from_(from), to_(to), cd_(IconvPool::Instance().Take(from, to)) {}

IconvHandle::~IconvHandle() {
    if (valid()) IconvPool::Instance().Give(from_, to_, cd_);
}

}  // namespace quorlith
