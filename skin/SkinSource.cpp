/*
 * Turns the two skin sources into skin values. ParseSkinDescription reads key = value lines into a
 * SkinData that lacks its bitmap, and ReadBitmapFile converts BMP bytes into the skin's top-down
 * three-byte pixel rows. Both reset their output first, stop at the first problem, describe it in
 * the error string and return false. Numeric limits come from the skin file's hard limits, so
 * parsed values meet ValidateSkinData's ranges. The one exception is the slice sum against the
 * bitmap width, which needs the bitmap.
 */
#include "skin/SkinSource.h"

#include <cstdlib>

namespace nmb {
namespace skin {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines parse like LF lines; a
// string holding only these becomes empty.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool ParseNumber(const std::string& text, uint32_t limit, uint32_t& value) {
  // Only unsigned decimal digits are accepted, and nine digits at most keep the value below 10^9,
  // so the uint32_t accumulation cannot overflow; leading zeros pass, as in "007" giving 7.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value <= limit;
}

// "#RRGGBB" to 0x00BBGGRR.
bool ParseColor(const std::string& text, uint32_t& value) {
  if (text.size() != 7 || text[0] != '#') return false;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return false;
    rgb = (rgb << 4) | d;
  }
  // Example: "#1F3F6F" gives rgb 0x1F3F6F and value 0x6F3F1F, with red in the low byte as the skin
  // file stores it.
  value = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return true;
}

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

bool ParseSkinDescription(const std::string& text, SkinDescription& out, std::string& error) {
  out = SkinDescription();
  const char* keys[] = {"bitmap", "caption_height", "frame_width", "frame_color", "client_color", "slice_left",
                        "slice_right"};
  bool seen[7] = {};
  size_t lineNumber = 0;
  size_t at = 0;
  // Runs while at <= size so a last line without a newline is still read; text ending in a newline
  // yields one final empty line, which is skipped.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    // Blank and '#' lines are skipped but still counted, so the line numbers in error messages
    // match the file.
    if (line.empty() || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Only the first '=' splits the line, so a value may itself contain '='.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      error = where + "expected key = value";
      return false;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    // The index into keys picks the switch case below, so both must keep the same order.
    size_t index = 0;
    while (index < 7 && key != keys[index]) ++index;
    if (index == 7) {
      error = where + "unknown key '" + key + "'";
      return false;
    }
    // A key given twice fails even when both values agree.
    if (seen[index]) {
      error = where + "'" + key + "' given twice";
      return false;
    }
    seen[index] = true;
    uint32_t number = 0;
    bool ok = true;
    switch (index) {
      case 0:
        out.bitmapFile = value;
        ok = !value.empty();
        break;
      case 1:
        // Caption height must lie from 8 to 64 inclusive: "70" fails the limit and "4" fails the
        // minimum.
        ok = ParseNumber(value, MaxCaptionHeight, number) && number >= MinCaptionHeight;
        out.values.captionHeight = static_cast<uint16_t>(number);
        break;
      case 2:
        ok = ParseNumber(value, MaxFrameWidth, number);
        out.values.frameWidth = static_cast<uint16_t>(number);
        break;
      case 3: ok = ParseColor(value, out.values.frameColor); break;
      case 4: ok = ParseColor(value, out.values.clientColor); break;
      case 5:
        // Each slice is bounded only by the bitmap width limit here; its fit within the actual
        // bitmap is left to ValidateSkinData.
        ok = ParseNumber(value, MaxBitmapWidth, number);
        out.values.sliceLeft = static_cast<uint16_t>(number);
        break;
      case 6:
        ok = ParseNumber(value, MaxBitmapWidth, number);
        out.values.sliceRight = static_cast<uint16_t>(number);
        break;
    }
    if (!ok) {
      error = where + "bad value for '" + key + "'";
      return false;
    }
  }
  // Absent keys are reported in the keys array's order, naming only the first one.
  for (size_t i = 0; i < 7; ++i) {
    if (!seen[i]) {
      error = std::string("missing '") + keys[i] + "'";
      return false;
    }
  }
  return true;
}

bool ReadBitmapFile(const std::vector<uint8_t>& bytes, SkinBitmap& out, std::string& error) {
  out = SkinBitmap();
  // The 54 bytes cover the 14-byte file header and the 40-byte info header whose fields are read
  // below.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    error = "not a BMP file";
    return false;
  }
  const uint8_t* p = bytes.data();
  const uint32_t pixelOffset = Get32(p + 10);
  const uint32_t infoSize = Get32(p + 14);
  const int32_t width = static_cast<int32_t>(Get32(p + 18));
  const int32_t rawHeight = static_cast<int32_t>(Get32(p + 22));
  const uint16_t planes = static_cast<uint16_t>(p[26] | (p[27] << 8));
  const uint16_t bits = static_cast<uint16_t>(p[28] | (p[29] << 8));
  const uint32_t compression = Get32(p + 30);
  // BI_BITFIELDS (3) is accepted only for 32-bit images; its channel masks are not read.
  if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || (compression != 0 && !(bits == 32 && compression == 3))) {
    error = "only uncompressed 24- or 32-bit BMP files are supported";
    return false;
  }
  const bool topDown = rawHeight < 0;
  // The negation is done in int64_t so that INT32_MIN cannot overflow.
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (width <= 0 || height <= 0 || width > MaxBitmapWidth || height > MaxBitmapHeight) {
    error = "bitmap size out of range";
    return false;
  }
  const size_t bytesPerPixel = bits / 8;
  // Rows are padded to four bytes: a 10-pixel, 24-bit row takes 30 bytes, rounded up to 32.
  const size_t stride = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
  // The offset is checked first so that the subtraction cannot wrap; the pixel area must hold
  // height full rows.
  if (pixelOffset > bytes.size() || bytes.size() - pixelOffset < stride * size_t(height)) {
    error = "bitmap data is truncated";
    return false;
  }
  out.width = static_cast<uint16_t>(width);
  out.height = static_cast<uint16_t>(height);
  out.pixels.resize(size_t(width) * size_t(height) * 3);
  for (int64_t y = 0; y < height; ++y) {
    // Bottom-up files store the bottom screen row first, so output row y reads source row height -
    // 1 - y.
    const int64_t sourceRow = topDown ? y : height - 1 - y;
    const uint8_t* row = p + pixelOffset + size_t(sourceRow) * stride;
    uint8_t* to = &out.pixels[size_t(y) * size_t(width) * 3];
    for (int32_t x = 0; x < width; ++x) {
      // Only the first three bytes of each pixel are copied, so a 32-bit pixel's fourth byte is
      // dropped.
      to[x * 3 + 0] = row[x * bytesPerPixel + 0];
      to[x * 3 + 1] = row[x * bytesPerPixel + 1];
      to[x * 3 + 2] = row[x * bytesPerPixel + 2];
    }
  }
  return true;
}

}  // namespace skin
}  // namespace nmb
