// StripMetadata on arbitrary bytes, under every format: whatever it gives starts as the format
// does (or is empty), and stripping what it gave changes nothing, so no chunk, segment or
// extension it should drop survives it, whatever the walk met on the way.
#include "FuzzInput.h"
#include "image/ImageSignature.h"
#include "image/MetadataStrip.h"

using namespace quorlith;
using quorlith::fuzz::Require;

namespace {

constexpr ImageFormat kFormats[] = {ImageFormat::kPng, ImageFormat::kJpeg, ImageFormat::kGif,
                                    ImageFormat::kIco, ImageFormat::kBmp,  ImageFormat::kTiff};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The format the decoder would pick, or, for bytes that name none, one chosen by the first
    // byte: the walks must hold up on input their signature check would never let through.
    ImageFormat format = SniffImageFormat(bytes);
    if (format == ImageFormat::kNone) {
        fuzz::FuzzInput in(data, size);
        format = kFormats[in.Byte() % std::size(kFormats)];
    }
    const Bytes stripped = StripMetadata(format, bytes);
    if (stripped.empty()) return 0;
    if (format == ImageFormat::kPng) Require(stripped.view().starts_with("\x89PNG\r\n\x1A\n"));
    if (format == ImageFormat::kJpeg) Require(stripped.view().starts_with("\xFF\xD8"));
    if (format == ImageFormat::kGif) Require(stripped.view().starts_with("GIF8"));
    Require(StripMetadata(format, stripped.view()) == stripped);
    return 0;
}
