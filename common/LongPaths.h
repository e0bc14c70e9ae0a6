// The long-path forms of a full path: "\\?\C:\..." and "\\?\UNC\server\...".
#pragma once
#include <string>

namespace nmb {

// `path` is full (drive or share); the result lifts the length limit and
// keeps the system from reinterpreting the name (trailing dots, devices).
inline std::wstring WithLongPathPrefix(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// The plain form, as people and the log read it.
inline std::wstring WithoutLongPathPrefix(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

}  // namespace nmb
