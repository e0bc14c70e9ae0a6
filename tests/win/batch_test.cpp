// The two batch removers under the real command interpreter: the
// self-delete script after /delete and the folder-removal script, with
// paths that cmd would otherwise misread.
#include <windows.h>

#include <vector>

#include "app/BatchRemovers.h"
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

// Starts no test while an earlier folder script may still run, and leaves
// none behind: removing its folder ends it within a pass or two.
class FolderScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WaitFor([] { return !FileExists(FolderScript()); }, 15000)) << "a folder script is still running";
  }
  void TearDown() override {
    for (const std::string& folder : folders_) RemoveTree(folder);
    EXPECT_TRUE(WaitFor([] { return !FileExists(FolderScript()); }, 15000));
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

TEST_F(FolderScriptTest, FolderAlreadyGoneEndsTheScriptAtOnce) {
  const std::string folder = Folder("rmdir gone");
  RemoveTree(folder);
  // An earlier script of the same name is replaced.
  ASSERT_TRUE(WriteFileBytes(FolderScript(), "@echo stale\r\n"));
  nmb::WriteFolderRemovalScript(folder, "Nim-Brel");
  EXPECT_TRUE(WaitFor([] { return !FileExists(FolderScript()); }, 15000));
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
