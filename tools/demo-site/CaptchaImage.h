// The demo site's captcha pictures: four digits drawn with GraphicsMagick over light noise.
#pragma once

#include <optional>
#include <string>

namespace demosite {

enum class PictureFormat { kPng, kJpeg };

// Call once, before any thread starts. False when no font for the digits is found.
bool InitCaptchaImages(const char* programPath);

// The digits drawn as an encoded picture; nothing when drawing failed.
std::optional<std::string> DrawCaptcha(const std::string& digits, PictureFormat format);

}  // namespace demosite
