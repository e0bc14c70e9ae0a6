#include "app/BatchRemovers.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "app/BatchScripts.h"
#include "app/ProductOps.h"
#include "common/Application.h"
#include "common/Log.h"
#include "common/Text.h"
#include "common/WinHandles.h"

namespace nmb {
namespace {

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// cmd reads a script in the console's code page, the OEM one, while the
// paths come in the ANSI one. False when a letter has no OEM form: cmd
// would then act on another path than the one given.
bool ToOemText(const std::string& ansi, std::string& oem) {
  if (IsAscii(ansi) || GetACP() == GetOEMCP()) {
    oem = ansi;
    return true;
  }
  const int size = static_cast<int>(ansi.size());
  const int wideSize = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
  if (wideSize <= 0) return false;
  std::vector<wchar_t> wide(wideSize);
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, wide.data(), wideSize);
  BOOL lossy = FALSE;
  const int oemSize =
      WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, nullptr, 0, nullptr, &lossy);
  if (oemSize <= 0 || lossy) return false;
  oem.assign(oemSize, '\0');
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), wideSize, &oem[0], oemSize, nullptr, &lossy);
  return !lossy;
}

bool WriteScript(const std::string& path, const std::string& ansiText) {
  std::string text;
  if (!ToOemText(ansiText, text)) {
    Log("script not written: ", LogAnsi(path), ": a path in it has a letter without an OEM form");
    return false;
  }
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    if (LogEnabled()) Log("script not written: ", LogAnsi(path), ": ", LogError{GetLastError()});
    return false;
  }
  DWORD written = 0;
  if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    if (LogEnabled()) Log("script not written: ", LogAnsi(path), ": ", LogError{GetLastError()});
    return false;
  }
  Log("script written: ", LogAnsi(path));
  return true;
}

// WinExec answers an error number below 32.
void LogStarted(UINT result, const std::string& commandLine) {
  if (result > 31) {
    Log("script started: ", LogAnsi(commandLine));
  } else {
    Log("script not started: ", LogAnsi(commandLine), ": ", LogError{result});
  }
}

// cmd expands %NAME% in the command line it is started with, and there a
// doubled '%' is no escape. A script whose folder holds a '%' is therefore
// started as .\name from its own folder, which the interpreter
// inherits as its current folder.
bool CanStart(const std::string& scriptPath) {
  const size_t slash = LastPathSeparator(scriptPath);
  return scriptPath.find('%', slash == std::string::npos ? 0 : slash + 1) == std::string::npos;
}

void StartHidden(const std::string& scriptPath) {
  const size_t slash = LastPathSeparator(scriptPath);
  if (scriptPath.find('%') == std::string::npos || slash == std::string::npos) {
    const std::string command = "\"" + scriptPath + "\"";
    LogStarted(WinExec(command.c_str(), SW_HIDE), command);
    return;
  }
  char previous[MAX_PATH + 1] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof previous, previous);
  if (n == 0 || n >= sizeof previous) {
    if (LogEnabled()) Log("script not started: the current folder cannot be read: ", LogError{GetLastError()});
    return;
  }
  if (!SetCurrentDirectoryA(scriptPath.substr(0, slash + 1).c_str())) {
    if (LogEnabled()) Log("script not started: its folder cannot be made current: ", LogError{GetLastError()});
    return;
  }
  // An explicit ".\" keeps the system from searching the exe's folder first.
  const std::string command = "\".\\" + scriptPath.substr(slash + 1) + "\"";
  LogStarted(WinExec(command.c_str(), SW_HIDE), command);
  SetCurrentDirectoryA(previous);
}

std::string TempFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof path, path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// In the temporary folder, else in the current one; a full path either
// way, so starting the script never searches for a file of its name (the
// program's own folder would come first).
std::string FolderScriptPath() {
  const std::string name = TempFolder() + "nmb_rmdir.bat";
  char full[MAX_PATH + 1] = {};
  const DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

}  // namespace

void WriteSelfDeleteScript() {
  const std::string exe = ExecutablePath();
  if (exe.empty()) return;
  const std::string bat = SelfDeleteScriptPath(exe);
  if (!CanStart(bat)) {
    Log("script not written: ", LogAnsi(bat), ": its name holds a '%'");
    return;
  }
  if (!WriteScript(bat, SelfDeleteScriptText(exe, bat))) return;
  StartHidden(bat);
  // Gives the interpreter time to start before this process ends.
  Sleep(2000);
}

void WriteFolderRemovalScript(const std::string& folder, const std::string& productEntry) {
  if (!MayRemoveFolderOnceEmpty(folder)) return;
  const std::string bat = FolderScriptPath();
  if (bat.empty()) {
    Log("script not written: no path for nmb_rmdir.bat");
    return;
  }
  if (!CanStart(bat)) {
    Log("script not written: ", LogAnsi(bat), ": its name holds a '%'");
    return;
  }
  if (!WriteScript(bat, FolderRemovalScriptText(folder, productEntry, bat))) return;
  Sleep(100);
  StartHidden(bat);
}

}  // namespace nmb
