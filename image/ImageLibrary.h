// The image library's set-up and the bounds on a picture that may be decoded. They sit apart
// from the decoder so that the window, which shows what the decoder produced, can check its own
// limits against them without the image library's headers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace quorlith {

// Sets GraphicsMagick up without its signal handlers, sets its process-wide bounds on a decode
// below and forbids it any file, program or URL access, since everything here happens in memory;
// never torn down. Only the first call does anything (std::call_once), on whichever thread makes
// it, and ReencodeImage makes it itself when no one has. The program calls it at start-up on its
// main thread (RunQuorlith, app/Startup.cpp), right after InitWebAccess and before the
// QApplication; the image, app and hostile test binaries and the benchmarks that re-encode call
// it from their main() before the first test or benchmark runs, the image fuzz target on its
// first input.
void InitImageLibrary();

// Bounds on a decoded picture: a side of at most kMaxImageSide pixels, at most kMaxImagePixels
// in all, and kMaxImageMemory bytes of pixel memory; pixels never go to disk. A captcha is a
// hundred pixels or so across. The bounds keep the re-encoding of the largest picture allowed,
// random colours in every pixel, under half a second (about 0.3 s on the 2-core development
// machine: GIF's colour reduction and dithering take time by the pixel), and the GIF it gives
// within what the picture box decodes (window/PictureBox.cpp checks that).
inline constexpr int64_t kMaxImageSide = 1024;
inline constexpr int64_t kMaxImagePixels = int64_t{768} * 512;
inline constexpr int64_t kMaxImageMemory = int64_t{512} << 20;

// True when a picture of that many columns and rows may be decoded (neither may be zero).
bool ImageSizeAllowed(uint64_t columns, uint64_t rows);

// While one lives on a thread, the image library's work on that thread (a decode, a colour
// reduction, an encode) fails once the deadline has passed or abandoned (may be null) turns
// true: at the library's next progress report where a step makes them, and between the steps
// of a re-encoding (DecodeFirstFrame and ReencodeImage check Spent), so that an abandoned
// re-encoding winds down by itself instead of running on unseen. No step runs longer than the
// picture bounds allow.
class ImageWorkBound {
public:
    ImageWorkBound(std::chrono::steady_clock::time_point deadline,
                   const std::atomic<bool>* abandoned);
    ~ImageWorkBound();
    ImageWorkBound(const ImageWorkBound&) = delete;
    ImageWorkBound& operator=(const ImageWorkBound&) = delete;

    // True when the work on the calling thread should stop.
    static bool Spent();

private:
    std::chrono::steady_clock::time_point deadline_;
    const std::atomic<bool>* abandoned_;
    const ImageWorkBound* outer_;
};

}  // namespace quorlith
