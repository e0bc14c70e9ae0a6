// Skin decoding on arbitrary bytes: it must never read out of bounds, and
// whatever it accepts must survive a round trip through the encoder.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "skin/SkinFile.h"
#include "skin/SkinSource.h"

using namespace nmb::skin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SkinData skin;
  if (DecodeSkinFile(data, size, skin) == SkinError::None) {
    const std::vector<uint8_t> again = EncodeSkinFile(skin);
    SkinData back;
    if (again.empty() || DecodeSkinFile(again.data(), again.size(), back) != SkinError::None ||
        back.caption.pixels != skin.caption.pixels)
      std::abort();
  }
  // The raw stream on its own, with an expected size taken from the input.
  if (size >= 3) {
    const size_t expected = (size_t(data[0]) | (size_t(data[1]) << 8) | (size_t(data[2]) << 16)) % (MaxRawSize + 2);
    std::vector<uint8_t> out;
    if (DecompressBytes(data + 3, size - 3, expected, out) && out.size() != expected) std::abort();
  }
  // The bitmap reader skinbuild uses.
  SkinBitmap bitmap;
  std::string error;
  ReadBitmapFile(std::vector<uint8_t>(data, data + size), bitmap, error);
  return 0;
}
