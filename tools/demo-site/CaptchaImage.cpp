/*
 * Draws a picture of digits with ImageMagick for the demo site. InitCaptchaImages starts the
 * library and picks the first font file that exists. DrawCaptcha later draws its text with that
 * font. DrawCaptcha paints six random grey lines, then each digit in a random dark colour at a
 * slightly varied height. It encodes the result as PNG or JPEG bytes. A mutex lets only one
 * picture be drawn at a time, and any exception from the library gives no picture.
 */
#include "CaptchaImage.h"

#include <Magick++.h>

#include <csignal>
#include <filesystem>
#include <list>
#include <mutex>
#include <random>

namespace demosite {

namespace {

// Debian font packages; the first one present draws the digits.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// Empty until InitCaptchaImages finds a file; it stays empty when no listed file exists.
std::string fontFile;
std::mutex drawing;  // one picture at a time: the server answers on several threads

constexpr int kWidth = 96;
constexpr int kHeight = 40;

}  // namespace

bool InitCaptchaImages(const char* programPath) {
    Magick::InitializeMagick(programPath);
    // The library catches the stop signals to tidy up its temporary files, of which this
    // program has none; the site just ends.
    for (int stop : {SIGHUP, SIGINT, SIGTERM}) std::signal(stop, SIG_DFL);
    // Tried in list order, so the first listed file wins when both exist.
    for (const char* file : kFontFiles) {
        if (std::filesystem::exists(file)) {
            fontFile = file;
            return true;
        }
    }
    return false;
}

std::optional<std::string> DrawCaptcha(const std::string& digits, PictureFormat format) {
    std::lock_guard<std::mutex> lock(drawing);
    // A new generator is seeded for each picture, so two pictures never share noise or colours by
    // construction.
    std::random_device seed;
    std::mt19937 random(seed());
    auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    try {
        Magick::Image picture(Magick::Geometry(kWidth, kHeight), Magick::Color("#f4f4ec"));
        std::list<Magick::Drawable> noise;
        noise.push_back(Magick::DrawableStrokeWidth(1));
        for (int i = 0; i < 6; ++i) {
            noise.push_back(Magick::DrawableStrokeColor(Magick::ColorRGB(
                between(150, 220) / 255.0, between(150, 220) / 255.0, between(150, 220) / 255.0)));
            noise.push_back(Magick::DrawableLine(between(0, kWidth), between(0, kHeight),
                                                 between(0, kWidth), between(0, kHeight)));
        }
        picture.draw(noise);

        std::list<Magick::Drawable> text;
        text.push_back(Magick::DrawableFont(fontFile));
        text.push_back(Magick::DrawablePointSize(26));
        text.push_back(Magick::DrawableStrokeColor(Magick::Color()));
        // Digit i starts at x = 6 + 22·i, so four digits begin at 6, 28, 50 and 72 of the 96
        // pixels. The baseline varies from 27 to 33 of 40.
        for (size_t i = 0; i < digits.size(); ++i) {
            text.push_back(Magick::DrawableFillColor(Magick::ColorRGB(
                between(0, 90) / 255.0, between(0, 90) / 255.0, between(60, 140) / 255.0)));
            text.push_back(Magick::DrawableText(6 + 22 * static_cast<double>(i),
                                                30 + between(-3, 3), digits.substr(i, 1)));
        }
        picture.draw(text);

        // Any format other than kPng is written as JPEG.
        picture.magick(format == PictureFormat::kPng ? "PNG" : "JPEG");
        Magick::Blob blob;
        picture.write(&blob);
        return std::string(static_cast<const char*>(blob.data()), blob.length());
    } catch (const std::exception&) {
        // A failure while drawing or encoding gives nullopt rather than a partial picture.
        return std::nullopt;
    }
}

}  // namespace demosite
