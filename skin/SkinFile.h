// The wait form's skin file ("*.skn"): a small header, then a compressed
// payload with the caption bitmap and the colours the skinned form draws
// with. Decoding checks every size against a hard limit before it trusts it.
//
// Header, 24 bytes, little-endian:
//   0  8 bytes  magic "NMBSKIN" followed by 0x1A
//   8  u16      format version, 1
//  10  u16      header size, 24
//  12  u32      payload size after decompression
//  16  u32      compressed payload size; the file ends right after it
//  20  u32      CRC-32 of the decompressed payload
// Payload (version 1), little-endian:
//   0  u16      caption height in pixels
//   2  u16      frame width in pixels
//   4  u32      frame colour, 0x00BBGGRR
//   8  u32      client colour, 0x00BBGGRR
//  12  u16      left slice: columns of the bitmap drawn unstretched at the left
//  14  u16      right slice: the same at the right; the middle is stretched
//  16  u16      bitmap width
//  18  u16      bitmap height
//  20  ...      bitmap pixels, 3 bytes each (blue, green, red), rows top-down
// Compressed stream: tokens until the input ends. A token byte below 0x80
// is followed by (byte + 1) literal bytes; a token byte of 0x80 or more is a
// copy of ((byte & 0x7F) + 3) bytes from u16 distance back in the output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nmb {
namespace skin {

constexpr uint16_t SkinFormatVersion = 1;
constexpr size_t SkinHeaderSize = 24;
constexpr size_t SkinFixedPayloadSize = 20;

// Hard limits.
constexpr uint32_t MaxPackedSize = 1u << 20;
constexpr uint32_t MaxRawSize = 1u << 20;
constexpr uint16_t MaxBitmapWidth = 1024;
constexpr uint16_t MaxBitmapHeight = 128;
constexpr uint16_t MinCaptionHeight = 8;
constexpr uint16_t MaxCaptionHeight = 64;
constexpr uint16_t MaxFrameWidth = 8;

struct SkinBitmap {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3, blue-green-red, top-down
};

struct SkinData {
  uint16_t captionHeight = 0;
  uint16_t frameWidth = 0;
  uint32_t frameColor = 0;
  uint32_t clientColor = 0;
  uint16_t sliceLeft = 0;
  uint16_t sliceRight = 0;
  SkinBitmap caption;
};

enum class SkinError {
  None,
  Truncated,      // shorter than its header or its declared payload
  BadMagic,
  BadVersion,
  TooLarge,       // a size over its limit
  SizeMismatch,   // declared sizes that do not agree with the data
  BadCompression, // the compressed stream does not decode to the declared size
  BadChecksum,
  BadValue,       // a field outside its range
};

// A short English description of the error, for the error report.
const char* SkinErrorText(SkinError error);

SkinError DecodeSkinFile(const uint8_t* data, size_t size, SkinData& out);
// Checks the values the decoder checks; BadValue or TooLarge when one is off.
SkinError ValidateSkinData(const SkinData& skin);
// The file bytes of a valid skin; empty when ValidateSkinData fails.
std::vector<uint8_t> EncodeSkinFile(const SkinData& skin);

// The compressed stream on its own.
std::vector<uint8_t> CompressBytes(const uint8_t* data, size_t size);
// False unless the stream decodes to exactly `expectedSize` bytes.
bool DecompressBytes(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>& out);

uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace skin
}  // namespace nmb
