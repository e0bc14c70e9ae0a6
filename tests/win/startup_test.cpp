// The real NMBEnded.exe: exit code, switch matching and the product's
// windows and executable.
#include "app/ProductOps.h"
#include "app/TreeDeletion.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

// This adds nothing of its own, so each test gets the registry set-up and cleanup of RegistryTest.
class Startup : public RegistryTest {};

// The next search starts one character after the previous match, so overlapping matches count;
// "aa" in "aaa" counts 2.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(Startup, ExitsZeroWhateverTheParameters) {
  const std::string dir = ScratchDir("startup");
  // The arguments cover a switch without a slash, near-miss and unknown switches, a quoted switch,
  // extra words and bare slashes. Every one must still exit 0.
  for (const char* args : {"", "install", "/installx /install:1 -nosuch", "\"/sendmail\"", "/sendmail a b c",
                           "/ /- //"}) {
    const ProcessResult r = RunNMBEnded(dir, args);
    EXPECT_TRUE(r.finished) << args;
    EXPECT_EQ(r.exitCode, 0u) << args;
  }
}

TEST_F(Startup, CloseAppClosesTheFirstWindowOfEachTitleInOrder) {
  const std::string dir = ScratchDir("closeapp");
  const std::string log = dir + "product.log";
  {
    ProductStandIn product("--hyphen --blank", log);
    // The mixed-case switch must match.
    EXPECT_EQ(RunNMBEnded(dir, "/CloseApp").exitCode, 0u);
    EXPECT_TRUE(product.Exited(10000));
  }
  const std::string text = ReadFileBytes(log);
  const size_t hyphen = text.find("WM_CLOSE Quorbel Nim-Brel");
  const size_t blank = text.find("WM_CLOSE Quorbel Nim Brel");
  ASSERT_NE(hyphen, std::string::npos) << text;
  ASSERT_NE(blank, std::string::npos) << text;
  EXPECT_LT(hyphen, blank);
}

TEST_F(Startup, CloseAppWithOnlyTheSecondTitleOrNone) {
  const std::string dir = ScratchDir("closeapp2");
  // With no product window present, the dash-prefixed switch still exits 0.
  EXPECT_EQ(RunNMBEnded(dir, "-closeapp").exitCode, 0u);
  const std::string log = dir + "product.log";
  ProductStandIn product("--blank", log);
  EXPECT_EQ(RunNMBEnded(dir, "-closeapp").exitCode, 0u);
  EXPECT_TRUE(product.Exited(10000));
  // Only the blank-titled window exists, and it gets exactly one close message.
  EXPECT_EQ(Count(ReadFileBytes(log), "WM_CLOSE Quorbel Nim Brel"), 1);
}

TEST_F(Startup, CloseAppReturnsFromAHungProductAndTheNextRowRuns) {
  const std::string dir = ScratchDir("closeapp hung");
  // nimbrel.exe is copied in so the runapp row has a program to start.
  CopyBuilt("nimbrel.exe", dir);
  {
    ProductStandIn hung("--hang", dir + "hung.log");
    // Hung for less time than the system's test for a hung window takes:
    // the first window is waited for up to the bound, the second is by
    // then found hung and not waited for.
    const ProcessResult first = RunNMBEnded(dir, "/closeapp /runapp", 60000);
    EXPECT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0u);
    // The bound is the close wait plus 15 seconds of slack.
    EXPECT_LT(first.seconds, nmb::ProductWindowCloseWaitMs / 1000.0 + 15);
    EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("started") != std::string::npos; }));
    // Long hung: neither window is waited for.
    const ProcessResult second = RunNMBEnded(dir, "/closeapp", 60000);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_LT(second.seconds, 5.0);
    // The long-hung product never received a close message.
    EXPECT_EQ(ReadFileBytes(dir + "hung.log").find("WM_CLOSE"), std::string::npos);
  }
  // The product the runapp row started is closed once the hung one is gone.
  EXPECT_EQ(RunNMBEnded(dir, "/closeapp").exitCode, 0u);
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("exited") != std::string::npos; }));
}

// Each of the two processes has a hyphenated window. A switch given twice runs once, and one run
// closes only the first window with that title, so exactly one close is expected across both logs.
TEST_F(Startup, ASwitchGivenTwiceRunsOnce) {
  const std::string dir = ScratchDir("twice");
  ProductStandIn first("--hyphen", dir + "first.log");
  ProductStandIn second("--hyphen", dir + "second.log");
  EXPECT_EQ(RunNMBEnded(dir, "/closeapp /CLOSEAPP").exitCode, 0u);
  // The pause gives the close message time to reach a log before counting.
  Sleep(300);
  const int closes = Count(ReadFileBytes(dir + "first.log"), "WM_CLOSE") +
                     Count(ReadFileBytes(dir + "second.log"), "WM_CLOSE");
  EXPECT_EQ(closes, 1);
}

TEST_F(Startup, RunAppStartsTheProductBesideTheExe) {
  const std::string dir = ScratchDir("run app");
  CopyBuilt("nimbrel.exe", dir);
  EXPECT_EQ(RunNMBEnded(dir, "/runapp").exitCode, 0u);
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("started") != std::string::npos; }));
  // Close it again through the program itself.
  EXPECT_EQ(RunNMBEnded(dir, "/closeapp").exitCode, 0u);
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("exited") != std::string::npos; }));
}

TEST_F(Startup, RowsRunInTableOrderNotCommandLineOrder) {
  // runapp is row 6 and closeapp row 4: the running product is closed
  // first, then a fresh one is started and stays open.
  const std::string dir = ScratchDir("order");
  CopyBuilt("nimbrel.exe", dir);
  ProductStandIn running("--hyphen --blank", dir + "running.log");
  EXPECT_EQ(RunNMBEnded(dir, "/runapp /closeapp").exitCode, 0u);
  EXPECT_TRUE(running.Exited(10000));
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("started") != std::string::npos; }));
  // The pause gives a wrongly ordered close time to show up in the fresh product's log before the
  // check.
  Sleep(300);
  EXPECT_EQ(ReadFileBytes(dir + "nimbrel.log").find("WM_CLOSE"), std::string::npos);
  EXPECT_EQ(RunNMBEnded(dir, "/closeapp").exitCode, 0u);
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("exited") != std::string::npos; }));
}

TEST_F(Startup, AFailureInsideTheLanguageLibraryDoesNotEndTheRun) {
  // The folder is the install folder (NimBrel.exe beside the program), so
  // the library is loaded and called at start-up, and raises.
  const std::string dir = ScratchDir("language fails");
  CopyBuilt("nimbrel.exe", dir);
  CopyBuilt("language.dll", dir);
  // The variable is inherited by the child run only and cleared right after it.
  SetEnvironmentVariableA("NMB_LANGUAGE_FAIL", "1");
  const ProcessResult r = RunNMBEnded(dir, "/runapp");
  SetEnvironmentVariableA("NMB_LANGUAGE_FAIL", nullptr);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0u);
  // When the library fails, no language.ini is written.
  EXPECT_FALSE(FileExists(dir + "language.ini"));
  // The rows still ran.
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("started") != std::string::npos; }));
  EXPECT_EQ(RunNMBEnded(dir, "/closeapp").exitCode, 0u);
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("exited") != std::string::npos; }));
}

TEST_F(Startup, ALanguageLibraryThatNeverReturnsHoldsTheRunOnlyForItsBound) {
  const std::string dir = ScratchDir("language blocks");
  CopyBuilt("nimbrel.exe", dir);
  CopyBuilt("language.dll", dir);
  SetEnvironmentVariableA("NMB_LANGUAGE_BLOCK", "1");
  const ProcessResult r = RunNMBEnded(dir, "/runapp", 60000);
  SetEnvironmentVariableA("NMB_LANGUAGE_BLOCK", nullptr);
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0u);
  // The blocked library holds the run for well under 30 seconds.
  EXPECT_LT(r.seconds, 30.0);
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("started") != std::string::npos; }));
  EXPECT_EQ(RunNMBEnded(dir, "/closeapp").exitCode, 0u);
  EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(dir + "nimbrel.log").find("exited") != std::string::npos; }));
}

TEST(DeleteFolderTree, RemovesANestedTreeWithReadOnlyFilesSilently) {
  const std::string dir = ScratchDir("tree");
  // The folder name holds spaces, parentheses and a percent sign, which command shells treat
  // specially.
  const std::string target = dir + "Old Nim (1)%";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((target + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((target + "\\sub\\deeper").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(target + "\\sub\\deeper\\a.txt", "a"));
  ASSERT_TRUE(WriteFileBytes(target + "\\ro.txt", "r"));
  SetFileAttributesA((target + "\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  nmb::DeleteFolderTree(target);
  EXPECT_FALSE(DirExists(target));
  // Only the target goes and its parent stays.
  EXPECT_TRUE(DirExists(dir));
}

TEST(DeleteFolderTree, RefusesSystemProfileAndProgramFolders) {
  char buffer[MAX_PATH];
  // The list covers an empty path, a drive root with and without a backslash, a relative path and
  // the users folder.
  std::vector<std::string> refused = {"", "C:\\", "C:", "relative\\folder", "C:\\users"};
  GetWindowsDirectoryA(buffer, MAX_PATH);
  refused.push_back(buffer);
  GetSystemDirectoryA(buffer, MAX_PATH);
  refused.push_back(buffer);
  if (GetSystemWow64DirectoryA(buffer, MAX_PATH)) refused.push_back(buffer);
  // CharUpperA changes buffer in place, so the case-changed path is also the base of the ".."
  // entry. Refusal must not depend on letter case, and a path that resolves back to the Windows
  // folder must still be refused.
  refused.push_back(CharUpperA(buffer));
  refused.push_back(std::string(buffer) + "\\..");
  GetEnvironmentVariableA("USERPROFILE", buffer, MAX_PATH);
  refused.push_back(buffer);
  GetEnvironmentVariableA("ProgramFiles", buffer, MAX_PATH);
  refused.push_back(buffer);
  refused.push_back(std::string(buffer) + "\\");
  // The short-path call writes in place, so the last entry is the short spelling of the
  // program-files folder.
  GetShortPathNameA(buffer, buffer, MAX_PATH);
  refused.push_back(buffer);
  for (const std::string& path : refused) EXPECT_FALSE(nmb::MayDeleteFolderTree(path)) << path;

  const std::string dir = ScratchDir("guard");
  ASSERT_TRUE(WriteFileBytes(dir + "keep.txt", "k"));
  // An ordinary scratch folder may be deleted, so the refusal above comes from the paths
  // themselves.
  EXPECT_TRUE(nmb::MayDeleteFolderTree(dir));
  // A wildcard would reach every entry of the folder: refused, nothing goes.
  nmb::DeleteFolderTree(dir + "*");
  EXPECT_TRUE(FileExists(dir + "keep.txt"));
}
