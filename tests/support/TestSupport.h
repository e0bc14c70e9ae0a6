// Helpers for tests that run under Wine: the built programs, scratch
// folders, processes, files and the real registry.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nmbtest {

// Whether this runs under Wine rather than Windows.
bool RunsUnderWine();

// Folder holding the test exe and every built program, with a trailing
// backslash.
std::string BinDir();

// A fresh, empty folder %TEMP%\nmbtest\<name>\ (trailing backslash).
std::string ScratchDir(const std::string& name);

bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
void CopyBuilt(const std::string& fileName, const std::string& toFolder);
void RemoveTree(const std::string& path);

// Polls until the predicate holds or the time is up; returns its last value.
bool WaitFor(const std::function<bool()>& predicate, DWORD timeoutMs = 10000);

struct ProcessResult {
  bool finished = false;  // false: still running at the time-out (then killed)
  DWORD exitCode = 0;
  double seconds = 0;
};
// Runs a command line and waits for it.
ProcessResult RunProcess(const std::string& commandLine, DWORD timeoutMs = 30000);
// Starts a command line and returns its process handle (caller closes).
HANDLE StartProcess(const std::string& commandLine);

// Copies NMBEnded.exe into `folder` and runs it there with `arguments`.
ProcessResult RunNMBEnded(const std::string& folder, const std::string& arguments, DWORD timeoutMs = 30000);

// Wine only: a Unix symbolic link at `link` to `target` (Windows paths),
// made by the Unix ln, and its removal by the Unix rm (Windows calls act on
// what a Unix link points to). Wine shows such a link as a reparse point.
bool MakeUnixLink(const std::string& target, const std::string& link);
bool RemoveUnixLink(const std::string& link);

// The folder-removal scripts that exist now: an unelevated run's
// %TEMP%\nmb_rmdir.bat and an elevated run's
// <Windows>\Temp\nmb-<random>\nmb_rmdir.bat.
std::vector<std::string> FolderScripts();
// The folders of elevated runs' scripts whose script has ended, removed:
// under Wine, cmd holds its script until it exits, so the script cannot
// remove its own folder.
void RemoveEndedScriptFolders();

// Registry, through the plain API so the tests do not rely on the code
// they check.
bool RegSetString(HKEY root, const std::string& path, const std::string& name, const std::string& value);
bool RegSetDword(HKEY root, const std::string& path, const std::string& name, DWORD value);
bool RegSetRaw(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& bytes);
// Reads any value; false when the key or value is missing.
bool RegGetRaw(HKEY root, const std::string& path, const std::string& name, DWORD* type, std::string* bytes);
bool RegGetString(HKEY root, const std::string& path, const std::string& name, std::string* value);
bool RegKeyExists(HKEY root, const std::string& path);
void RegDeleteTreeAt(HKEY root, const std::string& path);
bool RegCreateKeyAt(HKEY root, const std::string& path);

// Removes every key the program owns (both roots, uninstall entry).
void CleanProductRegistry();

// A test that starts and ends with none of the program's registry keys.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { CleanProductRegistry(); }
  void TearDown() override { CleanProductRegistry(); }
};

// Finds a top-level window by exact title, waiting up to `timeoutMs`.
HWND WaitForWindow(const std::string& title, DWORD timeoutMs = 10000);

// The product stand-in, started with its windows; killed on destruction.
class ProductStandIn {
 public:
  // flags: "--hyphen", "--blank", or both, and "--hang"; the log goes to
  // `logPath`.
  ProductStandIn(const std::string& flags, const std::string& logPath);
  ~ProductStandIn();
  bool Exited(DWORD timeoutMs);

 private:
  HANDLE process_ = nullptr;
};

}  // namespace nmbtest
