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
