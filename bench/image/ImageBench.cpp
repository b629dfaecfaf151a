// ReencodeImage per call: the captcha's case, a 120 x 56 PNG to GIF (goal: well under one
// millisecond), drawn as the site draws it and, as the hard case, strewn with dots of random
// colours; the largest picture the bounds allow, every pixel a random colour, to GIF (goal: at
// most half a second); and a 768 x 512 photo-like JPEG to each of the five formats. "colours"
// counts the distinct colours of the source: above 256 the GIF encoder must reduce them.
//
// BM_PairedPngToGif sets ReencodeImage beside the peer inside the process, the bare library call
// that turns the same drawn PNG into a GIF with the same decoder and colour reduction but nothing
// checked or bounded, in alternation.
// --write-captcha=FILE writes that PNG to FILE first, so that a command-line converter can be
// timed on the very same bytes.
#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchPairs.h"
#include "image/ImageLibrary.h"
#include "image/ImageReencode.h"

namespace quorlith {
namespace {

Bytes Encode(int width, int height, const std::vector<unsigned char>& rgb, const char* format) {
    Magick::Image image;
    image.read(static_cast<unsigned int>(width), static_cast<unsigned int>(height), "RGB",
               Magick::CharPixel, rgb.data());
    image.magick(format);
    image.fileName(std::string(format) + ":");
    Magick::Blob blob;
    image.write(&blob);
    return Bytes(blob.data(), blob.length());
}

// Drawn like the site's captcha: a pale ground, six thin noise lines in light colours and five
// dark stroked glyphs, all antialiased, so that the picture holds a few hundred shades.
Bytes DrawnCaptchaPng() {
    const int width = 120, height = 56;
    std::mt19937 random(7);
    auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Magick::Image picture(Magick::Geometry(width, height), Magick::ColorRGB(0.957, 0.957, 0.925));
    std::list<Magick::Drawable> drawing;
    drawing.push_back(Magick::DrawableStrokeWidth(1));
    for (int i = 0; i < 6; ++i) {
        drawing.push_back(Magick::DrawableStrokeColor(Magick::ColorRGB(
            between(150, 220) / 255.0, between(150, 220) / 255.0, between(150, 220) / 255.0)));
        drawing.push_back(Magick::DrawableLine(between(0, width), between(0, height),
                                               between(0, width), between(0, height)));
    }
    drawing.push_back(Magick::DrawableStrokeWidth(3));
    drawing.push_back(Magick::DrawableFillColor(Magick::Color()));  // strokes only
    for (int glyph = 0; glyph < 5; ++glyph) {
        drawing.push_back(Magick::DrawableStrokeColor(Magick::ColorRGB(
            between(0, 90) / 255.0, between(0, 90) / 255.0, between(60, 140) / 255.0)));
        const double left = 8 + 22 * glyph, top = 10 + between(-3, 3);
        std::list<Magick::Coordinate> stroke;
        for (int point = 0; point < 4; ++point) {
            stroke.emplace_back(left + between(0, 14), top + point * 11 + between(-2, 2));
        }
        drawing.push_back(Magick::DrawableBezier(stroke));
    }
    picture.draw(drawing);
    picture.magick("PNG");
    picture.fileName("PNG:");
    Magick::Blob blob;
    picture.write(&blob);
    return Bytes(blob.data(), blob.length());
}

// The hard case for colour reduction: the same size with 300 dots of random colours strewn over
// a pale ground, so that the shades span the whole colour cube.
Bytes NoisyCaptchaPng() {
    const int width = 120, height = 56;
    std::vector<unsigned char> rgb(width * height * 3, 240);
    std::mt19937 random(7);
    for (int dot = 0; dot < 300; ++dot) {
        unsigned char* p = &rgb[(random() % (width * height)) * 3];
        p[0] = static_cast<unsigned char>(random());
        p[1] = static_cast<unsigned char>(random());
        p[2] = static_cast<unsigned char>(random());
    }
    return Encode(width, height, rgb, "PNG");
}

// The largest picture ReencodeImage accepts, each pixel a random colour: the slowest picture to
// reduce to GIF's 256 colours, in PNG, JPEG (which blurs the colours a little) or BMP.
Bytes LargestRandomPicture(const char* format) {
    const int width = static_cast<int>(kMaxImageSide);
    const int height = static_cast<int>(kMaxImagePixels / kMaxImageSide);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    std::mt19937 random(13);
    for (unsigned char& sample : rgb) sample = static_cast<unsigned char>(random());
    return Encode(width, height, rgb, format);
}

// Smooth gradients and soft shapes, a fine texture (foliage, fabric) and sensor-like noise, so
// that the JPEG is about as large as a photograph of that size.
Bytes PhotoJpeg() {
    const int width = 768, height = 512;
    std::vector<unsigned char> rgb(width * height * 3);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 9.0);
    auto clamp = [](double v) {
        return static_cast<unsigned char>(std::fmin(255, std::fmax(0, v)));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = x / double(width), v = y / double(height);
            const double hill = 60 * std::sin(6 * u + 2 * v) * std::cos(4 * v - u) +
                                25 * std::sin(0.9 * x + 0.3 * y) * std::sin(0.21 * y - 0.05 * x);
            unsigned char* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
            p[0] = clamp(90 + 120 * v + hill + noise(random));
            p[1] = clamp(140 + 60 * u - 0.5 * hill + noise(random));
            p[2] = clamp(200 - 130 * v + 0.3 * hill + noise(random));
        }
    }
    return Encode(width, height, rgb, "JPEG");
}

const char* const kFormatNames[] = {"", "BMP", "JPEG", "GIF", "TIFF", "PNG"};

void CaptchaToGif(benchmark::State& state, const Bytes& png) {
    Magick::Image decoded;
    decoded.read(Magick::Blob(png.data(), png.view().size()));
    Bytes out;
    for (auto _ : state) {
        if (!ReencodeImage(png, 3, Text(), &out)) state.SkipWithError("re-encoding failed");
        benchmark::DoNotOptimize(out);
    }
    state.counters["colours"] = static_cast<double>(decoded.totalColors());
    state.counters["in_bytes"] = png.size();
    state.counters["out_bytes"] = out.size();
}

void BM_CaptchaPngToGif(benchmark::State& state) {
    static const Bytes png = DrawnCaptchaPng();
    CaptchaToGif(state, png);
}
BENCHMARK(BM_CaptchaPngToGif)->Unit(benchmark::kMicrosecond);

// The bare library call with the settings ReencodeImage gives the library
// (image/ImageDecode.cpp, image/ImageReencode.cpp): the PNG decoder named rather than guessed,
// the colours reduced to GIF's 256 in a colour tree four levels deep with dithering, the GIF
// encoder named, a blob written. Nothing is checked or bounded.
size_t LibraryPngToGif(const Bytes& png) {
    constexpr size_t kGifColours = 256;
    constexpr size_t kGifTreeDepth = 4;
    Magick::Image picture;
    picture.magick("PNG");
    picture.fileName("PNG:");
    picture.read(Magick::Blob(png.data(), png.view().size()));
    picture.quantizeColors(kGifColours);
    picture.quantizeTreeDepth(kGifTreeDepth);
    picture.quantizeDither(true);
    picture.quantize();
    picture.magick("GIF");
    picture.fileName("GIF:");
    Magick::Blob blob;
    picture.write(&blob);
    benchmark::DoNotOptimize(blob.data());
    return blob.length();
}

// ReencodeImage and the bare library call on the same drawn PNG, one of each per iteration, which
// one goes first alternating. Counters: the medians of both series in microseconds
// ("reencode_us", "library_us") and their ratio.
void BM_PairedPngToGif(benchmark::State& state) {
    static const Bytes png = DrawnCaptchaPng();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, library;
    bool oursFirst = false;
    Bytes out;
    for (auto _ : state) {
        double oursUs = 0, libraryUs = 0;
        bool encoded = true;
        for (int turn = 0; turn < 2; ++turn) {
            const Clock::time_point start = Clock::now();
            if ((turn == 0) == oursFirst) {
                encoded = ReencodeImage(png, 3, Text(), &out) && encoded;
                benchmark::DoNotOptimize(out);
                oursUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            } else {
                encoded = LibraryPngToGif(png) > 0 && encoded;
                libraryUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            }
        }
        oursFirst = !oursFirst;
        if (!encoded) {
            state.SkipWithError("re-encoding failed");
            break;
        }
        ours.push_back(oursUs);
        library.push_back(libraryUs);
        state.SetIterationTime((oursUs + libraryUs) / 1e6);
    }
    bench::SetPairedMedians(state, "reencode_us", ours, "library_us", library);
}
BENCHMARK(BM_PairedPngToGif)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_NoisyCaptchaPngToGif(benchmark::State& state) {
    static const Bytes png = NoisyCaptchaPng();
    CaptchaToGif(state, png);
}
BENCHMARK(BM_NoisyCaptchaPngToGif)->Unit(benchmark::kMicrosecond);

void BM_LargestPictureToGif(benchmark::State& state) {
    static const char* const kSources[] = {"PNG", "JPEG", "BMP"};
    const char* source = kSources[state.range(0)];
    const Bytes picture = LargestRandomPicture(source);
    Bytes out;
    for (auto _ : state) {
        if (!ReencodeImage(picture, 3, Text(), &out)) state.SkipWithError("re-encoding failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(source);
    state.counters["in_bytes"] = picture.size();
    state.counters["out_bytes"] = out.size();
}
BENCHMARK(BM_LargestPictureToGif)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_PhotoJpegTo(benchmark::State& state) {
    static const Bytes jpeg = PhotoJpeg();
    const int32_t code = static_cast<int32_t>(state.range(0));
    Bytes out;
    for (auto _ : state) {
        if (!ReencodeImage(jpeg, code, Text(), &out)) state.SkipWithError("re-encoding failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(kFormatNames[code]);
    state.counters["in_bytes"] = jpeg.size();
    state.counters["out_bytes"] = out.size();
}
BENCHMARK(BM_PhotoJpegTo)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlith

namespace {

// Takes --write-captcha=FILE out of the arguments and writes the drawn captcha PNG there.
bool WriteCaptchaIfAsked(int& argc, char** argv) {
    constexpr const char kFlag[] = "--write-captcha=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
        const char* file = argv[i] + sizeof kFlag - 1;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        const quorlith::Bytes png = quorlith::DrawnCaptchaPng();
        std::ofstream out(file, std::ios::binary);
        out.write(png.data(), png.size());
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", file);
            return false;
        }
        return true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    quorlith::InitImageLibrary();
    if (!WriteCaptchaIfAsked(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
