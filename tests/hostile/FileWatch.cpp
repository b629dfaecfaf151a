/*
 * Watches one path through a nonblocking inotify descriptor for opens and reads; each Touched call
 * drains queued events and latches true once any has arrived.
 */
#include "FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace quorlith::hostile {

FileWatch::FileWatch(const std::string& path) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileWatch::Touched() {
    alignas(inotify_event) char events[4096];
    while (fd_ >= 0 && ::read(fd_, events, sizeof events) > 0) touched_ = true;
    return touched_;
}

}  // namespace quorlith::hostile
