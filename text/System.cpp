#include "text/System.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <chrono>

namespace quorlith {

int32_t BitOr(int32_t a, int32_t b) {
    return a | b;
}

int32_t UptimeFromMilliseconds(uint64_t milliseconds) {
    return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

int32_t UptimeMs() {
    // steady_clock is CLOCK_MONOTONIC: time since boot, never set back.
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count();
    return UptimeFromMilliseconds(static_cast<uint64_t>(ms));
}

void PumpEvents() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

bool WriteBytesToFile(const Text& path, const Bytes& bytes) {
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    const char* data = bytes.data();
    size_t left = bytes.view().size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // A failed close can mean the data never reached the file (a full disk on NFS, for one).
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace quorlith
