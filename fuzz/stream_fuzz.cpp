// Properties of the in-memory stream: lists come back as written, and reading lines always
// ends, never returns a line feed, and never reads past the stream.
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "text/MemoryStream.h"

using namespace quorlith;
using quorlith::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const uint8_t itemCount = in.Byte() % 9;
    const std::string_view raw = in.Rest();

    // Arbitrary bytes read as a list: a read either fills the list or fails and leaves the
    // position where it was (so a second read from the same place behaves the same).
    {
        const StreamHandle h = StreamOpen();
        Require(StreamWriteText(h, Text(raw)));
        Require(StreamWriteList(h, {Bytes(raw)}));
        Require(StreamRewind(h));
        std::vector<Bytes> first(itemCount), second(itemCount);
        const bool ok = StreamReadList(h, first);
        if (!ok) {
            Require(StreamReadList(h, second) == false);
        }
        StreamClose(h);
    }

    // A list written is read back item for item.
    {
        std::vector<Bytes> items;
        for (size_t i = 0; i < raw.size(); i += 1 + raw.size() / (itemCount + 1))
            items.emplace_back(raw.substr(i, itemCount));
        const StreamHandle h = StreamOpen();
        Require(StreamWriteList(h, items));
        Require(StreamRewind(h));
        std::vector<Bytes> back(items.size());
        Require(StreamReadList(h, back));
        Require(back == items);
        Require(StreamAtEnd(h));
        StreamClose(h);
    }

    // Lines: each read makes progress until the end or a 0x00 / 0x1A marker, and a line feed
    // never stands in a line where a character begins.
    {
        const StreamHandle h = StreamOpen();
        Require(StreamWriteList(h, {Bytes(raw)}));  // the 4-byte length, then the raw bytes
        Require(StreamRewind(h));
        const size_t streamLength = raw.size() + 4;
        size_t reads = 0;
        while (!StreamAtEnd(h, true)) {
            Require(++reads <= streamLength);
            const Text text = StreamReadLine(h);
            const std::string_view line = text.view();
            for (size_t p = 0; p < line.size();
                 p += static_cast<unsigned char>(line[p]) >= 0x80 ? 2 : 1)
                Require(line[p] != '\n');
        }
        StreamClose(h);
    }
    return 0;
}
