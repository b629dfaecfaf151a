// Properties of reading a request record back from a hand-off stream: arbitrary bytes either
// give a record of exactly seven slots or a refusal, and what is written reads back the same.
#include <cstdlib>

#include "FuzzInput.h"
#include "text/MemoryStream.h"
#include "web/RequestRecord.h"

using namespace quorlith;
using quorlith::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::string_view raw = in.Rest();

    const StreamHandle h = StreamOpen();
    // The raw bytes as one list item is a valid layout; the bytes alone are arbitrary.
    Require(StreamWriteList(h, {Bytes(raw)}));
    Require(StreamRewind(h));
    Require(StreamWriteText(h, Text(raw)));  // overwrite the front with the raw text

    RequestRecord record;
    if (ReadRequestRecord(h, record)) {
        Require(record.size() == kRecordSlots);
        Require(WriteRequestRecord(h, record));
        RequestRecord again;
        Require(ReadRequestRecord(h, again));
        Require(again == record);
    }
    StreamClose(h);
    return 0;
}
