/*
 * Creates or truncates a file and writes a byte string into it. On Windows it uses CreateFileW
 * with the code page 936 path converted to UTF-16; elsewhere it uses POSIX open and write. Both
 * loop until every byte is written, close the handle even after a failed write, and return false
 * on any failure.
 */
#include "text/FileWrite.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <string>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quorlith {

#ifdef _WIN32

namespace {

// The path's code page 936 bytes as the UTF-16 that Windows names files in; empty when they are
// no valid code page 936 text.
std::wstring WidePath(const Text& path) {
    const int length = static_cast<int>(path.view().size());
    // This first call passes no buffer, so it only measures the UTF-16 length;
    // MB_ERR_INVALID_CHARS makes invalid bytes fail instead of being replaced.
    const int units =
        MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, path.data(), length, wide.data(), units) !=
        units) {
        return std::wstring();
    }
    return wide;
}

}  // namespace

bool WriteBytesToFile(const Text& path, const Bytes& bytes) {
    if (path.empty()) return false;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    // Share mode 0 keeps other handles off the file while it is being written, and CREATE_ALWAYS
    // truncates an existing file.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    const char* data = bytes.data();
    size_t left = bytes.view().size();
    while (left > 0) {
        // WriteFile takes a DWORD count, so the data goes out in chunks of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1u << 30));
        DWORD written = 0;
        // A write that takes zero bytes counts as a failure, so the loop cannot spin forever.
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            ok = false;
            break;
        }
        data += written;
        left -= written;
    }
    if (!CloseHandle(file)) ok = false;
    return ok;
}

#else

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
            // Interrupted by a signal before writing anything, so the same write is retried.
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

#endif

}  // namespace quorlith
