// The deletion guard and the tree deletion against the real file system:
// other spellings of the current install folder, links, and what a
// deletion leaves of what a link points to.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/TreeDeletion.h"
#include "common/Elevation.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

const char kProduct[] = "Software\\Quorbel\\NimBrel";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Folders the Wine prefix's fixture made with Unix symbolic links, which
// Wine shows as links (reparse points) and follows for final paths, as
// Windows does for junctions and symbolic links. See tests/CMakeLists.txt.
const char kLinks[] = "C:\\nmblinks\\";

}  // namespace

TEST_F(RegistryTest, OtherSpellingsOfTheCurrentInstallAreNeverRemovedAsAnOldOne) {
  ASSERT_EQ(GetACP(), 1252u) << "the letters below are those of code page 1252";
  const std::string root = ScratchDir("guard spellings");
  // "a" with umlaut, so letter case beyond A to Z matters too.
  const std::string install = root + "inst\\Nim\xE4" "Brel";
  const std::string program = root + "prog\\";
  ASSERT_TRUE(CreateDirectoryA((root + "inst").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(install + "\\nimbrel.exe", "x"));
  ASSERT_TRUE(CreateDirectoryA((install + "\\skins").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((program + "data").c_str(), nullptr));
  // Each folder named below holds the product's program, so what keeps
  // it is the guard, not the missing evidence.
  for (const std::string& folder : {root, program, program + "data\\", install + "\\skins\\"})
    ASSERT_TRUE(WriteFileBytes(folder + "NimBrel.exe", "x"));
  char shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameA(install.c_str(), shortName, MAX_PATH), 0u);
  ASSERT_NE(std::string(shortName), install) << "no short name to test";

  struct Case {
    const char* what;
    std::string oldid;
  } cases[] = {
      {"trailing separator", install + "\\"},
      {"forward slashes", Replaced(install, "\\", "/")},
      {"doubled separators", Replaced(install, "\\inst\\", "\\inst\\\\") + "\\\\"},
      {"letter case", AsciiUpper(install)},
      {"letter case beyond A to Z", Replaced(install, "\xE4", "\xC4")},
      {"short name", shortName},
      {"the folder above", root + "inst"},
      {"a folder inside", install + "\\skins"},
      {"the program's folder", program},
      {"the program's folder, no separator", program.substr(0, program.size() - 1)},
      {"the folder above the program's", root},
      {"inside the program's folder", program + "data"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "id", install));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", c.oldid));
    const ProcessResult run = RunNMBEnded(program, "/install");
    EXPECT_TRUE(run.finished) << c.what;
    EXPECT_EQ(run.exitCode, 0u) << c.what;
    EXPECT_TRUE(FileExists(install + "\\nimbrel.exe")) << c.what << ": " << c.oldid;
    EXPECT_TRUE(DirExists(install + "\\skins")) << c.what << ": " << c.oldid;
    EXPECT_TRUE(FileExists(program + "NMBEnded.exe")) << c.what << ": " << c.oldid;
    EXPECT_TRUE(DirExists(program + "data")) << c.what << ": " << c.oldid;
    std::string left;
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, kProduct, "oldid", &left)) << c.what;
  }

  // The genuine old folder still goes, given in another case and with a
  // trailing separator.
  const std::string old = root + "Old Install";
  ASSERT_TRUE(CreateDirectoryA(old.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(old + "\\nimbrel.exe", "x"));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", AsciiUpper(old) + "\\"));
  EXPECT_EQ(RunNMBEnded(program, "/install").exitCode, 0u);
  EXPECT_FALSE(DirExists(old));
  EXPECT_TRUE(FileExists(install + "\\nimbrel.exe"));
  RemoveTree(root);
}

// Needs the links the fixture made: C:\nmblinks\ holds target\keep.txt,
// tree\sub\link (to target), current\file.txt, alias (to current) and
// profile (to the Wine user's profile folder).
TEST_F(RegistryTest, LinksAreFollowedForTheCheckAndNeverForTheDeletion) {
  const std::string links = kLinks;
  ASSERT_TRUE(FileExists(links + "target\\keep.txt")) << "the fixture made no links";
  ASSERT_TRUE(GetFileAttributesA((links + "alias").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

  // A link to the profile folder is the profile folder.
  EXPECT_FALSE(nmb::MayDeleteFolderTree(links + "profile"));
  // A link to the current install is the current install.
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "id", links + "current"));
  EXPECT_FALSE(nmb::MayDeleteFolderTree(links + "alias"));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", links + "alias"));
  EXPECT_EQ(RunNMBEnded(ScratchDir("guard links"), "/install").exitCode, 0u);
  EXPECT_TRUE(FileExists(links + "current\\file.txt"));

  // A tree that holds a link: the link is not entered, what it points to
  // stays. (Wine cannot remove a Unix link as a link, so the link and the
  // folders above it stay here; Windows removes the link too.)
  ASSERT_TRUE(nmb::MayDeleteFolderTree(links + "tree"));
  nmb::DeleteFolderTree(links + "tree");
  EXPECT_TRUE(FileExists(links + "target\\keep.txt"));

  // A link named as the tree itself: Windows opens it as itself and removes
  // the link; Wine opens its target, which is then left alone.
  const std::string target = ScratchDir("guard link top");
  ASSERT_TRUE(WriteFileBytes(target + "keep.txt", "k"));
  ASSERT_TRUE(MakeUnixLink(target, links + "toplink"));
  nmb::DeleteFolderTree(links + "toplink");
  EXPECT_TRUE(FileExists(target + "keep.txt"));
  RemoveUnixLink(links + "toplink");
  RemoveTree(target);
}

namespace {

const char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

bool PlantProgram(const std::wstring& folder) {
  CreateDirectoryW(folder.c_str(), nullptr);
  HANDLE f = CreateFileW((folder + L"\\NimBrel.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// Another account's profile, registered as the system registers one.
class OtherProfile {
 public:
  OtherProfile(const std::string& sid, const std::wstring& folder) : sid_(sid), folder_(folder) {
    const std::string key = std::string(kProfileList) + "\\" + sid;
    HKEY k = nullptr;
    ok_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ==
              ERROR_SUCCESS &&
          RegSetValueExW(k, L"ProfileImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
          PlantProgram(folder);
    if (k) RegCloseKey(k);
  }
  ~OtherProfile() {
    RegDeleteTreeAt(HKEY_LOCAL_MACHINE, std::string(kProfileList) + "\\" + sid_);
    DeleteFileW((folder_ + L"\\NimBrel.exe").c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string sid_;
  std::wstring folder_;
  bool ok_ = false;
};

}  // namespace

// The user's key names the old install; an elevated run (every run under
// Wine is one) deletes only a folder that holds the product's program and
// that is no system or user folder, whatever the value says.
TEST_F(RegistryTest, AnElevatedRunSparesEverySystemAndUserFolderTheUserCanName) {
  ASSERT_TRUE(nmb::RunsElevated()) << "Wine starts every program elevated";
  const std::string scratch = ScratchDir("guard elevated");
  const std::string runner = ScratchDir("guard elevated runner");
  const std::string log = scratch + "run.log";
  char buffer[MAX_PATH];
  GetWindowsDirectoryA(buffer, MAX_PATH);
  const std::string windows = buffer;
  const std::string drive = windows.substr(0, 2);
  GetEnvironmentVariableA("ProgramFiles", buffer, MAX_PATH);
  const std::string programFiles = buffer;
  ExpandEnvironmentStringsA("%ProgramData%", buffer, MAX_PATH);
  const std::string programData = buffer;
  ExpandEnvironmentStringsA("%PUBLIC%", buffer, MAX_PATH);
  const std::string publicFolder = buffer;

  OtherProfile other("S-1-5-21-1-2-3-4242", Wide(drive + "\\users\\nmbother"));
  ASSERT_TRUE(other.ok());
  // A name outside the ANSI code page, named by its short (ASCII) alias.
  const std::wstring omega = Wide(drive) + L"\\users\\\u03A9mega";
  OtherProfile greek("S-1-5-21-1-2-3-4243", omega);
  ASSERT_TRUE(greek.ok());
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(omega.c_str(), shortName, MAX_PATH), 0u);
  char shortAnsi[MAX_PATH] = {};
  WideCharToMultiByte(CP_ACP, 0, shortName, -1, shortAnsi, MAX_PATH, nullptr, nullptr);
  ASSERT_EQ(std::string(shortAnsi).find('?'), std::string::npos) << shortAnsi;

  struct Case {
    std::string folder;
    bool plant;        // give it the product's program, so only the guard can keep it
    const char* rule;  // what the log names
  } cases[] = {
      {programData, true, "known folder"},
      {publicFolder, true, "known folder"},
      {drive + "\\users\\nmbother", false, "known folder"},
      {shortAnsi, false, "known folder"},
      {drive + "\\users", true, "known folder"},
      {programFiles, true, "known folder"},
      {windows + "\\system32\\drivers", true, "Windows folder"},
      {windows + "\\nmbinside", true, "Windows folder"},
      {programFiles + "\\Common Files\\NmbVendor", false, "holds no NimBrel.exe"},
      {programFiles + "\\NmbOtherVendor", false, "holds no NimBrel.exe"},
      {drive + "\\NmbData", false, "holds no NimBrel.exe"},
  };
  SetEnvironmentVariableA("NMB_LOG", log.c_str());
  for (const Case& c : cases) {
    CreateDirectoryA(c.folder.c_str(), nullptr);
    ASSERT_TRUE(DirExists(c.folder)) << c.folder;
    const std::string sentinel = c.folder + "\\nmb-sentinel.txt";
    ASSERT_TRUE(WriteFileBytes(sentinel, "keep")) << sentinel;
    const bool planted = c.plant && !FileExists(c.folder + "\\NimBrel.exe");
    if (planted) {
      ASSERT_TRUE(WriteFileBytes(c.folder + "\\NimBrel.exe", "x"));
    }
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "id", scratch + "current"));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", c.folder));
    DeleteFileA(log.c_str());
    const ProcessResult run = RunNMBEnded(runner, "/install");
    EXPECT_EQ(run.exitCode, 0u) << c.folder;
    EXPECT_TRUE(FileExists(sentinel)) << c.folder;
    const std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find(c.rule), std::string::npos) << c.folder << "\n" << text;
    EXPECT_EQ(text.find("deleting folder tree"), std::string::npos) << c.folder << "\n" << text;
    DeleteFileA(sentinel.c_str());
    if (planted) DeleteFileA((c.folder + "\\NimBrel.exe").c_str());
  }
  SetEnvironmentVariableA("NMB_LOG", nullptr);
  RemoveDirectoryA((windows + "\\nmbinside").c_str());
  RemoveDirectoryA((programFiles + "\\Common Files\\NmbVendor").c_str());
  RemoveDirectoryA((programFiles + "\\NmbOtherVendor").c_str());
  RemoveDirectoryA((drive + "\\NmbData").c_str());

  // A genuine old install still goes.
  const std::string old = scratch + "Old Nim-Brel";
  ASSERT_TRUE(PlantProgram(Wide(old)));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old));
  EXPECT_EQ(RunNMBEnded(runner, "/install").exitCode, 0u);
  EXPECT_FALSE(DirExists(old));
  RemoveTree(scratch);
  RemoveTree(runner);
}

// A folder swapped after its parent was listed: the walk opens each entry
// relative to its parent's handle and goes into it only when it is still
// what was listed, so what was swapped in survives. Wine shows a Unix
// symbolic link as a link in a listing but opens its target; Windows
// opens a junction as itself and removes it as a link.
TEST_F(RegistryTest, WhatIsSwappedInDuringTheWalkSurvives) {
  const std::string links = kLinks;
  ASSERT_TRUE(FileExists(links + "target\\keep.txt")) << "the fixture made no links";
  {
    // A link an interrupted earlier run left would keep the scratch folder.
    char temp[MAX_PATH];
    RemoveUnixLink(std::string(temp, GetTempPathA(MAX_PATH, temp)) + "nmbtest\\guard swap\\old\\sub");
  }
  const std::string scratch = ScratchDir("guard swap");
  const std::string tree = scratch + "old";
  const std::string movedAway = scratch + "moved away";
  const std::string elsewhere = scratch + "elsewhere";
  struct Case {
    const char* what;
    std::function<bool()> swapIn;  // puts something else at tree\sub
    std::function<void()> undo;    // takes it out again, untouched
    std::string keep;              // what must survive
  } cases[] = {
      {"a folder from elsewhere", [&] { return MoveFileA(elsewhere.c_str(), (tree + "\\sub").c_str()) != FALSE; },
       [&] {
         if (DirExists(tree + "\\sub")) MoveFileA((tree + "\\sub").c_str(), elsewhere.c_str());
       },
       elsewhere + "\\keep.txt"},
      {"a link to a folder outside the tree", [&] { return MakeUnixLink(links + "target", tree + "\\sub"); },
       [&] { RemoveUnixLink(tree + "\\sub"); }, links + "target\\keep.txt"},
  };
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(elsewhere + "\\keep.txt", "keep"));
  for (const Case& c : cases) {
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tree + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(tree + "\\sub\\a.txt", "a"));
    ASSERT_TRUE(WriteFileBytes(tree + "\\b.txt", "b"));
    bool swapped = false;
    nmb::SetTreeWalkHookForTest([&](const std::wstring&, const std::wstring& name) {
      if (name != L"sub" || swapped) return;
      swapped = MoveFileA((tree + "\\sub").c_str(), movedAway.c_str()) && c.swapIn();
    });
    nmb::DeleteFolderTree(tree);
    nmb::SetTreeWalkHookForTest(nullptr);
    EXPECT_TRUE(swapped) << c.what;
    EXPECT_TRUE(FileExists(tree + "\\sub\\keep.txt") || !DirExists(tree + "\\sub")) << c.what;
    EXPECT_FALSE(FileExists(tree + "\\b.txt")) << c.what << ": the rest of the tree goes";
    EXPECT_TRUE(FileExists(movedAway + "\\a.txt")) << c.what;
    // Out before anything else deletes the tree (the test's own clean-up
    // would follow the link).
    c.undo();
    EXPECT_TRUE(FileExists(c.keep)) << c.what;
    RemoveTree(tree);
    RemoveTree(movedAway);
  }
  RemoveTree(scratch);
}

// A file of the old install that another program holds open without
// delete sharing: the rest goes at once; the file, its folder and the top
// folder are registered for the next restart, which takes them.
TEST_F(RegistryTest, AFileInUseGoesAtTheNextRestart) {
  const std::string scratch = ScratchDir("guard in use");
  const std::string old = scratch + "Old";
  ASSERT_TRUE(PlantProgram(Wide(old)));
  ASSERT_TRUE(CreateDirectoryA((old + "\\shell").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(old + "\\shell\\extension.dll", "held"));
  ASSERT_TRUE(WriteFileBytes(old + "\\shell\\other.txt", "goes"));
  HANDLE held = CreateFileA((old + "\\shell\\extension.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "id", scratch + "current"));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old));
  const std::string runner = ScratchDir("guard in use runner");
  SetEnvironmentVariableA("NMB_LOG", (runner + "run.log").c_str());
  EXPECT_EQ(RunNMBEnded(runner, "/install").exitCode, 0u);
  SetEnvironmentVariableA("NMB_LOG", nullptr);
  CloseHandle(held);
  const std::string log = ReadFileBytes(runner + "run.log");
  EXPECT_NE(log.find("in use, deleted at the next restart: "), std::string::npos) << log;
  EXPECT_FALSE(FileExists(old + "\\NimBrel.exe"));
  EXPECT_FALSE(FileExists(old + "\\shell\\other.txt"));
  EXPECT_TRUE(FileExists(old + "\\shell\\extension.dll"));

  // Registered in order: the file, then its folder, then the top folder.
  std::wstring names(65536, L'\0');
  DWORD size = static_cast<DWORD>(names.size() * sizeof(wchar_t));
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                         L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, &names[0], &size),
            ERROR_SUCCESS);
  names.resize(size / sizeof(wchar_t));
  for (wchar_t& ch : names) ch = static_cast<wchar_t>(towupper(ch));
  const size_t file = names.find(L"SHELL\\EXTENSION.DLL");
  const size_t folder = names.find(L"\\OLD\\SHELL", file == std::wstring::npos ? 0 : file + 1);
  const size_t top = names.rfind(L"\\OLD");
  ASSERT_NE(file, std::wstring::npos);
  EXPECT_NE(folder, std::wstring::npos);
  EXPECT_GT(top, folder);

  // The system's restart: Wine's wineboot carries out what is pending.
  const ProcessResult restart = RunProcess("wineboot.exe -r", 60000);
  EXPECT_TRUE(restart.finished);
  EXPECT_FALSE(DirExists(old));
  RemoveTree(scratch);
  RemoveTree(runner);
}
