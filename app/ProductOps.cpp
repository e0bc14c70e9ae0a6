#include "app/ProductOps.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "app/FolderGuard.h"
#include "common/Application.h"

namespace nmb {

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CloseProductWindows() {
  for (const char* title : {"Quorbel Nim-Brel", "Quorbel Nim Brel"}) {
    HWND window = FindWindowA(nullptr, title);
    if (!window) continue;
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, ProductWindowCloseWaitMs, &result);
  }
}

void RunProduct() {
  const std::string command = "\"" + ExecutableFolder() + "nimbrel.exe\"";
  WinExec(command.c_str(), SW_SHOW);
}

namespace {

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : "";
}

// Folder names compare ignoring case beyond A to Z, as the file system does.
std::string UpperCase(std::string text) {
  if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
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
  // The same folders under their long names, in case one was given short.
  const size_t count = folders.size();
  for (size_t i = 0; i < count; ++i) {
    const DWORD n = GetLongPathNameA(folders[i].c_str(), buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folders.emplace_back(buffer);
  }
  for (std::string& folder : folders) folder = UpperCase(folder);
  return folders;
}

// Full path under its long name, as the checks compare it.
std::string ResolveFolderForDeletion(const std::string& path) {
  if (path.empty()) return std::string();
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return std::string();
  char longName[MAX_PATH];
  n = GetLongPathNameA(full, longName, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(longName) : std::string(full);
}

}  // namespace

bool MayDeleteFolderTree(const std::string& path) {
  // A relative path is refused before the system can resolve it against
  // the current folder.
  return IsDeletableFolder(path, {}) &&
         IsDeletableFolder(UpperCase(ResolveFolderForDeletion(path)), ProtectedFolders());
}

void DeleteFolderTree(const std::string& path) {
  if (!MayDeleteFolderTree(path)) return;
  const std::string resolved = ResolveFolderForDeletion(path);

  std::string source = resolved;
  source.append(2, '\0');
  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = source.c_str();
  operation.pTo = nullptr;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationA(&operation);
}

}  // namespace nmb
