// Builds a wait-form skin file from a text description and the caption
// bitmap it names:  skinbuild <description.txt> <output.skn>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "skin/SkinFile.h"
#include "skin/SkinSource.h"

namespace {

// An empty file still yields true with an empty vector; false means the file could not be opened
// or a hard read error occurred.
bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Returns the exit code 1 so every failing step can end main with return Fail(...).
int Fail(const std::string& message) {
  std::fprintf(stderr, "skinbuild: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: skinbuild <description.txt> <output.skn>");
  const std::string descriptionPath = argv[1];
  std::vector<uint8_t> text;
  if (!ReadAll(descriptionPath, text)) return Fail("cannot read " + descriptionPath);

  nmb::skin::SkinDescription description;
  std::string error;
  if (!nmb::skin::ParseSkinDescription(std::string(text.begin(), text.end()), description, error))
    return Fail(descriptionPath + ": " + error);

  // The bitmap name is taken relative to the description's folder, with either slash accepted:
  // "skins\wait.txt" naming "cap.bmp" reads "skins\cap.bmp", while a bare "wait.txt" leaves the
  // folder empty and reads "cap.bmp" from the current directory.
  const size_t slash = descriptionPath.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : descriptionPath.substr(0, slash + 1);
  const std::string bitmapPath = folder + description.bitmapFile;
  std::vector<uint8_t> bitmapBytes;
  if (!ReadAll(bitmapPath, bitmapBytes)) return Fail("cannot read " + bitmapPath);
  // Starts from the parsed values; only the caption is then filled from the bitmap.
  nmb::skin::SkinData skin = description.values;
  if (!nmb::skin::ReadBitmapFile(bitmapBytes, skin.caption, error)) return Fail(bitmapPath + ": " + error);

  // Validation runs after the caption is loaded, so an invalid skin writes no output file.
  const nmb::skin::SkinError valid = nmb::skin::ValidateSkinData(skin);
  if (valid != nmb::skin::SkinError::None) return Fail(nmb::skin::SkinErrorText(valid));
  const std::vector<uint8_t> file = nmb::skin::EncodeSkinFile(skin);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  // Testing the stream after close catches both an open failure and a failed write or flush.
  if (!out) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
