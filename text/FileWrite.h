// WriteBytesToFile: puts bytes into a file on disk.
//
// Example:
//   const Bytes picture(std::string_view("GIF89a..."));
//   WriteBytesToFile("/tmp/captcha.gif", picture);
#pragma once

#include "text/Bytes.h"
#include "text/Text.h"

namespace quorlith {

// Creates or truncates the file and writes the bytes. False for an empty path or a failed write.
// The file is written in place: a write that fails midway can leave it partly written.
bool WriteBytesToFile(const Text& path, const Bytes& bytes);

}  // namespace quorlith
