#include "localization/NMBUnicodeMisc.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "common/Application.h"
#include "common/Text.h"
#include "localization/LangText.h"
#include "registry/NMBRegConsts.h"
#include "ui/Form.h"

namespace nmb {

namespace {

const char DefaultInstallFolder[] = "c:\\Program Files\\Quorbel\\NimBrel";

// Process-wide state of this module; the library and the read handle are
// never given back during a run (the process's end does that).
std::string CachedInstallFolder;
HMODULE LanguageLibrary = nullptr;
HANDLE LanguageFileHandle = INVALID_HANDLE_VALUE;

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string InFolder(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// A string value of the user's product key, creating the key if missing.
std::string ReadProductString(const char* valueName) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, ProductKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return std::string();
  std::string value;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS)
      value.assign(data.data(), strnlen(data.data(), size));
  }
  RegCloseKey(key);
  return value;
}

using ExtractProc = void(WINAPI*)();

// A failure raised inside the maker's library must not end the run. The
// export runs on a thread of its own, and a failure that the library does
// not handle itself ends only that thread (every compiler, no structured
// handlers needed).
DWORD ExtractionThreadId = 0;

LONG WINAPI EndFailedExtraction(EXCEPTION_POINTERS*) {
  if (GetCurrentThreadId() == ExtractionThreadId) ExitThread(1);
  return EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI RunExtraction(void* proc) {
  reinterpret_cast<ExtractProc>(proc)();
  return 0;
}

void CallGuarded(ExtractProc proc) {
  HANDLE thread =
      CreateThread(nullptr, 0, RunExtraction, reinterpret_cast<void*>(proc), CREATE_SUSPENDED, &ExtractionThreadId);
  if (!thread) return;
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(EndFailedExtraction);
  ResumeThread(thread);
  WaitForSingleObject(thread, INFINITE);
  SetUnhandledExceptionFilter(previous);
  CloseHandle(thread);
  ExtractionThreadId = 0;
}

void Extract() {
  const char* name = IsNtFamily() ? "ExtractUTF8" : "ExtractAnsi";
  FARPROC found = GetProcAddress(LanguageLibrary, name);
  if (found) CallGuarded(reinterpret_cast<ExtractProc>(reinterpret_cast<void*>(found)));
}

struct FontNameList {
  std::vector<std::wstring> names;
};

int CALLBACK CollectFontName(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
  reinterpret_cast<FontNameList*>(param)->names.push_back(lf->lfFaceName);
  return 1;
}

// Whether a screen font of this name exists; the list is read on first need.
class ScreenFonts {
 public:
  bool Has(const std::u16string& name) {
    if (!loaded_) {
      loaded_ = true;
      HDC dc = GetDC(nullptr);
      LOGFONTW lf = {};
      lf.lfCharSet = DEFAULT_CHARSET;
      EnumFontFamiliesExW(dc, &lf, CollectFontName, reinterpret_cast<LPARAM>(&list_), 0);
      ReleaseDC(nullptr, dc);
    }
    const std::wstring wanted(name.begin(), name.end());
    for (const std::wstring& n : list_.names)
      if (lstrcmpiW(n.c_str(), wanted.c_str()) == 0) return true;
    return false;
  }

 private:
  bool loaded_ = false;
  FontNameList list_;
};

std::wstring ToWide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

bool IsNtFamily() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
  const BOOL ok = GetVersionExA(&info);
  return ok && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void InitializeLocalization() { PrepareLanguageFile(); }

void FinalizeLocalization() { CachedInstallFolder.clear(); }

std::string GetInstallFolder() {
  if (!CachedInstallFolder.empty()) return CachedInstallFolder;
  std::string folder = ReadProductString(ValueInstallFolder);
  if (folder.empty()) {
    std::string own = ExecutableFolder();
    while (!own.empty() && own.back() == '\\') own.pop_back();
    folder = FileExists(InFolder(own, "NimBrel.exe")) ? own : DefaultInstallFolder;
  }
  CachedInstallFolder = folder;
  return CachedInstallFolder;
}

void PrepareLanguageFile() {
  const std::string folder = GetInstallFolder();
  if (!LanguageLibrary) {
    // No "cannot load" boxes for a damaged file: a missing language is quiet.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    LanguageLibrary = LoadLibraryA(InFolder(folder, "language.dll").c_str());
    SetErrorMode(oldMode);
    if (LanguageLibrary) {
      Extract();
      return;
    }
  }
  if (FileExists(InFolder(folder, "language.ini"))) return;
  if (LanguageLibrary) Extract();
}

std::string GetLanguageId() { return ReadProductString(ValueLanguage); }

std::wstring GetLangString(int32_t id) {
  PrepareLanguageFile();
  const std::string path = InFolder(GetInstallFolder(), "language.ini");
  if (LanguageFileHandle == INVALID_HANDLE_VALUE)
    LanguageFileHandle =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string key = DecimalText(id);
  std::vector<char> buffer(4097, '\0');
  const DWORD count = GetPrivateProfileStringA("LANG", key.c_str(), "", buffer.data(), 4096, path.c_str());
  if (IsNtFamily()) return ToWide(DecodeLanguageTextUtf8(buffer.data(), count));
  const std::string text = ReplaceLineBreakMarks(std::string(buffer.data(), strnlen(buffer.data(), count)));
  if (text.empty()) return std::wstring();
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
  return wide;
}

void ApplyLanguageFont(ui::Form& form) {
  ScreenFonts fonts;
  const LanguageFont choice =
      ChooseLanguageFont(GetLanguageId(), IsNtFamily(), [&](const std::u16string& name) { return fonts.Has(name); });
  const std::wstring name = ToWide(choice.name);
  form.GetFont().SetName(name);
  form.GetFont().SetCharset(choice.charset);
  for (ui::Control* control : form.Controls()) {
    if (control->ParentFont()) continue;
    control->OwnFont().SetName(name);
    control->OwnFont().SetCharset(choice.charset);
  }
  for (ui::Component* component : form.Components()) {
    if (ui::SkinFormComponent* skin = dynamic_cast<ui::SkinFormComponent*>(component)) {
      skin->DefCaptionFont.SetName(name);
      skin->DefCaptionFont.SetCharset(choice.charset);
    }
  }
}

void ResetLocalizationState() {
  CachedInstallFolder.clear();
  if (LanguageFileHandle != INVALID_HANDLE_VALUE) CloseHandle(LanguageFileHandle);
  LanguageFileHandle = INVALID_HANDLE_VALUE;
  if (LanguageLibrary) FreeLibrary(LanguageLibrary);
  LanguageLibrary = nullptr;
}

}  // namespace nmb
