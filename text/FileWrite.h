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
// The file is written in place: a write that fails midway can leave it partly written. The path is
// code page 936 text; on Windows it names the file as the same characters in UTF-16 (a path that
// is no valid code page 936 text is a failure there).
bool WriteBytesToFile(const Text& path, const Bytes& bytes);

}  // namespace quorlith
