#include "text/MemoryStream.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace quorlith {

namespace {

struct Stream {
    std::string buffer;
    size_t position = 0;
};

constexpr int64_t kDefaultByteLimit = std::numeric_limits<int32_t>::max();
std::atomic<int64_t> byteLimit{kDefaultByteLimit};

// Entries are shared pointers so that a stream in use survives a concurrent lookup of another
// handle; one stream is still used by one thread at a time.
class StreamTable {
public:
    StreamHandle Open() {
        auto stream = std::make_shared<Stream>();
        std::lock_guard lock(mutex_);
        // Handles count up from 1 and are never issued twice in a process.
        const StreamHandle handle = ++lastHandle_;
        streams_.emplace(handle, std::move(stream));
        return handle;
    }

    void Close(StreamHandle handle) {
        std::shared_ptr<Stream> released;  // freed after the lock is let go
        std::lock_guard lock(mutex_);
        auto it = streams_.find(handle);
        if (it == streams_.end()) return;
        released = std::move(it->second);
        streams_.erase(it);
    }

    std::shared_ptr<Stream> Find(StreamHandle handle) {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(handle);
        return it == streams_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    StreamHandle lastHandle_ = 0;
    std::unordered_map<StreamHandle, std::shared_ptr<Stream>> streams_;
};

StreamTable& Table() {
    static StreamTable table;
    return table;
}

// Makes room for n more bytes at the position, so that writing them cannot fail.
// False, with nothing changed, when the stream would grow beyond its limit or memory runs out.
bool Reserve(Stream& stream, size_t n) {
    const uint64_t end = static_cast<uint64_t>(stream.position) + n;
    if (end > static_cast<uint64_t>(byteLimit.load())) return false;
    if (end <= stream.buffer.capacity()) return true;
    try {
        // Capacity only: Put appends what runs past the end, so no byte is written twice.
        stream.buffer.reserve(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Writes over what stands at the position and appends the rest, within the room Reserve made.
void Put(Stream& stream, std::string_view bytes) {
    const size_t over = std::min(bytes.size(), stream.buffer.size() - stream.position);
    stream.buffer.replace(stream.position, over, bytes.substr(0, over));
    stream.buffer.append(bytes.substr(over));
    stream.position += bytes.size();
}

// A list is read whole or not at all: a stream that ends early leaves no half-read items behind,
// and the position stays where the read began.
bool Incomplete(std::vector<Bytes>& list) {
    for (Bytes& item : list) item = Bytes();
    return false;
}

}  // namespace

StreamHandle StreamOpen() {
    return Table().Open();
}

void StreamClose(StreamHandle handle) {
    Table().Close(handle);
}

bool StreamRewind(StreamHandle handle) {
    auto stream = Table().Find(handle);
    if (!stream) return false;
    stream->position = 0;
    return true;
}

bool StreamWriteList(StreamHandle handle, const std::vector<Bytes>& list) {
    auto stream = Table().Find(handle);
    if (!stream) return false;
    uint64_t total = 0;
    for (const Bytes& item : list) total += 4 + item.view().size();
    if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    // Room for the whole list first, so a failure leaves position and contents as they were.
    if (!Reserve(*stream, static_cast<size_t>(total))) return false;
    for (const Bytes& item : list) {
        const uint32_t n = static_cast<uint32_t>(item.view().size());
        const char length[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                                static_cast<char>((n >> 16) & 0xFF),
                                static_cast<char>((n >> 24) & 0xFF)};
        Put(*stream, std::string_view(length, 4));
        Put(*stream, item.view());
    }
    return true;
}

bool StreamReadList(StreamHandle handle, std::vector<Bytes>& list) {
    auto stream = Table().Find(handle);
    if (!stream) return false;
    const std::string_view buffer = stream->buffer;
    size_t p = std::min(stream->position, buffer.size());
    for (Bytes& item : list) {
        if (buffer.size() - p < 4) return Incomplete(list);
        const auto byte = [&](size_t k) {
            return static_cast<uint32_t>(static_cast<unsigned char>(buffer[p + k]));
        };
        const uint32_t n = byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
        if (buffer.size() - p - 4 < n) return Incomplete(list);
        item = Bytes(buffer.substr(p + 4, n));
        p += 4 + n;
    }
    stream->position = p;
    return true;
}

bool StreamWriteText(StreamHandle handle, const Text& text) {
    auto stream = Table().Find(handle);
    if (!stream) return false;
    if (!Reserve(*stream, text.view().size())) return false;
    Put(*stream, text.view());
    return true;
}

bool StreamAtEnd(StreamHandle handle, bool stopAtMarker) {
    auto stream = Table().Find(handle);
    if (!stream) return true;
    if (stream->position >= stream->buffer.size()) return true;
    const char c = stream->buffer[stream->position];
    return stopAtMarker && (c == '\0' || c == '\x1A');
}

Text StreamReadLine(StreamHandle handle) {
    auto stream = Table().Find(handle);
    if (!stream) return Text();
    const std::string_view buffer = stream->buffer;
    const size_t begin = std::min(stream->position, buffer.size());
    size_t p = begin;
    size_t end = begin;  // one past the last byte taken into the line
    while (p < buffer.size()) {
        const char c = buffer[p];
        if (c == '\n') {
            end = p;
            ++p;  // the line feed is consumed
            break;
        }
        if (c == '\0' || c == '\x1A') {
            end = p;  // the marker stays unread
            break;
        }
        if (static_cast<unsigned char>(c) >= 0x80 && p + 1 < buffer.size() &&
            buffer[p + 1] != '\0') {
            p += 2;  // the second byte never ends the line
        } else {
            // A lead byte before a zero byte or at the very end stands alone; the zero byte then
            // stops the line as any zero byte does.
            p += 1;
        }
        end = p;
    }
    stream->position = p;
    if (end > begin && buffer[end - 1] == '\r') --end;
    return Text(buffer.substr(begin, end - begin));
}

void StreamSetByteLimit(int64_t limit) {
    byteLimit.store(limit < 0 ? kDefaultByteLimit : limit);
}

}  // namespace quorlith
