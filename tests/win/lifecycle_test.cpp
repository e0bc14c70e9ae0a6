// The product's own setup (tools/installer, built with NSIS) as the client:
// install silently, check what the helper did, start the product, uninstall
// silently, wait for the uninstaller's temporary copy and the scripts, then
// check that nothing of the product is left.
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "common/Text.h"
#include "registry/stResellerRegWriter.h"
#include "support/RecorderSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

// Bounds of the waits: the setup run, the uninstaller's copy in %TEMP%, and
// the helper's scripts after it (the self-delete script needs a few seconds
// once the helper has slept its 2 s, the folder script a pass more).
constexpr DWORD kSetupBoundMs = 60000;
constexpr DWORD kUninstallerBoundMs = 60000;
constexpr DWORD kScriptsBoundMs = 60000;

const char kMaker[] = "Software\\Quorbel";
const char kProduct[] = "Software\\Quorbel\\NimBrel";
const char kUninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorbel Nim-Brel";
const char kOldEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NimBrel";
const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";
const char kPendingRenames[] = "PendingFileRenameOperations";

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::string TempFolder() {
  char path[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, path);
  return std::string(path, n);
}

std::string ParentOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// Names matching a pattern, "." and ".." aside, hidden ones included.
std::vector<std::string> Matches(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

std::vector<std::string> Entries(const std::string& folder) { return Matches(folder + "\\*"); }

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The uninstaller copies itself to %TEMP%\~nsuN.tmp, starts the copy and
// returns at once; NSIS 3 names the copy Un.exe, older releases Au_.exe.
bool UninstallerCopyRunning() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
    found = nmb::EqualsIgnoreAsciiCase(entry.szExeFile, "Un.exe") ||
            nmb::EqualsIgnoreAsciiCase(entry.szExeFile, "Au_.exe");
  CloseHandle(snapshot);
  return found;
}

// Folders of the uninstaller's copies in %TEMP%, full paths.
std::vector<std::string> UninstallerCopies() {
  std::vector<std::string> copies;
  for (const std::string& name : Matches(TempFolder() + "~nsu*.tmp")) copies.push_back(TempFolder() + name);
  return copies;
}

bool HasDword(HKEY root, const std::string& path, const std::string& name, DWORD expected) {
  DWORD type = 0;
  std::string bytes;
  return RegGetRaw(root, path, name, &type, &bytes) && type == REG_DWORD && bytes.size() == 4 &&
         *reinterpret_cast<const DWORD*>(bytes.data()) == expected;
}

std::string Get(HKEY root, const std::string& path, const std::string& name) {
  std::string value;
  return RegGetString(root, path, name, &value) ? value : "<missing>";
}

// Values and subkeys of a key, for messages and for the leftover check.
std::vector<std::string> KeyContents(HKEY root, const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(std::string("value ") + name);
  }
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(std::string("key ") + name);
  }
  RegCloseKey(key);
  return names;
}

// The product stand-in as the setup started it, found by its window.
HANDLE OpenProductProcess(std::string* imagePath) {
  HWND window = WaitForWindow("Quorbel Nim-Brel");
  if (!window) return nullptr;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
  if (process && imagePath) {
    char path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameA(process, 0, path, &size)) *imagePath = std::string(path, size);
  }
  return process;
}

// Its second window may still be on its way when the first shows.
void CloseProductLikeAUser() {
  for (const char* title : {"Quorbel Nim-Brel", "Quorbel Nim Brel"}) {
    if (HWND window = WaitForWindow(title)) PostMessageA(window, WM_CLOSE, 0, 0);
  }
}

struct Variant {
  const char* what;
  const char* installFolder;  // null: the setup's default
  bool secondProduct;         // another product of the maker beside ours
  bool productRunning;        // the product still runs at uninstall
  bool diagnosticLog = false;  // NMB_LOG set for the setup and the uninstaller
};

std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The lines of one run: the process id between "[" and " +".
std::string RunIdOf(const std::string& line) { return line.substr(1, line.find(" +") - 1); }
std::string EventOf(const std::string& line) {
  const size_t close = line.find(" ms] ");
  return close == std::string::npos ? line : line.substr(close + 5);
}

const char kOtherProduct[] = "Other Product";

class LifecycleTest : public RegistryTest {
 protected:
  void SetUp() override {
    setup_ = BinDir() + "nimbrel-setup.exe";
    if (!FileExists(setup_)) GTEST_SKIP() << "no nimbrel-setup.exe: makensis (Debian nsis) was missing at build time";
    RegistryTest::SetUp();
    programs_ = ShellFolder(CSIDL_PROGRAMS);
    programFiles_ = ShellFolder(CSIDL_PROGRAM_FILES);
    ASSERT_TRUE(DirExists(programs_));
    ASSERT_TRUE(WaitFor([] { return FolderScripts().empty(); }, 15000)) << "a folder script is still running";
    RemoveEndedScriptFolders();
    hadPendingRenames_ = RegGetRaw(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames, nullptr, &pendingRenames_);
    Clean();
    copiesBefore_ = UninstallerCopies();
    scratch_ = ScratchDir("lifecycle");
  }

  void TearDown() override {
    SetEnvironmentVariableA("NMB_LOG", nullptr);
    if (setup_.empty() || !FileExists(setup_)) return;
    if (product_) {
      TerminateProcess(product_, 1);
      WaitForSingleObject(product_, 5000);
      CloseHandle(product_);
    }
    WaitFor([] { return !UninstallerCopyRunning(); }, kUninstallerBoundMs);
    Clean();
    for (const std::string& copy : UninstallerCopies()) {
      if (std::find(copiesBefore_.begin(), copiesBefore_.end(), copy) != copiesBefore_.end()) continue;
      EXPECT_TRUE(WaitFor(
          [&] {
            RemoveTree(copy);
            return !DirExists(copy);
          },
          5000))
          << copy;
    }
    for (const std::string& folder : folders_) RemoveTree(folder);
    RemoveTree(scratch_);
    EXPECT_TRUE(WaitFor([] { return FolderScripts().empty(); }, 15000));
    RemoveEndedScriptFolders();
    // The uninstaller's restart-time deletions belong to this test only.
    if (hadPendingRenames_) {
      RegSetRaw(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames, REG_MULTI_SZ, pendingRenames_);
    } else {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, kPendingRenames);
        RegCloseKey(key);
      }
    }
    RegistryTest::TearDown();
  }

  void Clean() {
    RemoveTree(programs_ + "\\Quorbel");
    RemoveTree(programs_ + "\\Nim Brel");
    RemoveTree(programFiles_ + "\\Quorbel");
    RegDeleteTreeAt(HKEY_LOCAL_MACHINE, kEntry);
    RegDeleteTreeAt(HKEY_LOCAL_MACHINE, kOldEntry);
  }

  // Restart-time operations added since SetUp, as "from -> to" lines.
  std::vector<std::string> NewPendingRenames() const {
    std::string now;
    RegGetRaw(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames, nullptr, &now);
    const std::vector<std::string> before = RenamePairs(hadPendingRenames_ ? pendingRenames_ : std::string());
    std::vector<std::string> added = RenamePairs(now);
    added.erase(added.begin(), added.begin() + std::min(before.size(), added.size()));
    return added;
  }

  // REG_MULTI_SZ of pairs: source, then target (empty: delete).
  static std::vector<std::string> RenamePairs(const std::string& bytes) {
    std::vector<std::string> strings;
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find('\0', at);
      if (end == std::string::npos) end = bytes.size();
      strings.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
    std::vector<std::string> pairs;
    for (size_t i = 0; i + 1 < strings.size() && !strings[i].empty(); i += 2)
      pairs.push_back(strings[i] + " -> " + (strings[i + 1].empty() ? "(delete)" : strings[i + 1]));
    return pairs;
  }

  void Run(const Variant& v);
  void CheckLog(const std::string& install) const;

  std::string setup_;
  std::string programs_;
  std::string programFiles_;
  std::string scratch_;
  std::vector<std::string> folders_;
  std::vector<std::string> copiesBefore_;
  HANDLE product_ = nullptr;
  bool hadPendingRenames_ = false;
  std::string pendingRenames_;
};

void LifecycleTest::Run(const Variant& v) {
  const std::string install = v.installFolder ? v.installFolder : programFiles_ + "\\Quorbel\\Nim-Brel";
  const std::string parent = ParentOf(install);
  RemoveTree(parent);
  folders_.push_back(parent);
  const std::string group = programs_ + "\\Quorbel";
  const std::string other = parent + "\\" + kOtherProduct;
  const std::string otherKey = std::string(kMaker) + "\\" + kOtherProduct;
  if (v.secondProduct) {
    ASSERT_TRUE(SHCreateDirectoryExA(nullptr, other.c_str(), nullptr) == ERROR_SUCCESS);
    ASSERT_TRUE(WriteFileBytes(other + "\\other.exe", "other"));
    ASSERT_TRUE(SHCreateDirectoryExA(nullptr, (group + "\\" + kOtherProduct).c_str(), nullptr) == ERROR_SUCCESS);
    ASSERT_TRUE(WriteFileBytes(group + "\\" + kOtherProduct + "\\Other.lnk", "link"));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, otherKey, "id", other));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, otherKey, "ver", "1"));
  }
  // What the old setup left: its uninstall entry and its Start-menu folder.
  ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kOldEntry, "DisplayName", "Nim-Brel"));
  ASSERT_TRUE(CreateDirectoryA((programs_ + "\\Nim Brel").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(programs_ + "\\Nim Brel\\Nim-Brel.lnk", "link"));

  // Install. The setup's and the uninstaller's children inherit NMB_LOG.
  if (v.diagnosticLog) SetEnvironmentVariableA("NMB_LOG", (scratch_ + "nmbended.log").c_str());
  RecorderAsBrowser browser(scratch_ + "urls.txt");
  const std::string setupLine = "\"" + setup_ + "\" /S" + (v.installFolder ? std::string(" /D=") + install : "");
  const ProcessResult setup = RunProcess(setupLine, kSetupBoundMs);
  ASSERT_TRUE(setup.finished);
  EXPECT_EQ(setup.exitCode, 0u);
  for (const char* file : {"nimbrel.exe", "language.dll", "NMB_Wait.skn", "NMBEnded.exe", "uninst.exe"})
    EXPECT_TRUE(FileExists(install + "\\" + file)) << file;
  EXPECT_TRUE(FileExists(install + "\\language.ini")) << "the helper's start let language.dll write it";
  EXPECT_TRUE(FileExists(group + "\\Nim-Brel\\Nim-Brel.lnk"));
  std::string uninstallString;
  ASSERT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, kEntry, "UninstallString", &uninstallString));
  EXPECT_EQ(uninstallString, "\"" + install + "\\uninst.exe\"");

  // What /install /successful did: SuppInfo moved into the user's key,
  // the first-run values, the old setup's entry and folder gone, the page.
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProduct)) << Joined(KeyContents(HKEY_LOCAL_MACHINE, kProduct));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "sid"), "S-1001");
  EXPECT_EQ(nmb::UnscrambleText(nmb::ScrambleKey, Get(HKEY_CURRENT_USER, kProduct, "rc")), "12");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "id"), install);
  EXPECT_TRUE(HasDword(HKEY_CURRENT_USER, kProduct, "firsttime", 1));
  EXPECT_TRUE(HasDword(HKEY_CURRENT_USER, kProduct, "regsvr32", 1));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kOldEntry));
  EXPECT_FALSE(DirExists(programs_ + "\\Nim Brel"));
  const auto urls = browser.WaitForUrls(1);
  ASSERT_EQ(urls.size(), 1u);
  for (const char* part : {"&rc=12&", "&sid=S-1001&", "&oc=11&", "&lang=en"})
    EXPECT_NE(urls[0].find(part), std::string::npos) << urls[0];

  // The setup started the product from the install folder.
  std::string image;
  product_ = OpenProductProcess(&image);
  ASSERT_NE(product_, nullptr) << "the product's window did not show";
  EXPECT_TRUE(nmb::EqualsIgnoreAsciiCase(image, install + "\\nimbrel.exe")) << image;
  if (!v.productRunning) {
    CloseProductLikeAUser();
    ASSERT_EQ(WaitForSingleObject(product_, 10000), WAIT_OBJECT_0);
  }

  // Uninstall, as the control panel's silent entry would.
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult uninstall = RunProcess(uninstallString + " /S", kUninstallerBoundMs);
  ASSERT_TRUE(uninstall.finished);
  EXPECT_TRUE(WaitFor([] { return !UninstallerCopyRunning(); }, kUninstallerBoundMs)) << "the uninstaller still runs";
  const double uninstallerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(WaitForSingleObject(product_, 0), WAIT_OBJECT_0) << "the product still runs";
  const bool parentGoes = !v.secondProduct;
  EXPECT_TRUE(WaitFor(
      [&] {
        return !FileExists(install + "\\NMBEnded.exe") && !FileExists(install + "\\NMBEnded.bat") &&
               FolderScripts().empty() && (!parentGoes || !DirExists(parent));
      },
      kScriptsBoundMs))
      << "left in the install folder: " << Joined(Entries(install));
  const double totalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[ timing   ] " << v.what << ": uninstaller " << uninstallerSeconds << " s, everything gone after "
            << totalSeconds << " s\n";

  // Nothing of the product is left.
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kEntry));
  EXPECT_FALSE(DirExists(group + "\\Nim-Brel"));
  // What waits for the next restart: the uninstaller's copy in %TEMP% (NSIS
  // cannot delete the program it runs) and, where it was still there, the
  // install folder. Nothing else.
  std::vector<std::string> copies;
  for (const std::string& copy : UninstallerCopies())
    if (std::find(copiesBefore_.begin(), copiesBefore_.end(), copy) == copiesBefore_.end()) copies.push_back(copy);
  EXPECT_EQ(copies.size(), 1u);
  std::vector<std::string> mayWait = {"\\??\\" + install + "\\"};
  for (const std::string& copy : copies) {
    mayWait.push_back("\\??\\" + copy);
    for (const std::string& name : Entries(copy)) mayWait.push_back("\\??\\" + copy + "\\" + name);
  }
  for (const std::string& line : NewPendingRenames()) {
    std::cout << "[ restart  ] " << v.what << ": " << line << "\n";
    EXPECT_TRUE(std::any_of(mayWait.begin(), mayWait.end(), [&](const std::string& path) {
      return nmb::EqualsIgnoreAsciiCase(line, path + " -> (delete)");
    })) << line;
  }
  for (const std::string& copy : copies)
    std::cout << "[ left     ] " << v.what << ": " << copy << "\\" << Joined(Entries(copy)) << "\n";
  if (parentGoes) {
    EXPECT_FALSE(DirExists(install));
    EXPECT_FALSE(DirExists(parent)) << Joined(Entries(parent));
    EXPECT_FALSE(DirExists(group)) << Joined(Entries(group));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kMaker)) << Joined(KeyContents(HKEY_LOCAL_MACHINE, kMaker));
  } else {
    // The other product keeps its folder, group and keys. Our folder was
    // emptied, but with the other product beside it no script waits for
    // it: it goes with the uninstaller's restart-time deletion.
    EXPECT_TRUE(FileExists(other + "\\other.exe"));
    EXPECT_TRUE(FileExists(group + "\\" + kOtherProduct + "\\Other.lnk"));
    EXPECT_EQ(Get(HKEY_CURRENT_USER, otherKey, "id"), other);
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, otherKey, "ver"), "1");
    EXPECT_EQ(Joined(Entries(install)), "");
    EXPECT_EQ(Joined(KeyContents(HKEY_LOCAL_MACHINE, kMaker)), std::string("key ") + kOtherProduct);
  }
  std::vector<std::string> userKeys = KeyContents(HKEY_CURRENT_USER, kMaker);
  std::vector<std::string> expectedUserKeys;
  if (v.secondProduct) expectedUserKeys.push_back(std::string("key ") + kOtherProduct);
  // The uninstaller starts NMBEnded.exe /delete after /remove has cleaned
  // the keys: its start-up must not bring the product key back.
  std::sort(userKeys.begin(), userKeys.end());
  std::sort(expectedUserKeys.begin(), expectedUserKeys.end());
  EXPECT_EQ(Joined(userKeys), Joined(expectedUserKeys)) << "HKCU\\Software\\Quorbel";
  EXPECT_TRUE(FolderScripts().empty());
  if (v.diagnosticLog) CheckLog(install);
}

// The setup's run and the uninstaller's two, each whole from its first line
// to its end, with what the uninstall did.
void LifecycleTest::CheckLog(const std::string& install) const {
  const std::vector<std::string> lines = LogLines(ReadFileBytes(scratch_ + "nmbended.log"));
  std::vector<std::string> runs;
  for (const std::string& line : lines)
    if (std::find(runs.begin(), runs.end(), RunIdOf(line)) == runs.end()) runs.push_back(RunIdOf(line));
  ASSERT_EQ(runs.size(), 3u) << Joined(lines);
  const char* commands[] = {"/install /successful", "/stopmessenger /remove", "/delete"};
  std::string all;
  for (size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> events;
    for (const std::string& line : lines)
      if (RunIdOf(line) == runs[i]) events.push_back(EventOf(line));
    const std::string expected = "; command line: \"" + install + "\\NMBEnded.exe\" " + commands[i];
    EXPECT_EQ(events.front().compare(0, 16, "NMBEnded 2.5.26 "), 0) << events.front();
    EXPECT_EQ(events.front().compare(events.front().size() - expected.size(), expected.size(), expected), 0)
        << events.front();
    EXPECT_EQ(events.back(), "end of run, exit code 0") << commands[i];
    for (const std::string& event : events) all += event + "\n";
  }
  // The elevated uninstaller's helper writes its folder script into a new
  // folder of its own under the Windows folder's Temp.
  char windows[MAX_PATH];
  const std::string scripts = std::string(windows, GetSystemWindowsDirectoryA(windows, MAX_PATH)) + "\\Temp\\nmb-";
  char system[MAX_PATH];
  const std::string interpreter = std::string(system, GetSystemDirectoryA(system, MAX_PATH)) + "\\cmd.exe";
  for (const std::string& event : {
           std::string("\nrow 7 stopmessenger: start\n"),
           std::string("\nrow 5 remove: start\n"),
           std::string("\nregistry key deleted: HKCU\\Software\\Quorbel\\NimBrel\n"),
           std::string("\nregistry key deleted: HKLM\\Software\\Quorbel\n"),
           "\nscript written: " + scripts,
           "\nscript started: \"" + interpreter + "\" /d /c \"\"" + scripts,
           "\nscript written: " + install + "\\NMBEnded.bat\n",
       })
    EXPECT_NE(("\n" + all).find(event), std::string::npos) << event << "\n" << all;
}

}  // namespace

TEST_F(LifecycleTest, DefaultFolderLeavesNothing) {
  Run({"default folder", nullptr, false, false});
}

TEST_F(LifecycleTest, FolderWithBlanksAndANonAsciiLetterLeavesNothing) {
  // e-acute exists in the ANSI code page and in the OEM one the scripts use.
  Run({"blanks and a non-ASCII letter", "C:\\Program Files\\Quorbel S\xE9\x63urit\xE9 Suite\\Nim-Brel", false, false});
}

TEST_F(LifecycleTest, SecondProductOfTheMakerStays) {
  Run({"second product beside it", nullptr, true, false});
}

TEST_F(LifecycleTest, ProductStillRunningAtUninstallIsClosedAndLeavesNothing) {
  Run({"product still running", nullptr, false, true});
}

TEST_F(LifecycleTest, WithADiagnosticLogEveryRunIsLoggedAndNothingIsLeft) {
  Run({"diagnostic log", nullptr, false, false, true});
}
