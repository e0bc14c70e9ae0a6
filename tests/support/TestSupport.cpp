/*
 * Win32 helpers for the tests: locating built binaries, per-test scratch folders, whole-file reads
 * and writes, polling with a timeout, starting and timing processes, and small registry wrappers.
 * Under Wine they also make Unix symbolic links by running ln and rm. Most helpers report failure
 * by returning false, an empty string or null rather than failing the test; RunProcess and
 * CopyBuilt add gtest failures themselves. WaitFor underlies every wait, polling every 20 ms.
 */
#include "support/TestSupport.h"

#include <shellapi.h>

#include <chrono>
#include <vector>

namespace nmbtest {

bool RunsUnderWine() {
  // Only Wine's ntdll exports this function, so its presence detects Wine.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string BinDir() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, n);
  // The running executable's folder with its trailing backslash; the helper programs are started
  // from this folder.
  return self.substr(0, self.find_last_of('\\') + 1);
}

std::string ScratchDir(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // All scratch folders share one root under the user's temp folder; CreateDirectoryA failing
  // because the root already exists is harmless.
  const std::string root = std::string(temp) + "nmbtest\\";
  CreateDirectoryA(root.c_str(), nullptr);
  const std::string dir = root + name + "\\";
  // Wiping the folder first means each test starts empty, whatever an earlier run left behind.
  RemoveTree(dir);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFileBytes(const std::string& path) {
  // The share flags let a log be read while another process still writes to it or deletes it; a
  // missing file yields an empty string, which pollers read as no lines yet.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(f);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Succeeds only if every byte was written; CREATE_ALWAYS truncates an existing file first.
  const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(f);
  return ok;
}

void CopyBuilt(const std::string& fileName, const std::string& toFolder) {
  ASSERT_TRUE(CopyFileA((BinDir() + fileName).c_str(), (toFolder + fileName).c_str(), FALSE))
      << fileName << " -> " << toFolder << " error " << GetLastError();
}

void RemoveTree(const std::string& path) {
  std::string from = path;
  while (!from.empty() && from.back() == '\\') from.pop_back();
  if (GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  // SHFileOperationA takes a list ended by two NULs, which the appended pair plus c_str's own
  // terminator guarantees; the trailing backslash was stripped so that the folder itself is named.
  from.append(2, '\0');
  SHFILEOPSTRUCTA op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  // No progress, confirmation or error dialogs, so a test never blocks on a prompt; the result is
  // ignored.
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationA(&op);
}

bool WaitFor(const std::function<bool()>& predicate, DWORD timeoutMs) {
  // Unsigned DWORD subtraction keeps the elapsed time correct across a GetTickCount wraparound.
  const DWORD start = GetTickCount();
  for (;;) {
    if (predicate()) return true;
    // One last check after the timeout, so a condition that became true during the final sleep
    // still counts.
    if (GetTickCount() - start >= timeoutMs) return predicate();
    Sleep(20);
  }
}

HANDLE StartProcess(const std::string& commandLine) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessA may write into its command line, so it gets a writable copy; the caller owns
  // the returned process handle and must close it.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs) {
  ProcessResult result;
  const auto start = std::chrono::steady_clock::now();
  HANDLE process = StartProcess(commandLine);
  if (!process) {
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
    return result;
  }
  result.finished = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A process still running at the timeout is killed with exit code 99 and reported as unfinished;
  // the seconds include process start-up.
  if (!result.finished) TerminateProcess(process, 99);
  GetExitCodeProcess(process, &result.exitCode);
  CloseHandle(process);
  return result;
}

ProcessResult RunNMBEnded(const std::string& folder, const std::string& arguments, DWORD timeoutMs) {
  // Copies the built NMBEnded.exe into the folder only once, so each test runs it from its own
  // folder.
  if (!FileExists(folder + "NMBEnded.exe")) CopyBuilt("NMBEnded.exe", folder);
  return RunProcess("\"" + folder + "NMBEnded.exe\" " + arguments, timeoutMs);
}

namespace {

std::string UnixPath(const std::string& windowsPath) {
  using UnixNameProc = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixNameProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // Only Wine's kernel32 exports this function; elsewhere the path comes back empty and both link
  // helpers return false.
  if (!unixName) return std::string();
  wchar_t wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH)) return std::string();
  char* name = unixName(wide);
  if (!name) return std::string();
  std::string path = name;
  // The returned name is allocated on the process heap, so it is freed here after being copied.
  HeapFree(GetProcessHeap(), 0, name);
  return path;
}

// A Unix program, run by Wine as it runs any program. Wine gives no
// handle for such a process: callers wait for its effect.
void StartUnix(const std::string& commandLine) {
  if (HANDLE process = StartProcess(commandLine)) CloseHandle(process);
}

}  // namespace

bool MakeUnixLink(const std::string& target, const std::string& link) {
  std::string linkPath = link;
  while (!linkPath.empty() && linkPath.back() == '\\') linkPath.pop_back();
  const std::string from = UnixPath(target);
  const std::string to = UnixPath(linkPath);
  if (from.empty() || to.empty()) return false;
  // Z: is Wine's mapping of the Unix root, so ln runs as a host program; the trailing backslash
  // was removed because the link names a file.
  StartUnix("Z:\\bin\\ln -s \"" + from + "\" \"" + to + "\"");
  // Wine gives no handle for the process, so success means the link shows up as a reparse point
  // within 5 s.
  return WaitFor([&] {
    const DWORD attributes = GetFileAttributesA(linkPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  }, 5000);
}

bool RemoveUnixLink(const std::string& link) {
  std::string linkPath = link;
  while (!linkPath.empty() && linkPath.back() == '\\') linkPath.pop_back();
  const std::string path = UnixPath(linkPath);
  if (path.empty()) return false;
  StartUnix("Z:\\bin\\rm -f \"" + path + "\"");
  return WaitFor([&] { return GetFileAttributesA(linkPath.c_str()) == INVALID_FILE_ATTRIBUTES; }, 5000);
}

namespace {

std::string ScriptFoldersRoot() {
  char windows[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  // The Windows folder's Temp, not the user's temp folder.
  return std::string(windows, n) + "\\Temp\\";
}

}  // namespace

std::vector<std::string> FolderScripts() {
  std::vector<std::string> scripts;
  char temp[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, temp);
  // The user's temp folder may hold one script directly; the Windows Temp root may hold one inside
  // each nmb-* folder.
  if (n > 0 && FileExists(std::string(temp, n) + "nmb_rmdir.bat")) scripts.push_back(std::string(temp, n) + "nmb_rmdir.bat");
  WIN32_FIND_DATAA entry;
  const std::string root = ScriptFoldersRoot();
  HANDLE find = FindFirstFileA((root + "nmb-*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return scripts;
  do {
    const std::string script = root + entry.cFileName + "\\nmb_rmdir.bat";
    if (FileExists(script)) scripts.push_back(script);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return scripts;
}

void RemoveEndedScriptFolders() {
  WIN32_FIND_DATAA entry;
  const std::string root = ScriptFoldersRoot();
  HANDLE find = FindFirstFileA((root + "nmb-*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  // RemoveDirectoryA removes only empty folders, so any folder whose script or files remain is
  // left in place.
  do RemoveDirectoryA((root + entry.cFileName).c_str());
  while (FindNextFileA(find, &entry));
  FindClose(find);
}

static HKEY CreateKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  return RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS
             ? key
             : nullptr;
}

bool RegSetRaw(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& bytes) {
  HKEY key = CreateKey(root, path);
  if (!key) return false;
  const bool ok = RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool RegSetString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
  // REG_SZ data includes its terminating NUL, so one is appended to the bytes written.
  return RegSetRaw(root, path, name, REG_SZ, value + std::string(1, '\0'));
}

bool RegSetDword(HKEY root, const std::string& path, const std::string& name, DWORD value) {
  // The DWORD's bytes in memory order, which on Windows is little-endian.
  return RegSetRaw(root, path, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

bool RegGetRaw(HKEY root, const std::string& path, const std::string& name, DWORD* type, std::string* bytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0, t = 0;
  // The first call only sizes the buffer; a zero-byte value succeeds with empty data, and the
  // second call may report fewer bytes, hence the resize.
  bool ok = RegQueryValueExA(key, name.c_str(), nullptr, &t, nullptr, &size) == ERROR_SUCCESS;
  std::string data(size, '\0');
  if (ok && size > 0)
    ok = RegQueryValueExA(key, name.c_str(), nullptr, &t, reinterpret_cast<BYTE*>(&data[0]), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!ok) return false;
  data.resize(size);
  if (type) *type = t;
  if (bytes) *bytes = data;
  return true;
}

bool RegGetString(HKEY root, const std::string& path, const std::string& name, std::string* value) {
  DWORD type = 0;
  std::string bytes;
  if (!RegGetRaw(root, path, name, &type, &bytes) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // Cuts at the first NUL, dropping the terminator and anything after it.
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  if (value) *value = bytes;
  return true;
}

bool RegKeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void RegDeleteTreeAt(HKEY root, const std::string& path) {
  // RegDeleteTreeA removes the subkeys and values, then RegDeleteKeyA removes the key itself;
  // failures such as a missing key are ignored.
  RegDeleteTreeA(root, path.c_str());
  RegDeleteKeyA(root, path.c_str());
}

bool RegCreateKeyAt(HKEY root, const std::string& path) {
  HKEY key = CreateKey(root, path);
  if (key) RegCloseKey(key);
  return key != nullptr;
}

void CleanProductRegistry() {
  RegDeleteTreeAt(HKEY_CURRENT_USER, "Software\\Quorbel");
  RegDeleteTreeAt(HKEY_LOCAL_MACHINE, "Software\\Quorbel");
  RegDeleteTreeAt(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NimBrel");
}

HWND WaitForWindow(const std::string& title, DWORD timeoutMs) {
  HWND found = nullptr;
  // Returns null when no top-level window with exactly this title appears in time.
  WaitFor([&] { return (found = FindWindowA(nullptr, title.c_str())) != nullptr; }, timeoutMs);
  return found;
}

ProductStandIn::ProductStandIn(const std::string& flags, const std::string& logPath) {
  process_ = StartProcess("\"" + BinDir() + "nimbrel.exe\" " + flags + " --log \"" + logPath + "\"");
  EXPECT_NE(process_, nullptr);
  // Ready once its start line is logged (the windows exist by then).
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(logPath).find("started") != std::string::npos; }));
}

ProductStandIn::~ProductStandIn() {
  if (!process_) return;
  // Only a process that is still running is terminated, so an exit code it set itself is kept.
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
  WaitForSingleObject(process_, 5000);
  CloseHandle(process_);
}

bool ProductStandIn::Exited(DWORD timeoutMs) {
  // False when the process never started or is still running after the wait.
  return process_ && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace nmbtest
