// MemoryStream: an in-memory byte stream with one position, named by a handle from a
// process-wide table of open streams. The table is locked around every lookup, entry and
// removal, so streams may be opened, used and closed on several threads at once; one stream is
// used by one thread at a time. A handle not in the table: Rewind, WriteList, ReadList and
// WriteText give false, AtEnd gives true, ReadLine gives empty, Close does nothing.
//
// Example:
//   const StreamHandle h = StreamOpen();
//   StreamWriteList(h, {Bytes(std::string_view("GET")), Bytes(std::string_view("/"))});
//   StreamRewind(h);
//   std::vector<Bytes> items(2);  // as many items are read as the list holds
//   StreamReadList(h, items);     // items: "GET", "/"
//   StreamClose(h);
#pragma once

#include <cstdint>
#include <vector>

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

using StreamHandle = int64_t;  // never 0 for an open stream

StreamHandle StreamOpen();
void StreamClose(StreamHandle handle);
bool StreamRewind(StreamHandle handle);
// Each item as a 4-byte little-endian length and its bytes; no count in front.
// On failure the position goes back to where the write began.
bool StreamWriteList(StreamHandle handle, const std::vector<Bytes>& list);
// Reads list.size() items; false when the stream ends before the last one, with the position
// restored and every item of the list emptied.
bool StreamReadList(StreamHandle handle, std::vector<Bytes>& list);
bool StreamWriteText(StreamHandle handle, const Text& text);
// At or past the end; with stopAtMarker also on a 0x00 or 0x1A byte.
bool StreamAtEnd(StreamHandle handle, bool stopAtMarker = false);
// The next line: up to LF (consumed), 0x00 or 0x1A (left unread) or the end; one trailing CR
// removed. A byte 0x80 or above takes the next byte with it.
Text StreamReadLine(StreamHandle handle);

// The most bytes a stream may hold; a write that would go beyond it fails. The limit is 2^31 - 1
// and is lowered only by tests of that failure (a negative value restores the default).
void StreamSetByteLimit(int64_t limit);

}  // namespace quorlith
