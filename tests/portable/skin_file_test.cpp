// The skin file: compression, header and payload checks, and the sources
// skinbuild reads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "skin/SkinFile.h"
#include "skin/SkinSource.h"

using namespace nmb::skin;

namespace {

// Copies a string's characters into a byte vector, so text can serve as compression input or as
// file contents.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds a valid skin whose caption holds width × height × 3 pixel bytes: with the defaults that
// is 16 × 10 × 3 = 480 bytes. Byte i is i*7 truncated to 8 bits, so i = 37 gives 259, stored as 3.
// Tests change one field of it to reach one check each.
SkinData SampleSkin(uint16_t width = 16, uint16_t height = 10) {
  SkinData skin;
  skin.captionHeight = 24;
  skin.frameWidth = 2;
  skin.frameColor = 0x006F3F1F;
  skin.clientColor = 0x00F8F2EE;
  skin.sliceLeft = 4;
  skin.sliceRight = 5;
  skin.caption.width = width;
  skin.caption.height = height;
  for (size_t i = 0; i < size_t(width) * height * 3; ++i) skin.caption.pixels.push_back(static_cast<uint8_t>(i * 7));
  return skin;
}

// Writes the value little-endian into bytes that must already exist; Put32(v, 0, 0x11223344)
// leaves 44 33 22 11.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A file around any payload, with correct sizes and checksum, so that the
// payload's own checks are reached.
std::vector<uint8_t> FileAround(const std::vector<uint8_t>& raw) {
  // Only the header of a good encoded file is kept, so its leading fields stay valid. The raw size
  // at 12, the packed size at 16 and the CRC-32 of the raw bytes at 20 are then rewritten for this
  // payload. EncodeSkinFile cannot wrap bad values itself, since it returns nothing for
  // out-of-range skins.
  std::vector<uint8_t> file = EncodeSkinFile(SampleSkin());
  file.resize(SkinHeaderSize);
  const std::vector<uint8_t> packed = CompressBytes(raw.data(), raw.size());
  Put32(file, 12, static_cast<uint32_t>(raw.size()));
  Put32(file, 16, static_cast<uint32_t>(packed.size()));
  Put32(file, 20, Crc32(raw.data(), raw.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

// Lays out a payload by hand in the layout the decoder expects: eight fields in bytes 0 to 19 of
// the fixed part, then the pixel bytes. It does no range checks, so deliberately bad values still
// reach the file.
std::vector<uint8_t> RawPayload(const SkinData& s) {
  std::vector<uint8_t> raw(SkinFixedPayloadSize);
  Put16(raw, 0, s.captionHeight);
  Put16(raw, 2, s.frameWidth);
  Put32(raw, 4, s.frameColor);
  Put32(raw, 8, s.clientColor);
  Put16(raw, 12, s.sliceLeft);
  Put16(raw, 14, s.sliceRight);
  Put16(raw, 16, s.caption.width);
  Put16(raw, 18, s.caption.height);
  raw.insert(raw.end(), s.caption.pixels.begin(), s.caption.pixels.end());
  return raw;
}

// Returns only the error; the decoded skin is dropped.
SkinError Decode(const std::vector<uint8_t>& file) {
  SkinData out;
  return DecodeSkinFile(file.data(), file.size(), out);
}

}  // namespace

TEST(SkinCompression, RoundTripsAllShapesOfInput) {
  // A fixed seed gives the same noise input on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(5000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> pattern;
  for (int i = 0; i < 3000; ++i) pattern.push_back(static_cast<uint8_t>("abc"[i % 3]));
  // Covers empty input, a single byte, short and long repetition, incompressible noise, and a
  // buffer of exactly MaxRawSize, which shows that the limit itself is accepted.
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, {42}, Bytes("ab"), Bytes("abcabcabcabcabcabc"), std::vector<uint8_t>(100000, 0), noise, pattern,
      std::vector<uint8_t>(MaxRawSize, 0x55),
  };
  for (const auto& input : inputs) {
    const std::vector<uint8_t> packed = CompressBytes(input.data(), input.size());
    std::vector<uint8_t> back;
    ASSERT_TRUE(DecompressBytes(packed.data(), packed.size(), input.size(), back)) << input.size();
    EXPECT_EQ(back, input);
  }
  // Repetition actually shrinks.
  EXPECT_LT(CompressBytes(pattern.data(), pattern.size()).size(), pattern.size() / 10);
}

TEST(SkinCompression, RejectsStreamsThatBreakTheirBounds) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    size_t expected;
  } cases[] = {
      {"copy before any output", {0x80, 0x01, 0x00}, 3},
      {"distance zero", {0x00, 'x', 0x80, 0x00, 0x00}, 4},
      {"distance past the output", {0x01, 'x', 'y', 0x80, 0x03, 0x00}, 5},
      {"copy past the declared size", {0x00, 'x', 0xFF, 0x01, 0x00}, 10},
      {"literal past the declared size", {0x03, 'a', 'b', 'c', 'd'}, 3},
      {"literal past the input", {0x05, 'a', 'b'}, 6},
      {"distance cut off", {0x00, 'x', 0x80, 0x01}, 4},
      {"shorter than declared", {0x00, 'x'}, 2},
      {"declared size over the limit", {0x00, 'x'}, size_t(MaxRawSize) + 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    // The last two cases share their bytes, so only the declared size separates too short from
    // over the limit; together with the round trip at MaxRawSize, this makes the limit inclusive.
    EXPECT_FALSE(DecompressBytes(c.stream.data(), c.stream.size(), c.expected, out)) << c.what;
  }
  // An overlapping copy repeats what it produces.
  std::vector<uint8_t> out;
  const std::vector<uint8_t> run = {0x00, 'z', 0x81, 0x01, 0x00};
  // Five bytes are expected from a stream holding a single literal, so the copy has to read bytes
  // it is itself producing.
  ASSERT_TRUE(DecompressBytes(run.data(), run.size(), 5, out));
  EXPECT_EQ(out, Bytes("zzzzz"));
}

TEST(SkinFile, EncodesAndDecodesEveryField) {
  // The largest bitmap allowed makes this the biggest pixel payload the format accepts.
  const SkinData skin = SampleSkin(MaxBitmapWidth, MaxBitmapHeight);
  const std::vector<uint8_t> file = EncodeSkinFile(skin);
  ASSERT_GT(file.size(), SkinHeaderSize);
  // The first eight bytes must equal this fixed signature.
  EXPECT_EQ(std::memcmp(file.data(), "NMBSKIN\x1A", 8), 0);
  SkinData back;
  ASSERT_EQ(DecodeSkinFile(file.data(), file.size(), back), SkinError::None);
  EXPECT_EQ(back.captionHeight, skin.captionHeight);
  EXPECT_EQ(back.frameWidth, skin.frameWidth);
  EXPECT_EQ(back.frameColor, skin.frameColor);
  EXPECT_EQ(back.clientColor, skin.clientColor);
  EXPECT_EQ(back.sliceLeft, skin.sliceLeft);
  EXPECT_EQ(back.sliceRight, skin.sliceRight);
  EXPECT_EQ(back.caption.width, skin.caption.width);
  EXPECT_EQ(back.caption.height, skin.caption.height);
  EXPECT_EQ(back.caption.pixels, skin.caption.pixels);
}

TEST(SkinFile, RejectsDamagedHeaders) {
  const std::vector<uint8_t> good = EncodeSkinFile(SampleSkin());
  // Returns a copy of the good file with one header field overwritten, two or four bytes wide, so
  // each case damages exactly one thing.
  auto with = [&](size_t at, uint32_t value, int width) {
    std::vector<uint8_t> f = good;
    if (width == 2) Put16(f, at, static_cast<uint16_t>(value));
    else Put32(f, at, value);
    return f;
  };
  std::vector<uint8_t> badMagic = good;
  badMagic[3] = 'X';
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<uint8_t> flipped = good;
  // The last byte lies in the compressed payload, so the flip is caught either while decompressing
  // or by the checksum; the test requires only failure, not which error.
  flipped.back() ^= 0x01;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    SkinError error;
  } cases[] = {
      {"empty", {}, SkinError::Truncated},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + SkinHeaderSize - 1), SkinError::Truncated},
      {"payload cut", std::vector<uint8_t>(good.begin(), good.end() - 1), SkinError::Truncated},
      {"magic", badMagic, SkinError::BadMagic},
      {"version", with(8, 2, 2), SkinError::BadVersion},
      {"header size", with(10, 32, 2), SkinError::SizeMismatch},
      {"raw size over limit", with(12, MaxRawSize + 1, 4), SkinError::TooLarge},
      {"packed size over limit", with(16, 0xFFFFFFFFu, 4), SkinError::TooLarge},
      {"raw size wrong", with(12, 30, 4), SkinError::BadCompression},
      {"raw size below the fixed part", with(12, 4, 4), SkinError::SizeMismatch},
      {"trailing bytes", trailing, SkinError::SizeMismatch},
      {"checksum", with(20, 1234, 4), SkinError::BadChecksum},
  };
  // Raw sizes 30 and 4 both leave the checksum stale, yet expect different errors. Size 4, below
  // the fixed payload part, is refused as SizeMismatch, while 30 fails when decompressing to the
  // wrong length.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.file), c.error) << c.what;
  // A damaged payload byte never decodes.
  EXPECT_NE(Decode(flipped), SkinError::None);
  // Every prefix of a good file is refused.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_NE(Decode(std::vector<uint8_t>(good.begin(), good.begin() + n)), SkinError::None) << n;
}

TEST(SkinFile, RejectsPayloadValuesOutOfRange) {
  struct Case {
    const char* what;
    // Captureless lambdas convert to this plain function pointer, so the table needs no
    // std::function.
    void (*change)(SkinData&);
    SkinError error;
  } cases[] = {
      {"caption too low", [](SkinData& s) { s.captionHeight = MinCaptionHeight - 1; }, SkinError::BadValue},
      {"caption too high", [](SkinData& s) { s.captionHeight = MaxCaptionHeight + 1; }, SkinError::BadValue},
      {"frame too wide", [](SkinData& s) { s.frameWidth = MaxFrameWidth + 1; }, SkinError::BadValue},
      {"colour with a top byte", [](SkinData& s) { s.clientColor = 0x01000000; }, SkinError::BadValue},
      {"slices leave no middle", [](SkinData& s) { s.sliceLeft = 10; s.sliceRight = 6; }, SkinError::BadValue},
      {"slice overflowing 16 bits", [](SkinData& s) { s.sliceLeft = 0xFFFF; s.sliceRight = 2; }, SkinError::BadValue},
      {"zero width", [](SkinData& s) { s.caption.width = 0; s.caption.pixels.clear(); }, SkinError::BadValue},
      {"bitmap too wide", [](SkinData& s) { s.caption.width = MaxBitmapWidth + 1; }, SkinError::TooLarge},
      {"pixels missing", [](SkinData& s) { s.caption.pixels.pop_back(); }, SkinError::SizeMismatch},
      {"pixels extra", [](SkinData& s) { s.caption.pixels.push_back(0); }, SkinError::SizeMismatch},
  };
  for (const Case& c : cases) {
    SkinData skin = SampleSkin();
    // With the default 16-pixel width, slices 10 and 6 leave 16 − 10 − 6 = 0 middle columns.
    // Slices 0xFFFF and 2 would sum to 1 in 16 bits, and that case still has to be refused.
    // Dropping or adding one pixel byte gives 479 or 481 against the 480 required.
    c.change(skin);
    EXPECT_EQ(Decode(FileAround(RawPayload(skin))), c.error) << c.what;
    // The encoder must refuse the same skin by returning an empty file, so encoding and decoding
    // apply the same limits.
    EXPECT_TRUE(EncodeSkinFile(skin).empty()) << c.what;
  }
}

TEST(SkinDescription, ReadsEveryKey) {
  SkinDescription d;
  std::string error;
  // The text mixes CRLF and LF endings, a comment line, a leading space, spaces around '=', a
  // lowercase hex digit and a trailing blank line, and the parser must accept all of them.
  ASSERT_TRUE(ParseSkinDescription("# comment\r\nbitmap = cap.bmp\r\ncaption_height=26\n frame_width = 0\n"
                                   "frame_color = #1F3F6f\nclient_color = #EEF2F8\nslice_left = 12\n"
                                   "slice_right = 3\n\n",
                                   d, error))
      << error;
  EXPECT_EQ(d.bitmapFile, "cap.bmp");
  EXPECT_EQ(d.values.captionHeight, 26);
  EXPECT_EQ(d.values.frameWidth, 0);
  EXPECT_EQ(d.values.frameColor, 0x006F3F1Fu);  // #RRGGBB becomes 0x00BBGGRR
  EXPECT_EQ(d.values.clientColor, 0x00F8F2EEu);
  EXPECT_EQ(d.values.sliceLeft, 12);
  EXPECT_EQ(d.values.sliceRight, 3);
}

TEST(SkinDescription, ReportsTheFaultyLine) {
  // Every key except 'bitmap', so a case that adds its own lines before it gives a description
  // that is complete but for that case's fault.
  const std::string rest = "caption_height = 26\nframe_width = 2\nframe_color = #000000\n"
                           "client_color = #FFFFFF\nslice_left = 1\nslice_right = 1\n";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {rest, "missing 'bitmap'"},
      {"bitmap = a.bmp\nbitmap = b.bmp\n" + rest, "line 2: 'bitmap' given twice"},
      {"bitmap = a.bmp\ncolour = red\n" + rest, "line 2: unknown key 'colour'"},
      {"bitmap a.bmp\n" + rest, "line 1: expected key = value"},
      {"bitmap = a.bmp\ncaption_height = 7\n", "line 2: bad value for 'caption_height'"},
      {"bitmap = a.bmp\ncaption_height = 65\n", "line 2: bad value for 'caption_height'"},
      {"bitmap = a.bmp\nframe_color = 1F3F6F\n", "line 2: bad value for 'frame_color'"},
      {"bitmap = a.bmp\nframe_color = #1F3G6F\n", "line 2: bad value for 'frame_color'"},
      {"bitmap = a.bmp\nslice_left = -1\n", "line 2: bad value for 'slice_left'"},
      {"bitmap = \n", "line 1: bad value for 'bitmap'"},
  };
  for (const Case& c : cases) {
    SkinDescription d;
    std::string error;
    EXPECT_FALSE(ParseSkinDescription(c.text, d, error)) << c.text;
    // Messages are compared exactly; line numbers count from 1, and the first faulty line is
    // reported even when later lines are fine.
    EXPECT_EQ(error, c.message) << c.text;
  }
}

namespace {

// A BMP file: 2 x 2 pixels with distinct colours, as rows of `bits` bits.
std::vector<uint8_t> TinyBitmap(int bits, bool topDown) {
  const int bpp = bits / 8;
  // BMP rows are padded to a multiple of 4 bytes: a 24-bit row holds 2 × 3 = 6 bytes and becomes
  // (6 + 3) & ~3 = 8, and a 32-bit row is already 8.
  const int stride = (2 * bpp + 3) & ~3;
  // The 54 bytes before the pixels are BMP's 14-byte file header followed by its 40-byte info
  // header.
  std::vector<uint8_t> file(54 + stride * 2, 0);
  file[0] = 'B';
  file[1] = 'M';
  // Header fields at their BMP offsets: pixel data offset, info header size, width, height, planes
  // and bit count; compression at offset 30 stays zero.
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, 2);
  // A negative height marks rows stored top-down; a positive one means the bottom row is stored
  // first.
  Put32(file, 22, topDown ? static_cast<uint32_t>(-2) : 2u);
  Put16(file, 26, 1);
  Put16(file, 28, static_cast<uint16_t>(bits));
  // Pixel (x, y) in picture order has blue 10*y+x, green 100, red 200.
  for (int y = 0; y < 2; ++y) {
    // Maps picture row y to its stored row, so a bottom-up file stores picture row 1 first.
    const int row = topDown ? y : 1 - y;
    for (int x = 0; x < 2; ++x) {
      uint8_t* p = &file[54 + row * stride + x * bpp];
      // Bytes are stored blue, green, red; in 32-bit files the fourth byte stays zero.
      p[0] = static_cast<uint8_t>(10 * y + x);
      p[1] = 100;
      p[2] = 200;
    }
  }
  return file;
}

}  // namespace

TEST(SkinBitmapFile, ReadsBothRowOrdersAndDepths) {
  // Picture order, top row first, three bytes per pixel in the stored blue, green, red order:
  // pixels (0,0), (1,0), (0,1) and (1,1) have blue 0, 1, 10 and 11. One list for all four files
  // shows that row order is undone and the fourth byte of 32-bit pixels is dropped.
  const std::vector<uint8_t> expected = {0, 100, 200, 1, 100, 200, 10, 100, 200, 11, 100, 200};
  for (int bits : {24, 32}) {
    for (bool topDown : {false, true}) {
      SkinBitmap bitmap;
      std::string error;
      ASSERT_TRUE(ReadBitmapFile(TinyBitmap(bits, topDown), bitmap, error)) << bits << " " << error;
      EXPECT_EQ(bitmap.width, 2);
      EXPECT_EQ(bitmap.height, 2);
      EXPECT_EQ(bitmap.pixels, expected) << bits << (topDown ? " top-down" : " bottom-up");
    }
  }
}

TEST(SkinBitmapFile, RejectsWhatItCannotRead) {
  // Each file breaks one thing: a two-byte file, 8-bit depth, compression 1, a width over
  // MaxBitmapWidth, one pixel byte missing, a data offset of 0xFFFFFFF0 far past the 70-byte file,
  // and a negative width.
  std::vector<uint8_t> eightBit = TinyBitmap(24, false);
  Put16(eightBit, 28, 8);
  std::vector<uint8_t> rle = TinyBitmap(24, false);
  Put32(rle, 30, 1);
  std::vector<uint8_t> huge = TinyBitmap(24, false);
  Put32(huge, 18, MaxBitmapWidth + 1);
  std::vector<uint8_t> cut = TinyBitmap(24, false);
  cut.pop_back();
  std::vector<uint8_t> farOffset = TinyBitmap(24, false);
  Put32(farOffset, 10, 0xFFFFFFF0u);
  std::vector<uint8_t> negativeWidth = TinyBitmap(24, false);
  Put32(negativeWidth, 18, static_cast<uint32_t>(-2));
  const std::vector<uint8_t> files[] = {Bytes("BM"), eightBit, rle, huge, cut, farOffset, negativeWidth};
  for (const auto& file : files) {
    SkinBitmap bitmap;
    std::string error;
    EXPECT_FALSE(ReadBitmapFile(file, bitmap, error));
    // Every refusal must come with a message.
    EXPECT_FALSE(error.empty());
  }
}

TEST(SkinSample, SourcesBuildAValidSkin) {
  // Read from the source tree; skipped where that path is not reachable.
  std::string here = __FILE__;
  // The sources are found relative to this test file's compiled-in path, two folders up, which
  // works only where the source tree exists at that path.
  const std::string folder = here.substr(0, here.find_last_of("/\\") + 1) + "../../tools/skinbuild/sample/";
  std::ifstream text(folder + "NMB_Wait.txt", std::ios::binary);
  std::ifstream bmp(folder + "caption.bmp", std::ios::binary);
  if (!text || !bmp) GTEST_SKIP() << "sample sources not found from " << folder;
  SkinDescription d;
  std::string error;
  ASSERT_TRUE(ParseSkinDescription(std::string(std::istreambuf_iterator<char>(text), {}), d, error)) << error;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(bmp), {}};
  ASSERT_TRUE(ReadBitmapFile(bytes, d.values.caption, error)) << error;
  // The parsed values, with the bitmap read into d.values.caption, must encode to a file that
  // decodes without error.
  const std::vector<uint8_t> file = EncodeSkinFile(d.values);
  SkinData back;
  EXPECT_EQ(DecodeSkinFile(file.data(), file.size(), back), SkinError::None);
}
