#include "web/RequestRecord.h"

namespace quorlith {

bool ReadRequestRecord(StreamHandle stream, RequestRecord& record) {
    record.assign(kRecordSlots, Bytes());
    if (!StreamRewind(stream)) {
        record.clear();
        return false;
    }
    // A whole record in one read; a list that ends early leaves the position where it was.
    if (StreamReadList(stream, record)) return true;
    record.clear();
    // One item at a time, so that a shorter record can be padded instead of refused.
    std::vector<Bytes> item(/*count=*/1);
    while (record.size() < kRecordSlots && !StreamAtEnd(stream)) {
        if (!StreamReadList(stream, item)) {
            record.clear();
            return false;
        }
        record.push_back(std::move(item[0]));
    }
    record.resize(kRecordSlots);
    return true;
}

bool WriteRequestRecord(StreamHandle stream, const RequestRecord& record) {
    if (!StreamRewind(stream)) return false;
    if (record.size() == kRecordSlots) return StreamWriteList(stream, record);
    RequestRecord shaped(kRecordSlots);
    for (size_t i = 0; i < kRecordSlots && i < record.size(); ++i) shaped[i] = record[i];
    return StreamWriteList(stream, shaped);
}

}  // namespace quorlith
