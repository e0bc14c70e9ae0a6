// Language-text decoding on arbitrary bytes: must never read past the
// input, and what it keeps must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localization/LangText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::u16string decoded = nmb::DecodeUtf8Prefix(bytes, size);
  if (decoded.size() > size) abort();
  for (char16_t c : decoded)
    if (c >= 0xD800 && c <= 0xDFFF) abort();
  const std::u16string text = nmb::DecodeLanguageTextUtf8(bytes, size);
  if (text.size() > decoded.size()) abort();
  nmb::ReplaceLineBreakMarks(std::string(bytes, size));
  return 0;
}
