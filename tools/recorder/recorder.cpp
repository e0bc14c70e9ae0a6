// Stand-in browser: registered as the http handler, it records the URL it
// was asked to open and exits.
//
//   recorder.exe [--out FILE] URL
//
// Appends the URL exactly as it appears on the command line (one pair of
// surrounding quotes removed) plus CR LF to FILE, by default
// recorded-urls.txt beside the exe. The URL is taken from GetCommandLineW
// because argument splitting would alter quotes and backslashes.
#include <windows.h>

#include <string>

namespace {

const wchar_t* SkipBlanks(const wchar_t* p) {
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

// One token: quoted text without its quotes, or text up to a blank.
const wchar_t* NextToken(const wchar_t* p, std::wstring& token) {
  token.clear();
  p = SkipBlanks(p);
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) token += *p;
    if (*p == L'"') ++p;
  } else {
    for (; *p && *p != L' ' && *p != L'\t'; ++p) token += *p;
  }
  return p;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring DefaultOutput() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring self(path, n);
  return self.substr(0, self.find_last_of(L'\\') + 1) + L"recorded-urls.txt";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::wstring token;
  const wchar_t* rest = NextToken(GetCommandLineW(), token);  // the program itself
  std::wstring output = DefaultOutput();
  const wchar_t* afterOption = NextToken(rest, token);
  if (token == L"--out") {
    rest = NextToken(afterOption, output);
  }
  std::wstring url = SkipBlanks(rest);
  while (!url.empty() && (url.back() == L' ' || url.back() == L'\t')) url.pop_back();
  if (url.size() >= 2 && url.front() == L'"' && url.back() == L'"') url = url.substr(1, url.size() - 2);

  const std::string line = Utf8(url) + "\r\n";
  // Several openers may race; appending whole lines keeps each intact.
  for (int attempt = 0; attempt < 50; ++attempt) {
    HANDLE file = CreateFileW(output.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      CloseHandle(file);
      return 0;
    }
    Sleep(20);
  }
  return 1;
}
