// RequestRecord: the seven Bytes slots that carry one request from WebAccess to its worker and
// the results back, serialised in a MemoryStream as a list (4-byte little-endian length, bytes).
#pragma once

#include <vector>

#include "text/Bytes.h"
#include "text/MemoryStream.h"

namespace quorlith {

using RequestRecord = std::vector<Bytes>;

inline constexpr size_t kRecordSlots = 7;

// The slots going in: the request as WebAccess writes it.
enum RequestSlot : size_t {
    kRequestUrl = 0,
    kRequestMethod = 1,   // "GET" or "POST"
    kRequestProxy = 2,    // proxy address, empty for a direct connection
    kRequestHeaders = 3,  // the caller's extra header lines
    kRequestBody = 4,     // the request body
    kRequestCookies = 5,  // the cookie text to send
    kRequestRedirects =
        6,  // "\xD5\xE6" (真) allows automatic redirects, anything else forbids them
};

// The slots coming back: the worker writes the response over three of the request's slots; the
// other four come back as they went in.
enum ResponseSlot : size_t {
    kResponseBody = 0,     // over kRequestUrl
    kResponseCookies = 1,  // the cookie text the response set, over kRequestMethod
    kResponseHeaders = 5,  // the raw response headers, over kRequestCookies
};

// Reads the record from the start of the stream: up to seven items, fewer padded with empty
// slots, items beyond the seventh left unread. False (record emptied) when the stream is not
// open or an item is cut short.
bool ReadRequestRecord(StreamHandle stream, RequestRecord& record);

// Rewinds the stream and writes exactly seven slots (padding or dropping). False when the
// stream is not open or cannot take the bytes.
bool WriteRequestRecord(StreamHandle stream, const RequestRecord& record);

}  // namespace quorlith
