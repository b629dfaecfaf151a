// Test pictures made in memory with Magick++, and the means to look at what came out.
#pragma once

#include <Magick++.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/Bytes.h"

namespace quorlith::testing_images {

// A picture whose left half is red and right half blue, encoded as kind says: an encoder's name
// ("PNG", "JPEG", "GIF", "BMP", "TIFF"); "ICO", an icon file holding the picture as PNG; or one
// of the variants "CmykJpeg", "ProgressiveJpeg", "CmykTiff", "LzwTiff", "AlphaPng" (half
// transparent), "PalettePng", "Png16" (16 bits a sample), "InterlacedPng", "PaletteBmp".
Bytes MakeImage(const std::string& kind, int width, int height);

// The hard case for the GIF encoder's colour reduction: every pixel a colour of its own (drawn at
// random, the same for every call), encoded as kind says ("PNG", "JPEG", "BMP", ...).
Bytes MakeRandomColours(const std::string& kind, int width, int height);

// A GIF of one frame per colour (0xRRGGBB), each frame filled with its colour.
Bytes MakeAnimatedGif(const std::vector<uint32_t>& colours, int width, int height);

// An eight-bit grey PNG, all black, written without the image library (whose size limits would
// refuse the pictures that test them). Only the first rowsOfData rows are in the data.
Bytes MakeGreyPng(uint32_t width, uint32_t height, uint32_t rowsOfData);

// MakeGreyPng's picture, every row present, whose image data goes on inflating to inflated bytes
// of zeros in all, far past the last row.
Bytes MakeGreyPngInflatingTo(uint32_t width, uint32_t height, size_t inflated);

// Decompression bombs: a few hundred bytes that declare width x height pixels.
Bytes MakeGifBomb(uint16_t width, uint16_t height);
Bytes MakePngBomb(uint32_t width, uint32_t height);  // two rows of data
// An icon file holding the PNG as its one picture, with the given size in its directory. With
// medicalMarker the PNG starts at offset 256 and "DICM" sits at offset 128, which is how a
// DICOM file announces itself to a reader that guesses formats from the bytes.
Bytes MakeIcoAroundPng(const Bytes& png, int directoryWidth, int directoryHeight,
                       bool medicalMarker = false);
// A GIF whose first frame is an ordinary width x height picture and whose second frame
// declares 60000 x 60000 pixels.
Bytes MakeGifWithBombSecondFrame(int width, int height);

// Metadata added to an encoded picture until it holds about totalBytes (at least one copy):
// PNG chunks of the type and data after IHDR; JPEG segments of the marker (0xE1 for Exif, 0xFE
// for a comment) and payload after SOI; GIF extensions of the label (0xFE comment, 0xFF
// application, 0x01 plain text) with the data as sub-blocks, after the global colour table.
Bytes AddPngChunks(const Bytes& png, const std::string& type, const std::string& data,
                   size_t totalBytes);
Bytes AddJpegSegments(const Bytes& jpeg, uint8_t marker, const std::string& payload,
                      size_t totalBytes);
Bytes AddGifExtensions(const Bytes& gif, uint8_t label, const std::string& data, size_t totalBytes);
// The data of a PNG text or profile chunk compressed to a few KB that inflates to inflated
// zero bytes: "Comment\0", compression method 0, then the deflated zeros (zTXt and iCCP share
// this layout).
std::string CompressedChunkData(size_t inflated);
// The PNG with its image data cut into IDAT chunks of at most chunkBytes each.
Bytes SplitIdat(const Bytes& png, size_t chunkBytes);
// The picture of MakeImage("TIFF", ...) carrying a profile of that many bytes under the name
// ("ICM" for a colour profile, "XMP", "IPTC").
Bytes MakeTiffWithProfile(const std::string& profile, size_t bytes, int width, int height);
// The GIF with everything after its screen and colour table repeated, trailer excepted, until it
// holds about totalBytes: one frame becomes thousands.
Bytes RepeatGifFrames(const Bytes& gif, size_t totalBytes);
// A Windows bitmap whose pixels are the PNG (compression 5), as the bitmap format allows.
Bytes MakeBmpAroundPng(const Bytes& png, int width, int height);

struct Decoded {
    bool ok = false;
    size_t columns = 0;
    size_t rows = 0;
    size_t frames = 0;
    Magick::Image first;
};

// Reads encoded bytes back with the named decoder forced, every frame.
Decoded DecodeAs(const Bytes& encoded, const std::string& format);

// Red, green and blue of a pixel, 0..255.
struct Rgb {
    int red, green, blue;
};
Rgb PixelAt(const Magick::Image& image, size_t x, size_t y);

}  // namespace quorlith::testing_images
