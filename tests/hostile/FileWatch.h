// Watches one local file for being opened or read (inotify), so that a test can show that
// nothing in the process touched it.
#pragma once

#include <string>

namespace quorlith::hostile {

class FileWatch {
public:
    explicit FileWatch(const std::string& path);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // False when the watch could not be set up.
    bool Watching() const { return watch_ >= 0; }
    // True when the file has been opened or read since the watch began.
    bool Touched();

private:
    int fd_ = -1;
    int watch_ = -1;
    bool touched_ = false;
};

}  // namespace quorlith::hostile
