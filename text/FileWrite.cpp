#include "text/FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorlith {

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
