// The successful and remove switches end to end: real keys, real
// Start-menu folders, real install folders and the real folder script.
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "app/RemovalActions.h"
#include "support/RecorderSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

// kProduct is a subkey path under kMaker, and the tests read and write both paths under
// HKEY_CURRENT_USER as well as HKEY_LOCAL_MACHINE.
const char kMaker[] = "Software\\Quorbel";
const char kProduct[] = "Software\\Quorbel\\NimBrel";
// This is the uninstall entry under HKEY_LOCAL_MACHINE that /successful must delete together with
// any subkeys; the first test gives it a Sub key to prove the subkeys go too.
const char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NimBrel";

// SHGetFolderPathA returns the current user's Start-menu Programs folder without a trailing
// backslash, so callers append "\\name". If the call fails, the zero-filled buffer gives an empty
// string, and SetUp's DirExists assertion then stops the test.
std::string ProgramsFolder() {
  char path[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// WaitFor polls this predicate. It turns true once FolderScripts returns an empty list.
bool NoFolderScript() { return FolderScripts().empty(); }

// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on after
// a failure. CreateDirectoryA also fails when the folder already exists, so each folder must be
// new.
void MakeDir(const std::string& path) { ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path; }

// The one-byte file is written first and its attributes are set afterwards. That lets read-only,
// hidden or system files be made with the same call, and the default leaves an ordinary file.
void MakeFile(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  ASSERT_TRUE(WriteFileBytes(path, "x")) << path;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

// This is true only if the value exists, has type REG_DWORD, is exactly four bytes long and holds
// expected. A flag left as the text "1" therefore fails, which is how the tests tell a converted
// flag from one left as it was.
bool HasDword(HKEY root, const std::string& path, const std::string& name, DWORD expected) {
  DWORD type = 0;
  std::string bytes;
  return RegGetRaw(root, path, name, &type, &bytes) && type == REG_DWORD && bytes.size() == 4 &&
         *reinterpret_cast<const DWORD*>(bytes.data()) == expected;
}

// Neither the type nor the data is asked for, so any value of any type counts, including a default
// value.
bool HasValue(HKEY root, const std::string& path, const std::string& name) {
  return RegGetRaw(root, path, name, nullptr, nullptr);
}

// Each test starts and ends without the program's keys, without the
// Start-menu folders it touches and without a running folder script.
class RemovalTest : public RegistryTest {
 protected:
  // Registry set-up runs first, then the Start-menu folders this test uses are cleared. After that
  // the fixture waits for scripts left by earlier tests, because a stray script would break this
  // test's script checks, such as the single-script assertion in the remove test.
  void SetUp() override {
    RegistryTest::SetUp();
    programs_ = ProgramsFolder();
    ASSERT_TRUE(DirExists(programs_));
    CleanStartMenu();
    ASSERT_TRUE(WaitFor(NoFolderScript, 15000)) << "a folder script is still running";
    RemoveEndedScriptFolders();
    // Scratch paths end in a separator, so file names are appended directly. runner_ is the
    // working folder for every Run and holds the URL records and logs.
    runner_ = ScratchDir("removal run");
  }
  // The Start-menu folders and all scratch folders are removed before the wait, so any script
  // still waiting on one of them can end within the 15 seconds.
  void TearDown() override {
    CleanStartMenu();
    for (const std::string& folder : scratch_) RemoveTree(folder);
    RemoveTree(runner_);
    // Emptied folders end their scripts within a pass or two.
    EXPECT_TRUE(WaitFor(NoFolderScript, 15000));
    RemoveEndedScriptFolders();
    RegistryTest::TearDown();
  }
  void CleanStartMenu() {
    RemoveTree(programs_ + "\\Nim Brel");
    RemoveTree(programs_ + "\\Quorbel");
  }
  // Every folder handed out is recorded, so TearDown removes it even after an assertion has ended
  // the test early.
  std::string Scratch(const std::string& name) {
    scratch_.push_back(ScratchDir(name));
    return scratch_.back();
  }
  // NMBEnded runs from runner_. A run that did not finish or that exited with a non-zero code is
  // recorded as a failure without stopping the test, so the caller's own checks still run and
  // report.
  ProcessResult Run(const std::string& arguments) {
    const ProcessResult run = RunNMBEnded(runner_, arguments);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    return run;
  }

  std::string programs_;
  std::string runner_;
  std::vector<std::string> scratch_;
};

}  // namespace

// After /successful, both flags become DWORD 1 and the uninstall entry is deleted. The blank-named
// Start-menu folder goes even though its shortcut is read-only and two levels down, while the
// maker's group stays. The folder named by oldid is deleted along with the oldid value, and
// exactly one page is opened.
TEST_F(RemovalTest, SuccessfulSetsFlagsRemovesEntryOldStartMenuFolderAndOldInstallThenOpensPage) {
  // The recorder is set up before Run so the page the program opens through the shell lands in
  // urls.txt in runner_, where WaitForUrls reads it.
  RecorderAsBrowser browser(runner_ + "urls.txt");
  RegSetString(HKEY_LOCAL_MACHINE, kUninstall, "DisplayName", "Nim-Brel");
  RegSetString(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "\\Sub", "x", "y");
  MakeDir(programs_ + "\\Nim Brel");
  MakeDir(programs_ + "\\Nim Brel\\Sub");
  MakeFile(programs_ + "\\Nim Brel\\Sub\\Nim-Brel.lnk", FILE_ATTRIBUTE_READONLY);
  // The maker's group is no business of this switch.
  MakeDir(programs_ + "\\Quorbel");
  MakeDir(programs_ + "\\Quorbel\\Nim-Brel");
  const std::string old = Scratch("removal old install");
  MakeFile(old + "nimbrel.exe");
  RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old);
  // id points at a different scratch folder than oldid, so deleting the old install cannot be
  // mistaken for deleting the current one.
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", Scratch("removal install"));

  Run("/successful");

  EXPECT_TRUE(HasDword(HKEY_CURRENT_USER, kProduct, "firsttime", 1));
  EXPECT_TRUE(HasDword(HKEY_CURRENT_USER, kProduct, "regsvr32", 1));
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstall));
  EXPECT_FALSE(DirExists(programs_ + "\\Nim Brel"));
  EXPECT_TRUE(DirExists(programs_ + "\\Quorbel\\Nim-Brel"));
  EXPECT_FALSE(DirExists(old));
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, kProduct, "oldid"));
  const auto urls = browser.WaitForUrls(1);
  ASSERT_EQ(urls.size(), 1u);
  // Only the operation code is checked. The & on both sides means that a longer code such as
  // oc=110 would not match.
  EXPECT_NE(urls[0].find("&oc=11&"), std::string::npos) << urls[0];
}

TEST_F(RemovalTest, SuccessfulWithNothingToRemoveStillSetsFlagsAndOpensPage) {
  RecorderAsBrowser browser(runner_ + "urls.txt");
  // This key's name starts with the uninstall entry's name. It must survive, which shows that only
  // the exact key is deleted and not every key sharing its prefix.
  const std::string sibling = std::string(kUninstall) + "Other";
  RegSetString(HKEY_LOCAL_MACHINE, sibling, "DisplayName", "other");
  // A flag stored as text before becomes the 32-bit integer 1.
  RegSetString(HKEY_CURRENT_USER, kProduct, "firsttime", "0");

  Run("/successful");

  EXPECT_TRUE(HasDword(HKEY_CURRENT_USER, kProduct, "firsttime", 1));
  EXPECT_TRUE(HasDword(HKEY_CURRENT_USER, kProduct, "regsvr32", 1));
  EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, sibling));
  // The test deletes the sibling itself, after checking that it survived, so it does not outlive
  // the test.
  RegDeleteTreeAt(HKEY_LOCAL_MACHINE, sibling);
  EXPECT_FALSE(DirExists(programs_ + "\\Nim Brel"));
  EXPECT_EQ(browser.WaitForUrls(1).size(), 1u);
}

// /remove sends the close message to the hyphenated window title before the blank one, and deletes
// both maker keys and the Start-menu group. It leaves a script that deletes the install folder and
// its parent only after the folder has been emptied.
TEST_F(RemovalTest, RemoveClosesProductCleansKeysAndGroupAndRemovesParentOnceEmptied) {
  const std::string parent = Scratch("removal parent");
  const std::string install = parent + "NIM-BREL";  // the product's name in capitals still counts
  MakeDir(install);
  MakeFile(install + "\\nimbrel.exe");
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", install);
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "en");
  RegSetString(HKEY_LOCAL_MACHINE, kMaker, "mo", "2");
  MakeDir(programs_ + "\\Quorbel");
  MakeDir(programs_ + "\\Quorbel\\Nim-Brel");
  MakeFile(programs_ + "\\Quorbel\\Nim-Brel\\Nim-Brel.lnk");
  const std::string log = runner_ + "nimbrel.log";
  // Its log receives the WM_CLOSE lines that the checks below read.
  ProductStandIn product("", log);

  // The variable is set only around this run, so the child writes run.log, which holds the
  // script's start line checked later. It is cleared straight away so later runs from this process
  // do not inherit it.
  SetEnvironmentVariableA("NMB_LOG", (runner_ + "run.log").c_str());
  Run("/remove");
  SetEnvironmentVariableA("NMB_LOG", nullptr);

  const std::string closes = ReadFileBytes(log);
  const size_t hyphen = closes.find("WM_CLOSE Quorbel Nim-Brel");
  const size_t blank = closes.find("WM_CLOSE Quorbel Nim Brel");
  EXPECT_NE(hyphen, std::string::npos) << closes;
  EXPECT_NE(blank, std::string::npos) << closes;
  // The order matters as well as presence: the hyphenated title must be closed first.
  EXPECT_LT(hyphen, blank);
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kMaker));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kMaker));
  EXPECT_FALSE(DirExists(programs_ + "\\Quorbel"));

  // The script waits for the folder to empty and leaves its content alone;
  // once the uninstaller has emptied the product's folder, both go.
  // An elevated run's script, in a folder of its own only administrators
  // can change, that runs the pause program from the system folder.
  const std::vector<std::string> scripts = FolderScripts();
  // There must be exactly one script, which relies on SetUp having waited out every script from
  // earlier tests.
  ASSERT_EQ(scripts.size(), 1u);
  char windows[MAX_PATH];
  GetSystemWindowsDirectoryA(windows, MAX_PATH);
  // A result of 0 from find means the script's path starts with the system Temp folder followed by
  // nmb-, not merely that it contains it.
  EXPECT_EQ(scripts[0].find(std::string(windows) + "\\Temp\\nmb-"), 0u) << scripts[0];
  const std::string text = ReadFileBytes(scripts[0]);
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_NE(text.find(std::string("\"") + system + "\\ping.exe\""), std::string::npos) << text;
  // The system folder must appear written out in the script. A %SystemRoot% reference would be
  // expanded from whatever environment the script runs in.
  EXPECT_EQ(text.find("%SystemRoot%"), std::string::npos) << text;
  // The interpreter by its full path, without the user's AutoRun commands.
  const std::string lines = ReadFileBytes(runner_ + "run.log");
  // cmd /c drops the outermost pair of quotes, so ""path"" reaches cmd as the quoted script path
  // even when that path holds spaces.
  EXPECT_NE(lines.find(std::string("script started: \"") + system + "\\cmd.exe\" /d /c \"\"" + scripts[0] + "\"\""),
            std::string::npos)
      << lines;
  // After a pause the program file must still be present. This shows the script only waits and
  // does not delete the folder's content itself.
  Sleep(1500);
  EXPECT_TRUE(FileExists(install + "\\nimbrel.exe"));
  ASSERT_TRUE(DeleteFileA((install + "\\nimbrel.exe").c_str()));
  // Deleting the last file empties the install folder. The parent held nothing but that folder, so
  // the script removes both.
  EXPECT_TRUE(WaitFor([&] { return !DirExists(parent); }, 15000));
  EXPECT_TRUE(WaitFor(NoFolderScript, 15000));
}

// In each case the parent folder holds something besides the product folder, or nothing points to
// it. No script may start and every folder stays, while the registry cleanup still happens.
TEST_F(RemovalTest, RemoveLeavesAParentFolderWithAnythingElseAlone) {
  struct Case {
    const char* what;
    std::vector<const char*> folders;
    bool setId;
  } cases[] = {
      {"another product beside it", {"Nim-Brel", "Other Product"}, true},
      {"a name that is not the product's", {"NimBrel"}, true},
      {"no id value", {"Nim-Brel"}, false},
  };
  for (const Case& c : cases) {
    const std::string parent = Scratch("removal keep");
    for (const char* folder : c.folders) MakeDir(parent + folder);
    // In the no-id case the folder exists but the id value does not name it.
    if (c.setId) RegSetString(HKEY_CURRENT_USER, kProduct, "id", parent + c.folders[0]);
    RegSetString(HKEY_LOCAL_MACHINE, kMaker, "mo", "2");

    Run("/remove");

    EXPECT_TRUE(NoFolderScript()) << c.what;
    for (const char* folder : c.folders) EXPECT_TRUE(DirExists(parent + folder)) << c.what;
    // The rest of the removal runs all the same.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kMaker)) << c.what;
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kMaker)) << c.what;
  }
}

TEST_F(RemovalTest, MakerKeysStayWhileTheyHoldAnything) {
  struct Case {
    const char* what;
    HKEY root;
    void (*fill)();
    const char* survivor;  // a value that must still be there, or null
  } cases[] = {
      {"HKLM value besides mo", HKEY_LOCAL_MACHINE,
       [] { RegSetString(HKEY_LOCAL_MACHINE, kMaker, "other", "1"); }, "other"},
      {"HKLM product key left over", HKEY_LOCAL_MACHINE,
       [] { RegCreateKeyAt(HKEY_LOCAL_MACHINE, kProduct); }, nullptr},
      {"HKLM default value only", HKEY_LOCAL_MACHINE,
       [] { RegSetString(HKEY_LOCAL_MACHINE, kMaker, "", "x"); }, ""},
      {"HKCU disp", HKEY_CURRENT_USER,
       [] { RegSetString(HKEY_CURRENT_USER, kMaker, "disp", "http://127.0.0.1:9/"); }, "disp"},
      {"HKCU default value only", HKEY_CURRENT_USER,
       [] { RegSetString(HKEY_CURRENT_USER, kMaker, "", "x"); }, ""},
  };
  for (const Case& c : cases) {
    // Each Run deletes keys, so the registry is reset before every case. Only mo in
    // HKEY_LOCAL_MACHINE and lang in the user's product key are set, and then fill adds the one
    // item that must keep a maker key alive.
    CleanProductRegistry();
    RegSetString(HKEY_LOCAL_MACHINE, kMaker, "mo", "2");
    RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "en");
    c.fill();

    Run("/remove");

    EXPECT_TRUE(RegKeyExists(c.root, kMaker)) << c.what;
    // survivor is null for the leftover-product-key case, where only the key's own presence can be
    // checked. An empty string names the default value.
    if (c.survivor) {
      EXPECT_TRUE(HasValue(c.root, kMaker, c.survivor)) << c.what;
    }
    // mo is deleted even when its key has to stay.
    EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kMaker, "mo")) << c.what;
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kProduct)) << c.what;
    // The other root emptied, so its maker key must be gone. For the HKEY_LOCAL_MACHINE cases, the
    // user's maker key held only the product key with lang, which /remove deletes. For the
    // HKEY_CURRENT_USER cases, the machine's maker key held only mo.
    const HKEY other = c.root == HKEY_LOCAL_MACHINE ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(RegKeyExists(other, kMaker)) << c.what;
  }
}

TEST_F(RemovalTest, StartMenuGroupGoesOnlyWhenItHoldsNothingElseVisible) {
  const std::string group = programs_ + "\\Quorbel";
  // Beside another product's folder the group stays whole.
  MakeDir(group);
  MakeDir(group + "\\Nim-Brel");
  MakeDir(group + "\\Other Product");
  // One run with another product's folder beside this one's must leave both folders in place.
  Run("/remove");
  EXPECT_TRUE(DirExists(group + "\\Nim-Brel"));
  EXPECT_TRUE(DirExists(group + "\\Other Product"));

  // A hidden file alone counts as empty and goes with the group.
  CleanStartMenu();
  MakeDir(group);
  // desktop.ini carries only the hidden attribute, and the group must still be removed.
  MakeFile(group + "\\desktop.ini", FILE_ATTRIBUTE_HIDDEN);
  Run("/remove");
  EXPECT_FALSE(DirExists(group));
}

// This calls the library function directly. An empty folder also counts as holding only the
// product, and the name is matched without regard to case. A hidden entry is ignored even when it
// carries the product's name, so "hidden product folder alone" returns true with an empty name.
TEST_F(RemovalTest, FolderHoldsOnlyProductCountsVisibleEntriesOnly) {
  struct Entry {
    const char* name;
    bool folder;
    DWORD attributes;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    bool expected;
    const char* productEntry;  // the name reported, as on disk
  } cases[] = {
      {"empty", {}, true, ""},
      {"product folder in capitals", {{"NIM-BREL", true, 0}}, true, "NIM-BREL"},
      {"product entry as a file", {{"nim-brel", false, 0}}, true, "nim-brel"},
      {"hidden and system files only",
       {{"h.txt", false, FILE_ATTRIBUTE_HIDDEN}, {"s.txt", false, FILE_ATTRIBUTE_SYSTEM}}, true, ""},
      {"product and a hidden file", {{"Nim-Brel", true, 0}, {"h.txt", false, FILE_ATTRIBUTE_HIDDEN}}, true,
       "Nim-Brel"},
      {"hidden product folder alone", {{"Nim-Brel", true, FILE_ATTRIBUTE_HIDDEN}}, true, ""},
      {"name without hyphen", {{"NimBrel", true, 0}}, false, ""},
      {"longer name", {{"Nim-Brel2", true, 0}}, false, ""},
      {"one other file", {{"readme.txt", false, 0}}, false, ""},
      {"product and another folder", {{"Nim-Brel", true, 0}, {"Other", true, 0}}, false, ""},
  };
  for (const Case& c : cases) {
    const std::string folder = Scratch("removal holds");
    for (const Entry& e : c.entries) {
      if (e.folder) {
        MakeDir(folder + e.name);
      } else {
        MakeFile(folder + e.name);
      }
      // An attribute value of 0 means the entry keeps the attributes it was created with.
      if (e.attributes) {
        ASSERT_TRUE(SetFileAttributesA((folder + e.name).c_str(), e.attributes));
      }
    }
    // Starting from "stale" proves the function overwrites the output in every case, including
    // when it returns false.
    std::string productEntry = "stale";
    EXPECT_EQ(nmb::FolderHoldsOnlyProduct(folder, &productEntry), c.expected) << c.what;
    EXPECT_EQ(productEntry, c.productEntry) << c.what;
    RemoveTree(folder);
  }
  std::string productEntry = "stale";
  // A folder that does not exist returns false and clears the reported name.
  EXPECT_FALSE(nmb::FolderHoldsOnlyProduct(runner_ + "missing\\", &productEntry));
  EXPECT_EQ(productEntry, "");
}

TEST_F(RemovalTest, RemoveAndDeleteTogetherLeaveNothingOnceTheInstallFolderIsEmpty) {
  const std::string parent = Scratch("removal both");
  const std::string install = parent + "Nim-Brel\\";
  MakeDir(install);
  // The program is copied into the install folder and run from there, so /delete acts on its own
  // files once the process has ended.
  CopyBuilt("NMBEnded.exe", install);
  // The id value is stored without the trailing separator.
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", install.substr(0, install.size() - 1));

  const ProcessResult run = RunNMBEnded(install, "/remove /delete");
  ASSERT_TRUE(run.finished);

  // The run has already returned at this point, so these deletions are polled for rather than
  // checked once.
  EXPECT_TRUE(WaitFor([&] { return !FileExists(install + "NMBEnded.exe"); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return !FileExists(install + "NMBEnded.bat"); }, 15000));
  // Nobody removes the emptied product folder but the folder script.
  EXPECT_TRUE(WaitFor([&] { return !DirExists(parent); }, 15000));
  EXPECT_TRUE(WaitFor(NoFolderScript, 15000));
}

TEST_F(RemovalTest, LaterRunsPutNoEmptyKeysBack) {
  // A plain run on a clean machine.
  Run("");
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kMaker));

  // An uninstaller that runs the switches one by one after remove.
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", Scratch("removal leftover") + "Nim-Brel");
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "de");
  // Each switch runs on its own after /remove. None of them may recreate the emptied maker key.
  for (const char* arguments : {"/remove", "/stopmessenger", "/closeapp", "/delete"}) {
    Run(arguments);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kMaker)) << arguments;
  }
  // The test waits until no NMBEnded.bat from the /delete run remains in runner_.
  EXPECT_TRUE(WaitFor([&] { return !FileExists(runner_ + "NMBEnded.bat"); }, 15000));
}
