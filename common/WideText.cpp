/*
 * Converts between a code page's bytes and UTF-16 in two passes of the system converter. The first
 * pass, with no buffer, asks for the length; the second fills a string of exactly that length.
 */
#include "common/WideText.h"

namespace nmb {

std::wstring Widen(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // Passing the given size rather than -1 keeps embedded NULs and adds no terminator to the
  // result. A failed sizing call yields an empty string.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], n);
  return wide;
}

std::string Narrow(const std::wstring& text, UINT codePage) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), size, &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace nmb
