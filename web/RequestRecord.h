// RequestRecord: the seven Bytes slots that carry one request from WebAccess to its worker and
// the results back, serialised in a MemoryStream as a list (4-byte little-endian length, bytes).
#pragma once

#include <vector>

#include "text/Bytes.h"
#include "text/MemoryStream.h"

namespace quorlith {

using RequestRecord = std::vector<Bytes>;

inline constexpr size_t kRecordSlots = 7;

// Slot meanings on the way in / on the way back.
enum RecordSlot : size_t {
    kSlotUrl = 0,       // the URL / the response body
    kSlotMethod = 1,    // "GET" or "POST" / the cookie text the response set
    kSlotProxy = 2,     // proxy address, empty for a direct connection
    kSlotHeaders = 3,   // the caller's extra header lines
    kSlotBody = 4,      // the request body
    kSlotCookies = 5,   // the cookie text to send / the raw response headers
    kSlotRedirects = 6  // "\xD5\xE6" (真) allows automatic redirects, anything else forbids them
};

// Reads the record from the start of the stream: up to seven items, fewer padded with empty
// slots, items beyond the seventh left unread. False (record emptied) when the stream is not
// open or an item is cut short.
bool ReadRequestRecord(StreamHandle stream, RequestRecord& record);

// Rewinds the stream and writes exactly seven slots (padding or dropping). False when the
// stream is not open or cannot take the bytes.
bool WriteRequestRecord(StreamHandle stream, const RequestRecord& record);

}  // namespace quorlith
