#include "image/ImageLibrary.h"

#include <Magick++.h>

#include <mutex>

namespace quorlith {

namespace {

// Everything this process asks of the image library happens in memory, so no file, program or
// URL it might be talked into opening by a crafted image is ever legitimate.
unsigned int RefuseAccess(const MagickLib::ConfirmAccessMode, const char*,
                          MagickLib::ExceptionInfo*) {
    return MagickFail;
}

thread_local const ImageWorkBound* currentBound = nullptr;

// Every reader, quantizer and writer reports its progress here; failing stops it. The exception
// is left alone: some callers hand in one that is not theirs to fill, and the work's own caller
// checks ImageWorkBound::Spent afterwards.
MagickPassFail StopWhenSpent(const char*, const MagickLib::magick_int64_t,
                             const MagickLib::magick_uint64_t, MagickLib::ExceptionInfo*) {
    return ImageWorkBound::Spent() ? MagickFail : MagickPass;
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
        MagickLib::SetMonitorHandler(StopWhenSpent);
    });
}

bool ImageSizeAllowed(uint64_t columns, uint64_t rows) {
    if (columns == 0 || rows == 0) return false;
    if (columns > static_cast<uint64_t>(kMaxImageSide)) return false;
    if (rows > static_cast<uint64_t>(kMaxImageSide)) return false;
    return columns * rows <= static_cast<uint64_t>(kMaxImagePixels);
}

ImageWorkBound::ImageWorkBound(std::chrono::steady_clock::time_point deadline,
                               const std::atomic<bool>* abandoned)
    : deadline_(deadline), abandoned_(abandoned), outer_(currentBound) {
    currentBound = this;
}

ImageWorkBound::~ImageWorkBound() {
    currentBound = outer_;
}

bool ImageWorkBound::Spent() {
    const ImageWorkBound* bound = currentBound;
    if (bound == nullptr) return false;
    if (bound->abandoned_ != nullptr && bound->abandoned_->load()) return true;
    return std::chrono::steady_clock::now() >= bound->deadline_;
}

}  // namespace quorlith
