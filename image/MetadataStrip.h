// StripMetadata: takes out of a picture everything but what its pixels need, before the image
// library reads it. Readers expand metadata as eagerly as pixels but no bound looks at it: a PNG
// of compressed text chunks inflates to gigabytes, a GIF of thousands of comment blocks is
// concatenated block by block, and neither is ever shown. One linear walk over the bytes, each
// length checked against what is left; whole chunks and segments are dropped, the rest is copied
// unchanged (PNG checksums cover single chunks, so none needs recomputing), but for PNG's image
// data.
//
//   PNG   keeps IHDR (as the first chunk), the first PLTE and tRNS, IEND and the image data;
//         drops repeats and every other chunk (text,
//         compressed and international text, ICC profile, gamma, animation, private chunks ...)
//         and whatever follows IEND. The image data is inflated only as far as the header's
//         rows reach and packed anew into one IDAT: the reader would inflate a stream to its end
//         however far past the last row it goes. The data stops at a chunk whose checksum is
//         wrong, where the reader would stop. A header beyond the decode bounds (refused by its
//         size) leaves the data as it is.
//   JPEG  keeps every marker a decoder reads, APP0 only as JFIF and APP14 only as Adobe (both
//         say how to read the colours); drops COM, every other APPn (Exif, XMP, ICC, Photoshop)
//         and whatever follows EOI.
//   GIF   keeps the screen, colour tables, images and graphic control extensions; drops comment,
//         application and plain-text extensions and whatever follows the trailer.
//   ICO   rebuilt with each PNG it holds stripped as above; bitmaps are copied.
//   BMP   copied, unless its pixels are a PNG or JPEG in disguise (compression 4 or 5), which
//         is refused; a bitmap's own headers hold nothing that is expanded.
//   TIFF  copied: its tags are stored uncompressed, so reading them costs no more than their
//         bytes, which the picture's size bound covers.
//
// A walk that meets a length running past the end or bytes that fit no structure stops there:
// the part walked so far is kept (a picture cut short stays cut short for the decoder to judge)
// and a kept chunk or segment cut off by the end is kept as far as it goes. Nothing unwalked is
// ever passed on. The work is linear in the picture's bytes and the image data its header
// calls for, both bounded.
#pragma once

#include <string_view>

#include "image/ImageSignature.h"
#include "text/Bytes.h"

namespace quorlith {

// The picture without its metadata; empty Bytes for a format the decoder does not take
// (kNone) or a picture that must be refused.
//   StripMetadata(ImageFormat::kPng, png_with_text).view() == png_without_text.view()
Bytes StripMetadata(ImageFormat format, std::string_view picture);

}  // namespace quorlith
