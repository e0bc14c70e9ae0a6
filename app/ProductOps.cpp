#include "app/ProductOps.h"

#include <windows.h>
#include <shlobj.h>

#include <utility>
#include <vector>

#include "app/FolderGuard.h"
#include "common/Application.h"
#include "common/Log.h"
#include "common/WideText.h"
#include "common/WinHandles.h"
#include "registry/NMBRegConsts.h"
#include "registry/suRegistryCalls.h"

namespace nmb {

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CloseProductWindows() {
  for (const char* title : {"Quorbel Nim-Brel", "Quorbel Nim Brel"}) {
    HWND window = FindWindowA(nullptr, title);
    if (!window) {
      Log("product window \"", title, "\": none open");
      continue;
    }
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, ProductWindowCloseWaitMs,
                            &result)) {
      Log("product window \"", title, "\": WM_CLOSE handled");
    } else {
      Log("product window \"", title, "\": WM_CLOSE not handled (hung, or not within ", ProductWindowCloseWaitMs,
          " ms): ", LogError{GetLastError()});
    }
  }
}

void RunProduct() {
  const std::string command = "\"" + ExecutableFolder() + "nimbrel.exe\"";
  const UINT started = WinExec(command.c_str(), SW_SHOW);
  // WinExec answers an error number below 32.
  if (started > 31) {
    Log("product started: ", LogAnsi(command));
  } else {
    Log("product not started: ", LogAnsi(command), ": ", LogError{started});
  }
}

namespace {

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : "";
}

std::string DirectoryOf(UINT (WINAPI* query)(LPSTR, UINT)) {
  char path[MAX_PATH] = {};
  const UINT n = query(path, MAX_PATH);
  return n > 0 && n < MAX_PATH ? path : "";
}

std::vector<std::string> ProtectedFolders() {
  std::vector<std::string> folders = {
      DirectoryOf(GetWindowsDirectoryA),       DirectoryOf(GetSystemDirectoryA),
      DirectoryOf(GetSystemWow64DirectoryA),   ShellFolder(CSIDL_SYSTEMX86),
      ShellFolder(CSIDL_PROGRAM_FILES),        ShellFolder(CSIDL_PROGRAM_FILESX86),
      ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROFILE),
  };
  char buffer[MAX_PATH];
  for (const char* variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)", "SystemRoot", "USERPROFILE"}) {
    const DWORD n = GetEnvironmentVariableA(variable, buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folders.emplace_back(buffer);
  }
  return folders;
}

// This program's own folder and the current install folder: a tree
// deletion never reaches either, from above or from within.
std::vector<std::string> KeptFolders() {
  return {ExecutableFolder(), GetRegistryString(HKEY_CURRENT_USER, ProductKeyPath, ValueInstallFolder)};
}

// Upper case by the file system's rules (not a language's), as UTF-8.
std::string Folded(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  std::wstring upper(text.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, &upper[0], length, nullptr,
                    nullptr, 0) != length)
    return std::string();
  return Narrow(upper, CP_UTF8);
}

// Full path under its long names, without the case folding.
std::wstring FullLongPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (wide.empty()) return std::wstring();
  const std::wstring full =
      Queried([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); });
  if (full.empty()) return std::wstring();
  const std::wstring longName =
      Queried([&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(full.c_str(), buffer, size); });
  return longName.empty() ? full : longName;
}

class SystemPathResolver final : public PathResolver {
 public:
  std::string FullPath(const std::string& path) const override { return Folded(FullLongPath(path)); }

  std::string FinalPath(const std::string& path) const override {
    const std::wstring full = FullLongPath(path);
    if (full.empty()) return std::string();
    UniqueFile folder(CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!folder || !GetFileInformationByHandle(folder.get(), &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::string();
    std::wstring final = Queried([&](wchar_t* buffer, DWORD size) {
      return GetFinalPathNameByHandleW(folder.get(), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
      final = L"\\\\" + final.substr(8);
    } else if (final.compare(0, 4, L"\\\\?\\") == 0) {
      final = final.substr(4);
    }
    return Folded(final);
  }
};

// The same path in the form that lifts the length limit.
std::wstring LongForm(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// The path as the log shows it, without the long-path prefix.
std::wstring Shown(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

// Each removal and its outcome, for the diagnostic log.
void LogRemoval(bool removed, const char* what, const std::wstring& path) {
  if (!LogEnabled()) return;
  const DWORD error = GetLastError();
  if (removed) {
    Log(what, " deleted: ", LogWide{Shown(path)});
  } else {
    Log(what, " not deleted: ", LogWide{Shown(path)}, ": ", LogError{error});
  }
}

void RemoveLink(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    LogRemoval(RemoveDirectoryW(path.c_str()) != FALSE, "link", path);
  } else {
    LogRemoval(DeleteFileW(path.c_str()) != FALSE, "link", path);
  }
}

// Removes the folder and everything in it, depth first, read-only files
// included; what cannot go stays, silently. A junction or symbolic link is
// removed as a link and never entered, so what it points to survives. (The
// shell's deletion follows such links: Wine's does, and so did Windows'
// before Vista.)
void RemoveTree(const std::wstring& top) {
  const DWORD topAttributes = GetFileAttributesW(top.c_str());
  if (topAttributes == INVALID_FILE_ATTRIBUTES || !(topAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (topAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    RemoveLink(top, topAttributes);
    return;
  }
  if (topAttributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(top.c_str(), topAttributes & ~FILE_ATTRIBUTE_READONLY);
  // Every folder of the tree, each after the folder that holds it.
  std::vector<std::wstring> folders = {top};
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::wstring folder = folders[i];
    WIN32_FIND_DATAW entry;
    UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find) {
      if (LogEnabled()) Log("folder not listed: ", LogWide{Shown(folder)}, ": ", LogError{GetLastError()});
      continue;
    }
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + name;
      const DWORD attributes = entry.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLink(child, attributes);
        continue;
      }
      if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(child.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        folders.push_back(child);
      } else {
        LogRemoval(DeleteFileW(child.c_str()) != FALSE, "file", child);
      }
    } while (FindNextFileW(find.get(), &entry));
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    LogRemoval(RemoveDirectoryW(folder->c_str()) != FALSE, "folder", *folder);
}

bool MayDelete(const std::string& path, std::vector<std::string> kept) {
  GuardRefusal refusal;
  if (MayDeleteFolder(path, {ProtectedFolders(), std::move(kept)}, SystemPathResolver(), &refusal)) return true;
  // The guarded folders' forms are the system's, in UTF-8.
  if (LogEnabled())
    Log("deletion refused: ", LogAnsi(path), ": ", GuardRuleText(refusal.rule),
        refusal.folder.empty() ? "" : " (", refusal.folder, refusal.folder.empty() ? "" : ")");
  return false;
}

}  // namespace

bool MayDeleteFolderTree(const std::string& path) { return MayDelete(path, KeptFolders()); }

bool MayRemoveFolderOnceEmpty(const std::string& path) { return MayDelete(path, {}); }

void DeleteFolderTree(const std::string& path) {
  if (!MayDeleteFolderTree(path)) return;
  const std::wstring full = FullLongPath(path);
  Log("deleting folder tree: ", LogAnsi(path));
  if (!full.empty()) RemoveTree(LongForm(full));
}

}  // namespace nmb
