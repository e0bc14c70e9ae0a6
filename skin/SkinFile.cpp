/*
 * Encodes and decodes skin files: the payload fields are packed little-endian and compressed into
 * a stream of literal runs and back-references. The result is wrapped in a header that carries
 * both sizes and a CRC-32 of the raw payload. DecodeSkinFile checks the header limits first,
 * decompresses to exactly the declared raw size, verifies the checksum and reads the fixed fields.
 * It then checks the pixel byte count and runs ValidateSkinData, and writes its output only after
 * all of these pass. EncodeSkinFile runs the same validation before it packs anything, so a skin
 * it accepts carries values the decoder also accepts.
 */
#include "skin/SkinFile.h"

#include <cstring>

namespace nmb {
namespace skin {
namespace {

// Compared with memcmp against the first eight file bytes and copied first into every encoded
// file.
const uint8_t Magic[8] = {'N', 'M', 'B', 'S', 'K', 'I', 'N', 0x1A};
// A copy token stores the length minus MinMatch in seven bits, so copies run from 3 to 130 bytes.
// A literal token stores the count minus one, so runs hold 1 to 128 bytes. A distance must fit the
// u16 that follows a copy token.
constexpr size_t MinMatch = 3;
constexpr size_t MaxMatch = 0x7F + MinMatch;
constexpr size_t MaxLiteralRun = 0x80;
constexpr size_t MaxDistance = 0xFFFF;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Splits a literal run into tokens of at most 128 bytes; for example 300 bytes become runs of 128,
// 128 and 44 with token bytes 127, 127 and 43. A count of zero writes nothing.
void FlushLiterals(std::vector<uint8_t>& out, const uint8_t* from, size_t count) {
  while (count > 0) {
    const size_t n = count < MaxLiteralRun ? count : MaxLiteralRun;
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), from, from + n);
    from += n;
    count -= n;
  }
}

}  // namespace

const char* SkinErrorText(SkinError error) {
  switch (error) {
    case SkinError::None: return "no error";
    case SkinError::Truncated: return "the skin file is truncated";
    case SkinError::BadMagic: return "not a skin file";
    case SkinError::BadVersion: return "unsupported skin file version";
    case SkinError::TooLarge: return "a size in the skin file is over its limit";
    case SkinError::SizeMismatch: return "the sizes in the skin file do not agree";
    case SkinError::BadCompression: return "the skin file's payload is corrupt";
    case SkinError::BadChecksum: return "the skin file's checksum does not match";
    case SkinError::BadValue: return "a value in the skin file is out of range";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer.
  return "unknown skin file error";
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is xored in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Greedy matcher: at each position it walks the earlier positions sharing the hash of the next
// three bytes and keeps the longest match. A match of three or more bytes is emitted; otherwise
// the byte joins the pending literal run.
std::vector<uint8_t> CompressBytes(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  constexpr size_t HashBits = 14;
  constexpr size_t ChainSteps = 32;
  // head holds the newest position for each of the 16384 hash buckets, and previous links each
  // position to the one before it in its bucket; -1 ends a chain.
  std::vector<int64_t> head(size_t(1) << HashBits, -1);
  std::vector<int64_t> previous(size, -1);
  // Reads three bytes, so it may only be called when i + 3 <= size; both callers check this first.
  auto hashAt = [&](size_t i) {
    const uint32_t v = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
    return static_cast<size_t>((v * 2654435761u) >> (32 - HashBits));
  };
  auto insert = [&](size_t i) {
    // The last two positions have no three-byte key and stay out of the chains.
    if (i + MinMatch > size) return;
    const size_t h = hashAt(i);
    previous[i] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  size_t literalStart = 0;
  size_t i = 0;
  while (i < size) {
    size_t bestLength = 0;
    size_t bestDistance = 0;
    if (i + MinMatch <= size) {
      int64_t candidate = head[hashAt(i)];
      for (size_t step = 0; candidate >= 0 && step < ChainSteps; ++step) {
        const size_t distance = i - static_cast<size_t>(candidate);
        // Chains run from newest to oldest, so once one candidate is too far for a u16 distance,
        // every later one is too.
        if (distance > MaxDistance) break;
        size_t length = 0;
        // Caps the match at the input's end and at 130 bytes. A candidate may overlap the current
        // position, which the byte-by-byte decoder reproduces.
        const size_t limit = size - i < MaxMatch ? size - i : MaxMatch;
        while (length < limit && data[static_cast<size_t>(candidate) + length] == data[i + length]) ++length;
        // Strictly greater keeps the nearest candidate among equal lengths.
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
        }
        candidate = previous[static_cast<size_t>(candidate)];
      }
    }
    if (bestLength >= MinMatch) {
      // Pending literals go out before the copy so the decoder rebuilds the bytes in order.
      FlushLiterals(out, data + literalStart, i - literalStart);
      // Example: a 10-byte match at distance 300 writes token 0x87, then 0x2C 0x01.
      out.push_back(static_cast<uint8_t>(0x80 | (bestLength - MinMatch)));
      Put16(out, static_cast<uint16_t>(bestDistance));
      // Every covered position enters the chains so that later matches can start inside this one.
      for (size_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
      literalStart = i;
    } else {
      insert(i);
      ++i;
    }
  }
  // Flushes the literals after the last copy, or the whole input when no match was found.
  FlushLiterals(out, data + literalStart, size - literalStart);
  return out;
}

// Each token is bounded against both the input left and the room left before expectedSize, so the
// output never grows past expectedSize.
bool DecompressBytes(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>& out) {
  out.clear();
  // Checked before reserve so that a huge declared size cannot trigger a huge allocation.
  if (expectedSize > MaxRawSize) return false;
  out.reserve(expectedSize);
  size_t at = 0;
  while (at < size) {
    const uint8_t token = data[at++];
    if (token < 0x80) {
      const size_t count = size_t(token) + 1;
      // Neither subtraction can wrap here: at has not passed size, and out never exceeds
      // expectedSize.
      if (count > size - at || count > expectedSize - out.size()) return false;
      out.insert(out.end(), data + at, data + at + count);
      at += count;
    } else {
      const size_t length = size_t(token & 0x7F) + MinMatch;
      if (size - at < 2) return false;
      const size_t distance = Get16(data + at);
      at += 2;
      // A zero distance, or one reaching before the start of the output, marks the stream as
      // corrupt.
      if (distance == 0 || distance > out.size() || length > expectedSize - out.size()) return false;
      // Byte by byte: a copy may overlap the bytes it produces.
      size_t from = out.size() - distance;
      // Indexing, rather than a pointer, stays valid when push_back reallocates. Example: after
      // output "a", distance 1 with length 5 yields "aaaaaa".
      for (size_t k = 0; k < length; ++k) out.push_back(out[from + k]);
    }
  }
  // Rejects a stream that ends before reaching the declared size.
  return out.size() == expectedSize;
}

SkinError ValidateSkinData(const SkinData& skin) {
  const SkinBitmap& bitmap = skin.caption;
  if (bitmap.width == 0 || bitmap.height == 0) return SkinError::BadValue;
  if (bitmap.width > MaxBitmapWidth || bitmap.height > MaxBitmapHeight) return SkinError::TooLarge;
  if (bitmap.pixels.size() != size_t(bitmap.width) * bitmap.height * 3) return SkinError::SizeMismatch;
  if (skin.captionHeight < MinCaptionHeight || skin.captionHeight > MaxCaptionHeight) return SkinError::BadValue;
  if (skin.frameWidth > MaxFrameWidth) return SkinError::BadValue;
  // Colours use only the low 24 bits, 0x00BBGGRR, so any bit set in the top byte is rejected.
  if ((skin.frameColor | skin.clientColor) & 0xFF000000u) return SkinError::BadValue;
  // At least one column is left to stretch between the slices.
  if (size_t(skin.sliceLeft) + skin.sliceRight >= bitmap.width) return SkinError::BadValue;
  return SkinError::None;
}

SkinError DecodeSkinFile(const uint8_t* data, size_t size, SkinData& out) {
  // Reset first so that every failure leaves an empty skin behind.
  out = SkinData();
  if (size < SkinHeaderSize) return SkinError::Truncated;
  if (std::memcmp(data, Magic, sizeof Magic) != 0) return SkinError::BadMagic;
  if (Get16(data + 8) != SkinFormatVersion) return SkinError::BadVersion;
  if (Get16(data + 10) != SkinHeaderSize) return SkinError::SizeMismatch;
  const uint32_t rawSize = Get32(data + 12);
  const uint32_t packedSize = Get32(data + 16);
  const uint32_t crc = Get32(data + 20);
  // Limits are checked before either size is used for comparison or allocation.
  if (rawSize > MaxRawSize || packedSize > MaxPackedSize) return SkinError::TooLarge;
  // size is at least the header size here, so the subtraction cannot wrap; trailing bytes after
  // the payload fail the next check.
  if (size - SkinHeaderSize < packedSize) return SkinError::Truncated;
  if (size - SkinHeaderSize > packedSize) return SkinError::SizeMismatch;
  // Guarantees that the fixed fields read below lie inside raw.
  if (rawSize < SkinFixedPayloadSize) return SkinError::SizeMismatch;

  std::vector<uint8_t> raw;
  if (!DecompressBytes(data + SkinHeaderSize, packedSize, rawSize, raw)) return SkinError::BadCompression;
  if (Crc32(raw.data(), raw.size()) != crc) return SkinError::BadChecksum;

  SkinData skin;
  const uint8_t* p = raw.data();
  skin.captionHeight = Get16(p + 0);
  skin.frameWidth = Get16(p + 2);
  skin.frameColor = Get32(p + 4);
  skin.clientColor = Get32(p + 8);
  skin.sliceLeft = Get16(p + 12);
  skin.sliceRight = Get16(p + 14);
  skin.caption.width = Get16(p + 16);
  skin.caption.height = Get16(p + 18);
  // Checked before the multiplication below, which keeps pixelBytes at most 1024 * 128 * 3.
  if (skin.caption.width > MaxBitmapWidth || skin.caption.height > MaxBitmapHeight) return SkinError::TooLarge;
  const size_t pixelBytes = size_t(skin.caption.width) * skin.caption.height * 3;
  // Example: a 100 by 20 bitmap needs 6000 pixel bytes, so raw must be exactly 6020 bytes long.
  if (raw.size() != SkinFixedPayloadSize + pixelBytes) return SkinError::SizeMismatch;
  skin.caption.pixels.assign(raw.begin() + SkinFixedPayloadSize, raw.end());
  const SkinError valid = ValidateSkinData(skin);
  if (valid != SkinError::None) return valid;
  // out is written only after every check has passed.
  out = std::move(skin);
  return SkinError::None;
}

std::vector<uint8_t> EncodeSkinFile(const SkinData& skin) {
  // Validation bounds the raw payload at 20 + 1024 * 128 * 3 bytes, which is within MaxRawSize.
  if (ValidateSkinData(skin) != SkinError::None) return {};
  std::vector<uint8_t> raw;
  Put16(raw, skin.captionHeight);
  Put16(raw, skin.frameWidth);
  Put32(raw, skin.frameColor);
  Put32(raw, skin.clientColor);
  Put16(raw, skin.sliceLeft);
  Put16(raw, skin.sliceRight);
  Put16(raw, skin.caption.width);
  Put16(raw, skin.caption.height);
  raw.insert(raw.end(), skin.caption.pixels.begin(), skin.caption.pixels.end());
  const std::vector<uint8_t> packed = CompressBytes(raw.data(), raw.size());
  // Keeps the packed size within the limit DecodeSkinFile enforces.
  if (packed.size() > MaxPackedSize) return {};

  // Header fields follow the offsets DecodeSkinFile reads: magic, version, header size, raw size,
  // packed size and then the checksum.
  std::vector<uint8_t> file(Magic, Magic + sizeof Magic);
  Put16(file, SkinFormatVersion);
  Put16(file, static_cast<uint16_t>(SkinHeaderSize));
  Put32(file, static_cast<uint32_t>(raw.size()));
  Put32(file, static_cast<uint32_t>(packed.size()));
  // The checksum covers the raw payload, not the packed bytes, matching the check that follows
  // decompression.
  Put32(file, Crc32(raw.data(), raw.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

}  // namespace skin
}  // namespace nmb
