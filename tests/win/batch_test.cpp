// The two batch removers under the real command interpreter: the
// self-delete script after /delete and the folder-removal script, with
// paths that cmd would otherwise misread.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "app/BatchRemovers.h"
#include "common/Elevation.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

std::string TempFolder() {
  char path[MAX_PATH];
  const DWORD n = GetTempPathA(MAX_PATH, path);
  return std::string(path, n);
}

std::string FolderScript() { return TempFolder() + "nmb_rmdir.bat"; }

// Folder names holding every character cmd treats specially, and a letter
// of the ANSI code page outside ASCII ("\xE4", a-umlaut in 1252).
const char* const kAwkwardNames[] = {
    "with blank", "pct%PATH%pct", "single%pct", "amp&x", "caret^x", "paren(x)", "umlaut\xE4",
    "all %TEMP% & ^ ( ) \xE4",
};

bool NoFolderScript() { return FolderScripts().empty(); }

// Starts no test while an earlier folder script may still run, and leaves
// none behind: removing its folder ends it within a pass or two. The cases
// call the program's code in this process under the unelevated rule (the
// user's temporary folder); Wine starts every program elevated, so that
// rule is reached through the seam.
class FolderScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitFor(NoFolderScript, 15000)) << "a folder script is still running";
    RemoveEndedScriptFolders();
    nmb::SetElevationForTest(false);
  }
  void TearDown() override {
    nmb::ClearElevationForTest();
    for (const std::string& folder : folders_) RemoveTree(folder);
    EXPECT_TRUE(WaitFor(NoFolderScript, 15000));
    RemoveEndedScriptFolders();
  }
  std::string Folder(const std::string& name) {
    folders_.push_back(ScratchDir(name));
    return folders_.back();
  }
  std::vector<std::string> folders_;
};

}  // namespace

TEST(SelfDeleteScript, DeleteRemovesExeThenScriptInAwkwardFolders) {
  struct Run {
    std::string folder;
    HANDLE process;
  };
  std::vector<Run> runs;
  for (const char* name : kAwkwardNames) {
    const std::string folder = ScratchDir(std::string("self ") + name);
    CopyBuilt("NMBEnded.exe", folder);
    // An old script of the same name is replaced without a question.
    ASSERT_TRUE(WriteFileBytes(folder + "NMBEnded.bat", "@echo stale\r\n"));
    runs.push_back({folder, StartProcess("\"" + folder + "NMBEnded.exe\" /delete")});
    ASSERT_NE(runs.back().process, nullptr) << name;
  }
  for (const Run& run : runs) {
    EXPECT_EQ(WaitForSingleObject(run.process, 30000), WAIT_OBJECT_0) << run.folder;
    DWORD code = 1;
    GetExitCodeProcess(run.process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(run.process);
  }
  for (const Run& run : runs) {
    // The script file goes only when its interpreter has exited, so this
    // also proves the bounded loop on the script's own file ended.
    EXPECT_TRUE(WaitFor([&] { return !FileExists(run.folder + "NMBEnded.exe"); }, 15000)) << run.folder;
    EXPECT_TRUE(WaitFor([&] { return !FileExists(run.folder + "NMBEnded.bat"); }, 15000)) << run.folder;
    EXPECT_TRUE(DirExists(run.folder)) << "the folder itself stays";
    RemoveTree(run.folder);
  }
}

// The product's entry and then the folder go once each is empty; whoever
// empties them, the script itself deletes nothing inside.
TEST_F(FolderScriptTest, WaitsUntilTheFolderIsEmptyAndNeverDeletesContent) {
  const std::string folder = Folder("rmdir all %TEMP% & ^ ( ) \xE4");
  const std::string product = folder + "NIM-BREL";
  ASSERT_TRUE(WriteFileBytes(folder + "keep.txt", "content"));
  ASSERT_TRUE(CreateDirectoryA(product.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(product + "\\nimbrel.exe", "content"));

  nmb::WriteFolderRemovalScript(folder, "NIM-BREL");
  ASSERT_TRUE(FileExists(FolderScript()));
  Sleep(2500);  // a few passes of the loop
  EXPECT_TRUE(FileExists(folder + "keep.txt"));
  EXPECT_TRUE(FileExists(product + "\\nimbrel.exe"));

  ASSERT_TRUE(DeleteFileA((product + "\\nimbrel.exe").c_str()));
  Sleep(2500);
  EXPECT_FALSE(DirExists(product)) << "the emptied product folder goes on the next pass";
  EXPECT_TRUE(FileExists(folder + "keep.txt"));

  ASSERT_TRUE(DeleteFileA((folder + "keep.txt").c_str()));
  EXPECT_TRUE(WaitFor([&] { return !DirExists(folder); }, 15000));
  EXPECT_TRUE(WaitFor([] { return !FileExists(FolderScript()); }, 15000));
}

TEST_F(FolderScriptTest, AnEmptyFolderGoesAtOnceAndAGoneOneGetsNoScript) {
  const std::string folder = Folder("rmdir empty");
  // An earlier script of the same name is replaced.
  ASSERT_TRUE(WriteFileBytes(FolderScript(), "@echo stale\r\n"));
  nmb::WriteFolderRemovalScript(folder, "");
  EXPECT_TRUE(WaitFor([&] { return !DirExists(folder); }, 15000));
  EXPECT_TRUE(WaitFor([] { return !FileExists(FolderScript()); }, 15000));

  // A folder that is gone has no final path to check: nothing is written.
  nmb::WriteFolderRemovalScript(folder, "");
  EXPECT_FALSE(FileExists(FolderScript()));
}

TEST_F(FolderScriptTest, FoldersTheTreeDeletionRefusesGetNoScript) {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  char profile[MAX_PATH];
  GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH);
  for (const std::string& folder :
       {std::string("C:\\"), std::string("C:"), std::string("relative\\"), std::string(windows) + "\\",
        std::string(profile) + "\\", std::string("C:\\*\\"), std::string()}) {
    nmb::WriteFolderRemovalScript(folder, "Nim-Brel");
    EXPECT_FALSE(FileExists(FolderScript())) << folder;
    DeleteFileA(FolderScript().c_str());
  }
}

namespace {

// A stand-in for what an attacker leaves in a folder: a batch file that
// notes it ran in ran.txt of the current folder.
void PlantScript(const std::string& path) { ASSERT_TRUE(WriteFileBytes(path, "@echo planted>ran.txt\r\n")) << path; }

// Sets an environment variable of this process (and so of the programs it
// starts) for its lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    char buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    had_ = n > 0 && n < sizeof buffer;
    if (had_) previous_.assign(buffer, n);
    SetEnvironmentVariableA(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? previous_.c_str() : nullptr); }

 private:
  const char* name_;
  bool had_ = false;
  std::string previous_;
};

}  // namespace

TEST(SelfDeleteScript, RunsNoPauseProgramFromItsFolder) {
  // A folder with '%' is the script's current folder (it is started from
  // there), where cmd would look for "ping" first.
  const std::string folder = ScratchDir("self planted %ping%");
  CopyBuilt("NMBEnded.exe", folder);
  PlantScript(folder + "ping.bat");
  const ProcessResult run = RunNMBEnded(folder, "/delete");
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(WaitFor([&] { return !FileExists(folder + "NMBEnded.bat"); }, 15000));
  EXPECT_FALSE(FileExists(folder + "NMBEnded.exe"));
  EXPECT_FALSE(FileExists(folder + "ran.txt"));
  RemoveTree(folder);
}

TEST_F(FolderScriptTest, WithoutATemporaryFolderTheScriptInTheCurrentFolderStartsByItsFullPath) {
  const std::string current = Folder("rmdir current");
  const std::string parent = Folder("rmdir parent");
  ASSERT_TRUE(CreateDirectoryA((parent + "Nim-Brel").c_str(), nullptr));
  // The interpreter runs in the system folder: a pause program beside the
  // script is never taken.
  PlantScript(current + "ping.bat");
  {
    // A temporary folder too long to name.
    const std::string tooLong = "C:\\" + std::string(300, 't');
    ScopedVariable tmp("TMP", tooLong);
    ScopedVariable temp("TEMP", tooLong);
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));
    nmb::WriteFolderRemovalScript(parent, "Nim-Brel");
    SetCurrentDirectoryA(previous);
  }
  EXPECT_TRUE(FileExists(current + "nmb_rmdir.bat"));
  ASSERT_TRUE(RemoveDirectoryA((parent + "Nim-Brel").c_str()));
  EXPECT_TRUE(WaitFor([&] { return !DirExists(parent); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return !FileExists(current + "nmb_rmdir.bat"); }, 15000));
  EXPECT_FALSE(FileExists(current + "ran.txt"));
}

// Elevated, the script never lies where the user's programs can rewrite or
// replace it while the interpreter reads it: a new folder of its own under
// the Windows folder's Temp, owned by the administrators, changeable by the
// administrators and the system only. The folder goes with the script where the interpreter lets go
// of its file (Windows); Wine's keeps it open until it exits.
TEST_F(FolderScriptTest, ElevatedTheScriptRunsFromAFolderOnlyAdministratorsCanChange) {
  nmb::SetElevationForTest(true);
  const std::string parent = Folder("rmdir elevated");
  ASSERT_TRUE(CreateDirectoryA((parent + "Nim-Brel").c_str(), nullptr));
  nmb::WriteFolderRemovalScript(parent, "Nim-Brel");
  EXPECT_FALSE(FileExists(FolderScript())) << "never in the user's temporary folder";
  const std::vector<std::string> scripts = FolderScripts();
  ASSERT_EQ(scripts.size(), 1u);
  const std::string script = scripts[0];
  const std::string folder = script.substr(0, script.rfind('\\'));
  char windows[MAX_PATH];
  GetSystemWindowsDirectoryA(windows, MAX_PATH);
  const std::string prefix = std::string(windows) + "\\Temp\\nmb-";
  ASSERT_EQ(folder.find(prefix), 0u) << folder;
  EXPECT_EQ(folder.size(), prefix.size() + 32) << "128 random bits in hex";

  // Wine makes a folder's security up from its Unix mode (owner: the user,
  // no protected list), whatever it was created with: checked on Windows.
  if (!RunsUnderWine()) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    char* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_STREQ(text, "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    LocalFree(text);
    LocalFree(descriptor);
  }

  ASSERT_TRUE(RemoveDirectoryA((parent + "Nim-Brel").c_str()));
  EXPECT_TRUE(WaitFor([&] { return !DirExists(parent); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return !FileExists(script); }, 15000));
  RemoveDirectoryA(folder.c_str());
}
