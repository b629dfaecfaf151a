#include "image/ImageDecode.h"

#include <string>

#include "image/ImageSignature.h"
#include "image/MetadataStrip.h"

namespace quorlith {

namespace {

// The reader is named by a "FORMAT:" prefix as well as by magick: the prefix is what makes the
// library trust the name instead of guessing the format from the bytes.
void PrepareReader(Magick::Image& image, const std::string& reader) {
    image.quiet(true);  // warnings (a truncated scan, an odd chunk) do not spoil a decoded picture
    image.subImage(0);
    image.subRange(1);  // the first frame only: a GIF of thousands of frames stops after one
    image.magick(reader);
    image.fileName(reader + ":");
}

}  // namespace

bool DecodeFirstFrame(const Bytes& image, Magick::Image& decoded) {
    const ImageFormat format = SniffImageFormat(image.view());
    if (format == ImageFormat::kNone) return false;
    const std::string reader(DecoderName(format));
    const Bytes pixelsOnly = StripMetadata(format, image.view());
    if (pixelsOnly.empty()) return false;
    try {
        const Magick::Blob blob(pixelsOnly.data(), pixelsOnly.view().size());

        Magick::Image probe;
        PrepareReader(probe, reader);
        probe.ping(blob);
        if (!ImageSizeAllowed(probe.columns(), probe.rows())) return false;

        Magick::Image picture;
        PrepareReader(picture, reader);
        picture.read(blob);
        // A reader stopped by the time bound may still hand back the rows it had.
        if (ImageWorkBound::Spent()) return false;
        if (!ImageSizeAllowed(picture.columns(), picture.rows())) return false;
        // CMYK (and other) pixels would otherwise go out as a CMYK JPEG or TIFF, which many
        // viewers show with inverted or wrong colours; a decoded picture is RGB from here on.
        if (picture.colorSpace() != Magick::RGBColorspace) {
            picture.colorSpace(Magick::RGBColorspace);
        }
        decoded = picture;
        return true;
    } catch (...) {
        // Magick++ reports errors, and warnings unless quiet, as exceptions of its own; a failed
        // allocation arrives as std::bad_alloc. Each is a picture we cannot show.
        return false;
    }
}

}  // namespace quorlith
