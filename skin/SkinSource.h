// The sources a skin is built from: a 24- or 32-bit uncompressed bitmap file
// for the caption, and a small text description of the rest:
//   # comment
//   bitmap = caption.bmp        (relative to the description's folder)
//   caption_height = 24
//   frame_width = 2
//   frame_color = #1F3F6F       (#RRGGBB)
//   client_color = #EEF2F8
//   slice_left = 10
//   slice_right = 10
// Every key is required once; unknown keys are errors.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "skin/SkinFile.h"

namespace nmb {
namespace skin {

struct SkinDescription {
  std::string bitmapFile;
  SkinData values;  // everything but the caption bitmap
};

// False with a message naming the line on any error.
bool ParseSkinDescription(const std::string& text, SkinDescription& out, std::string& error);

// Reads a BMP file's bytes (uncompressed, 24 or 32 bits per pixel, either
// row order) into a top-down blue-green-red bitmap within the skin limits.
bool ReadBitmapFile(const std::vector<uint8_t>& bytes, SkinBitmap& out, std::string& error);

}  // namespace skin
}  // namespace nmb
