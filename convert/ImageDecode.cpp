#include "convert/ImageDecode.h"

#include <mutex>
#include <string>

#include "convert/ImageReencode.h"  // InitImageLibrary
#include "convert/ImageSignature.h"

namespace quorlith {

namespace {

// Everything this process asks of the image library happens in memory, so no file, program or
// URL it might be talked into opening by a crafted image is ever legitimate.
unsigned int RefuseAccess(const MagickLib::ConfirmAccessMode, const char*,
                          MagickLib::ExceptionInfo*) {
    return MagickFail;
}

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

void InitImageLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        // Without the library's signal handlers: they would exit the process on signals that Qt
        // and the test runner handle themselves.
        MagickLib::InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
        MagickLib::DestroyExceptionInfo(&exception);

        MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, kMaxImageSide);
        MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, kMaxImageSide);
        MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, kMaxImagePixels);
        MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, kMaxImageMemory);
        MagickLib::SetMagickResourceLimit(MagickLib::MapResource, 0);
        MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, 0);
        // Pictures here are small; worker threads would only contend for a busy machine.
        MagickLib::SetMagickResourceLimit(MagickLib::ThreadsResource, 1);
        MagickLib::MagickSetConfirmAccessHandler(RefuseAccess);
    });
}

bool ImageSizeAllowed(uint64_t columns, uint64_t rows) {
    if (columns == 0 || rows == 0) return false;
    if (columns > static_cast<uint64_t>(kMaxImageSide)) return false;
    if (rows > static_cast<uint64_t>(kMaxImageSide)) return false;
    return columns * rows <= static_cast<uint64_t>(kMaxImagePixels);
}

bool DecodeFirstFrame(const Bytes& image, Magick::Image& decoded) {
    const ImageFormat format = SniffImageFormat(image.view());
    if (format == ImageFormat::kNone) return false;
    const std::string reader(DecoderName(format));
    try {
        const Magick::Blob blob(image.data(), image.view().size());

        Magick::Image probe;
        PrepareReader(probe, reader);
        probe.ping(blob);
        if (!ImageSizeAllowed(probe.columns(), probe.rows())) return false;

        Magick::Image picture;
        PrepareReader(picture, reader);
        picture.read(blob);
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
