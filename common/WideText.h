// Text between a Windows code page (the ANSI one unless told) and UTF-16.
#pragma once
#include <windows.h>

#include <string>

namespace nmb {

// Empty when the text is empty or cannot be converted.
std::wstring Widen(const std::string& text, UINT codePage = CP_ACP);
std::string Narrow(const std::wstring& text, UINT codePage = CP_ACP);

// Runs a text query of the system that reports the size it needs when the
// buffer is short (paths, environment values): `query(buffer, size)`.
// Empty when it fails.
template <typename Query>
std::wstring Queried(Query query) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = query(&buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return buffer.substr(0, n);
    buffer.assign(n + 1, L'\0');
  }
  return std::wstring();
}

// A folder the system names through a buffer of MAX_PATH or more
// (GetSystemDirectoryW, GetSystemWindowsDirectoryW): the kernel's answer,
// not a variable of the environment. Empty when it fails.
inline std::wstring SystemQueryPath(UINT(WINAPI* query)(LPWSTR, UINT)) {
  return Queried([&](wchar_t* buffer, DWORD size) { return query(buffer, size); });
}

}  // namespace nmb
