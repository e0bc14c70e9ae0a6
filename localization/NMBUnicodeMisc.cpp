#include "localization/NMBUnicodeMisc.h"

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common/Application.h"
#include "common/Elevation.h"
#include "common/FileByHandle.h"
#include "common/Interaction.h"
#include "common/LibrarySearch.h"
#include "common/Log.h"
#include "common/Text.h"
#include "common/WideText.h"
#include "common/WinHandles.h"
#include "localization/LangText.h"
#include "registry/NMBRegConsts.h"
#include "registry/suRegistryCalls.h"
#include "ui/Form.h"

namespace nmb {

namespace {

const char DefaultInstallFolder[] = "c:\\Program Files\\Quorbel\\NimBrel";

// How long the language library's export may take before the run goes on
// without it.
constexpr DWORD LanguageExportWaitMs = 10000;

// Process-wide state of this module; the library and the read handle are
// never given back during a run (the process's end does that).
std::string CachedInstallFolder;
UniqueLibrary LanguageLibrary;
UniqueFile LanguageFileHandle;

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string InFolder(const std::string& folder, const char* name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// A string value of the user's product key. Reading never creates the key:
// an uninstaller's later runs must not put back what it removed.
std::string ReadProductString(const char* valueName) {
  return GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, valueName);
}

using ExtractProc = void(WINAPI*)();

// A failure raised inside the maker's library must not end the run. The
// export runs on a thread of its own, and a failure that the library does
// not handle itself ends only that thread (every compiler, no structured
// handlers needed).
DWORD ExtractionThreadId = 0;
LPTOP_LEVEL_EXCEPTION_FILTER FilterBeforeExtraction = nullptr;
// An export that outlived its wait: its thread, left to end with the
// process. Held open so that its id is never given to another thread.
UniqueHandleKernel BlockedExtraction;

LONG WINAPI EndFailedExtraction(EXCEPTION_POINTERS* exception) {
  if (GetCurrentThreadId() == ExtractionThreadId) ExitThread(1);
  return FilterBeforeExtraction ? FilterBeforeExtraction(exception) : EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI RunExtraction(void* proc) {
  reinterpret_cast<ExtractProc>(proc)();
  return 0;
}

void CallGuarded(ExtractProc proc) {
  // Once an export has not returned, the library counts as failed: no
  // later lookup waits for it again.
  if (BlockedExtraction) return;
  DWORD id = 0;
  UniqueHandleKernel thread(
      CreateThread(nullptr, 0, RunExtraction, reinterpret_cast<void*>(proc), CREATE_SUSPENDED, &id));
  if (!thread) {
    if (LogEnabled()) Log("language library export not called, no thread for it: ", LogError{GetLastError()});
    return;
  }
  ExtractionThreadId = id;
  FilterBeforeExtraction = SetUnhandledExceptionFilter(EndFailedExtraction);
  ResumeThread(thread.get());
  if (WaitForSingleObject(thread.get(), LanguageExportWaitMs) != WAIT_OBJECT_0) {
    Log("language library export not returned within ", LanguageExportWaitMs, " ms: not called again this run");
    // The run goes on with whatever language.ini is there. The filter stays
    // for the blocked thread, should it ever raise, and its library stays
    // loaded for as long as the process lives.
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(proc)), &pinned);
    BlockedExtraction = std::move(thread);
    return;
  }
  SetUnhandledExceptionFilter(FilterBeforeExtraction);
  ExtractionThreadId = 0;
  DWORD exitCode = 0;
  if (LogEnabled() && GetExitCodeThread(thread.get(), &exitCode))
    Log(exitCode == 0 ? "language library export returned" : "language library export ended by a failure");
}

void Extract() {
  const char* name = IsNtFamily() ? "ExtractUTF8" : "ExtractAnsi";
  FARPROC found = GetProcAddress(LanguageLibrary.get(), name);
  if (!found) {
    if (LogEnabled()) Log("language library has no export ", name, ": ", LogError{GetLastError()});
    return;
  }
  Log("language library export ", name, " called");
  CallGuarded(reinterpret_cast<ExtractProc>(reinterpret_cast<void*>(found)));
}

// A library that is not there is tried again at every lookup; the log
// tells it once.
bool LibraryFailureLogged = false;

// An elevated run loads code only from where only administrators write:
// this program's own folder (whoever can write there can replace the
// program itself). The install folder comes from the user's key, which
// every program of the user can change. Decided once per run; empty when
// the library is not to be loaded.
bool LibraryFolderDecided = false;
std::string LibraryFolder;

const std::string& LanguageLibraryFolder(const std::string& installFolder) {
  if (LibraryFolderDecided) return LibraryFolder;
  LibraryFolderDecided = true;
  if (!RunsElevated()) {
    LibraryFolder = installFolder;
  } else if (IsSameFolder(Widen(installFolder), Widen(ExecutableFolder()))) {
    // By this program's own path: the install folder's name could be
    // pointed elsewhere between this check and the load.
    LibraryFolder = ExecutableFolder();
  } else {
    Log("language library not loaded: this run is elevated and the install folder ", LogAnsi(installFolder),
        " is not this program's folder; the texts come from its language.ini");
  }
  return LibraryFolder;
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

bool HoldsProductProgram(const std::string& folder) {
  return !folder.empty() && FileExists(InFolder(folder, ProductProgramName));
}

std::string GetInstallFolder() {
  if (!CachedInstallFolder.empty()) return CachedInstallFolder;
  std::string folder = ReadProductString(ValueInstallFolder);
  if (folder.empty()) {
    std::string own = ExecutableFolder();
    while (!own.empty() && own.back() == '\\') own.pop_back();
    const bool productBeside = HoldsProductProgram(own);
    folder = productBeside ? own : DefaultInstallFolder;
    Log("install folder: ", productBeside ? "this program's folder, NimBrel.exe is beside it"
                                          : "the default, no \"id\" and no NimBrel.exe beside this program");
  }
  CachedInstallFolder = folder;
  return CachedInstallFolder;
}

void PrepareLanguageFile() {
  const std::string folder = GetInstallFolder();
  if (!LanguageLibrary) {
    // No library there is the common case: nothing to decide or load, and
    // the next lookup looks again.
    std::string library = InFolder(folder, "language.dll");
    DWORD loadError = GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
    if (!loadError && !LanguageLibraryFolder(folder).empty()) {
      // No "cannot load" boxes for a damaged file: a missing language is
      // quiet. Never taken off again: the start turned them off for the
      // whole run.
      SuppressSystemErrorBoxes();
      library = InFolder(LanguageLibraryFolder(folder), "language.dll");
      LanguageLibrary.reset(LoadLibraryByPath(library));
      if (LanguageLibrary) {
        Log("language library loaded: ", LogAnsi(library));
        Extract();
        return;
      }
      loadError = GetLastError();
    }
    // A library refused by the elevated rule has said so already.
    if (loadError && !LibraryFailureLogged && LogEnabled()) {
      LibraryFailureLogged = true;
      Log("language library not loaded: ", LogAnsi(library), ": ", LogError{loadError});
    }
  }
  if (FileExists(InFolder(folder, "language.ini"))) return;
  if (LanguageLibrary) Extract();
}

std::string GetLanguageId() { return ReadProductString(ValueLanguage); }

std::wstring GetLangString(int32_t id) {
  PrepareLanguageFile();
  const std::string path = InFolder(GetInstallFolder(), "language.ini");
  if (!LanguageFileHandle) {
    LanguageFileHandle.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    // Tried again at every lookup; the log tells it once.
    static bool failureLogged = false;
    if (!LanguageFileHandle && !failureLogged && LogEnabled()) {
      failureLogged = true;
      Log("language texts not opened, the built-in English texts serve: ", LogAnsi(path), ": ",
          LogError{GetLastError()});
    }
  }
  const std::string key = DecimalText(id);
  std::vector<char> buffer(4097, '\0');
  const DWORD count = GetPrivateProfileStringA("LANG", key.c_str(), "", buffer.data(), 4096, path.c_str());
  std::wstring text;
  if (IsNtFamily()) {
    text = ToWide(DecodeLanguageTextUtf8(buffer.data(), count));
  } else {
    text = Widen(ReplaceLineBreakMarks(std::string(buffer.data(), strnlen(buffer.data(), count))));
  }
  if (!text.empty()) return text;
  // Never a blank dialog: without the language's text, the English one.
  text = ToWide(BuiltInEnglishText(id));
  if (!text.empty()) Log("text ", id, ": none in language.ini, the built-in English one");
  return text;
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
  LibraryFolderDecided = false;
  LibraryFolder.clear();
  LanguageFileHandle.reset();
  LanguageLibrary.reset();
}

}  // namespace nmb
