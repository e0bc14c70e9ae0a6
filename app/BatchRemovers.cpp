#include "app/BatchRemovers.h"

#include <windows.h>
#include <ntsecapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "app/BatchScripts.h"
#include "app/ProductOps.h"
#include "app/TreeDeletion.h"
#include "common/Application.h"
#include "common/Elevation.h"
#include "common/Log.h"
#include "common/Text.h"
#include "common/WideText.h"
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

std::string SystemFolder() { return Narrow(SystemQueryPath(GetSystemDirectoryW)); }

// cmd expands %NAME% in the command line it is started with, and there a
// doubled '%' is no escape. A script whose folder holds a '%' is therefore
// started as .\name from its own folder.
bool CanStart(const std::string& scriptPath) {
  const size_t slash = LastPathSeparator(scriptPath);
  return scriptPath.find('%', slash == std::string::npos ? 0 : slash + 1) == std::string::npos;
}

// The interpreter by its full path in the system folder, never found
// through a variable of the environment (an elevated run may have the
// user's), and with /D: no AutoRun command of the user's runs with it.
// Its current folder is the system folder, so it never holds a folder the
// script is to remove.
void StartHidden(const std::string& scriptPath) {
  const std::string system = SystemFolder();
  const size_t slash = LastPathSeparator(scriptPath);
  if (system.empty() || slash == std::string::npos) {
    Log("script not started: ", LogAnsi(scriptPath), ": no system folder or no full path");
    return;
  }
  const bool fromOwnFolder = scriptPath.find('%') != std::string::npos;
  // An explicit ".\" keeps the system from searching elsewhere first.
  const std::string script = fromOwnFolder ? ".\\" + scriptPath.substr(slash + 1) : scriptPath;
  const std::string folder = fromOwnFolder ? scriptPath.substr(0, slash + 1) : system;
  const std::wstring interpreter = Widen(system + "\\cmd.exe");
  std::wstring command = L"\"" + interpreter + L"\" /d /c \"\"" + Widen(script) + L"\"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(interpreter.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, Widen(folder).c_str(),
                      &startup, &process)) {
    if (LogEnabled()) Log("script not started: ", LogWide{command}, ": ", LogError{GetLastError()});
    return;
  }
  UniqueHandleKernel thread(process.hThread);
  UniqueHandleKernel child(process.hProcess);
  Log("script started: ", LogWide{command});
}

std::string TempFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof path, path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// In the temporary folder, else in the current one; a full path either
// way, so starting the script never searches for a file of its name (the
// program's own folder would come first).
std::string TempScriptPath() {
  const std::string name = TempFolder() + "nmb_rmdir.bat";
  char full[MAX_PATH + 1] = {};
  const DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full, n) : std::string();
}

// A new folder under the Windows folder's Temp that only administrators
// and the system can change, with a name nobody can guess: the user's
// programs can write their temporary folder, and users may create
// folders in this one, so only a folder made here and now is trusted.
std::string NewAdministratorsFolder() {
  const std::string windows = Narrow(SystemQueryPath(GetSystemWindowsDirectoryW));
  if (windows.empty()) return std::string();
  // Owner Administrators (not the user, whose programs share the user's
  // SID), full access for the system and administrators only, nothing
  // inherited from Temp.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                                                            SDDL_REVISION_1, &descriptor, nullptr)) {
    if (LogEnabled()) Log("script folder not made: ", LogError{GetLastError()});
    return std::string();
  }
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
  std::string made;
  for (int attempt = 0; attempt < 4 && made.empty(); ++attempt) {
    unsigned char random[16];
    if (!RtlGenRandom(random, sizeof random)) break;
    std::string name = windows + "\\Temp\\nmb-";
    for (unsigned char byte : random) {
      name += "0123456789abcdef"[byte >> 4];
      name += "0123456789abcdef"[byte & 15];
    }
    if (CreateDirectoryA(name.c_str(), &security)) {
      made = name;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      if (LogEnabled()) Log("script folder not made: ", LogAnsi(name), ": ", LogError{GetLastError()});
      break;
    }
  }
  LocalFree(descriptor);
  return made;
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
  if (!WriteScript(bat, SelfDeleteScriptText(exe, bat, SystemFolder()))) return;
  StartHidden(bat);
  // Gives the interpreter time to start before this process ends.
  Sleep(2000);
}

void WriteFolderRemovalScript(const std::string& folder, const std::string& productEntry) {
  if (!MayRemoveFolderOnceEmpty(folder)) return;
  // An elevated interpreter must not read a script the user's programs can
  // rewrite or replace while it runs: it runs from a folder of its own.
  const std::string ownFolder = RunsElevated() ? NewAdministratorsFolder() : std::string();
  if (RunsElevated() && ownFolder.empty()) {
    Log("script not written: no folder that only administrators can change");
    return;
  }
  const std::string bat = ownFolder.empty() ? TempScriptPath() : ownFolder + "\\nmb_rmdir.bat";
  if (bat.empty()) {
    Log("script not written: no path for nmb_rmdir.bat");
    return;
  }
  if (!CanStart(bat)) {
    Log("script not written: ", LogAnsi(bat), ": its name holds a '%'");
    return;
  }
  if (!WriteScript(bat, FolderRemovalScriptText(folder, productEntry, bat, SystemFolder(), ownFolder))) {
    if (!ownFolder.empty()) RemoveDirectoryA(ownFolder.c_str());
    return;
  }
  Sleep(100);
  StartHidden(bat);
}

}  // namespace nmb
