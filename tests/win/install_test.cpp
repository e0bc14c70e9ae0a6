// The install switch: moving SuppInfo into the user's key, keeping it when
// a write fails, and removing the previous install folder.
#include <windows.h>
#include <sddl.h>

#include <vector>

#include "app/InstallActions.h"
#include "common/Text.h"
#include "registry/stResellerRegWriter.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

const char kMaker[] = "Software\\Quorbel";
const char kProduct[] = "Software\\Quorbel\\NimBrel";
const char kSupp[] = "Software\\Quorbel\\NimBrel\\SuppInfo";

std::string Get(HKEY root, const char* path, const char* name) {
  std::string value;
  return RegGetString(root, path, name, &value) ? value : "<missing>";
}

std::string StoredResellerCode(const char* name = "rc") {
  std::string stored;
  if (!RegGetString(HKEY_CURRENT_USER, kProduct, name, &stored)) return "<missing>";
  return nmb::UnscrambleText(nmb::ScrambleKey, stored);
}

// Gives the user's product key a DACL that allows reading only (plus the
// right to change the DACL back), so every write to it is refused.
class ReadOnlyProductKey {
 public:
  ReadOnlyProductKey() {
    RegCreateKeyAt(HKEY_CURRENT_USER, kProduct);
    ok_ = Apply("D:P(A;;KRWD;;;WD)");
  }
  ~ReadOnlyProductKey() { Apply("D:P(A;;KA;;;WD)"); }
  bool ok() const { return ok_; }

 private:
  static bool Apply(const char* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr)) return false;
    HKEY key = nullptr;
    bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, kProduct, 0, WRITE_DAC, &key) == ERROR_SUCCESS;
    if (ok) {
      ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
    LocalFree(sd);
    return ok;
  }
  bool ok_ = false;
};

}  // namespace

TEST_F(RegistryTest, MigrationMovesSidAndResellerCodeThenDropsTheMachineKey) {
  struct Value {
    const char* name;
    DWORD type;
    std::string data;
  };
  auto sz = [](const std::string& text) { return text + std::string(1, '\0'); };
  const std::string dword12("\x0c\0\0\0", 4);
  struct Case {
    const char* what;
    std::vector<Value> values;
    const char* sid;  // expected HKCU sid
    const char* rc;   // expected decoded rc
  } cases[] = {
      {"both, trimmed", {{"sid_", REG_SZ, sz(" \tS-1 x\r\n")}, {"aff_", REG_SZ, sz(" 12 ")}}, "S-1 x", "12"},
      {"names in other case", {{"SID_", REG_SZ, sz("s")}, {"AFF_", REG_SZ, sz("-3")}}, "s", "-3"},
      {"aff_ not a number", {{"aff_", REG_SZ, sz("abc")}}, "<missing>", "1"},
      {"aff_ empty", {{"aff_", REG_SZ, sz("")}}, "<missing>", "1"},
      {"aff_ too large", {{"aff_", REG_SZ, sz("2147483648")}}, "<missing>", "1"},
      {"aff_ not a string", {{"aff_", REG_DWORD, dword12}}, "<missing>", "1"},
      {"sid_ not a string", {{"sid_", REG_DWORD, dword12}}, "", "<missing>"},
      {"sid_ only blanks", {{"sid_", REG_SZ, sz("   ")}}, "", "<missing>"},
      {"only an unrelated value", {{"other", REG_SZ, sz("x")}}, "<missing>", "<missing>"},
  };
  for (const Case& c : cases) {
    CleanProductRegistry();
    for (const Value& v : c.values) ASSERT_TRUE(RegSetRaw(HKEY_LOCAL_MACHINE, kSupp, v.name, v.type, v.data));
    nmb::ResellerCode = 55;
    nmb::MigrateSuppInfo();
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "sid"), c.sid) << c.what;
    EXPECT_EQ(StoredResellerCode(), c.rc) << c.what;
    EXPECT_EQ(StoredResellerCode("rn"), c.rc) << c.what;
    if (std::string(c.rc) != "<missing>") {
      EXPECT_EQ(nmb::DecimalText(nmb::ResellerCode), c.rc) << c.what;
      for (const char* name : {"rr", "rt", "rdi", "rd"}) EXPECT_EQ(StoredResellerCode(name), "") << c.what;
    }
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProduct)) << c.what;
  }
}

TEST_F(RegistryTest, MigrationWithoutSuppInfoValuesChangesNothing) {
  // Key missing, then present but empty.
  ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kProduct, "keep", "1"));
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      ASSERT_TRUE(RegCreateKeyAt(HKEY_LOCAL_MACHINE, kSupp));
    }
    nmb::MigrateSuppInfo();
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kProduct, "keep"), "1") << round;
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kProduct)) << round;
  }
}

TEST_F(RegistryTest, MigrationKeepsTheMachineKeyWhenAUserWriteFails) {
  ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kSupp, "sid_", "S-7"));
  ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, kSupp, "aff_", "12"));
  {
    ReadOnlyProductKey readOnly;
    ASSERT_TRUE(readOnly.ok());
    ASSERT_FALSE(RegSetString(HKEY_CURRENT_USER, kProduct, "probe", "x")) << "the key should refuse writes";
    const ProcessResult run = RunNMBEnded(ScratchDir("install-readonly"), "/install");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
  }
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kSupp, "sid_"), "S-7");
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, kSupp, "aff_"), "12");
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "sid"), "<missing>");

  // Once the key accepts writes again, the next install completes the move.
  const ProcessResult run = RunNMBEnded(ScratchDir("install-readonly"), "/install");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "sid"), "S-7");
  EXPECT_EQ(StoredResellerCode(), "12");
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kProduct));
}

TEST_F(RegistryTest, OldInstallFolderIsConsumedAndRemovedOnlyWhenItIsAnotherExistingFolder) {
  const std::string root = ScratchDir("oldinstall");
  const std::string current = root + "Current";
  const std::string old = root + "Old";
  const std::string log = root + "product.log";

  // The same folder in other letter case: kept.
  CreateDirectoryA(current.c_str(), nullptr);
  RegSetString(HKEY_CURRENT_USER, kProduct, "id", current);
  RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", root + "CURRENT");
  nmb::RemoveOldInstallFolder();
  EXPECT_TRUE(DirExists(current));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "oldid"), "<missing>");

  {
    // A folder that is gone: the product keeps running.
    ProductStandIn product("", log);
    RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old);
    nmb::RemoveOldInstallFolder();
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "oldid"), "<missing>");
    EXPECT_FALSE(product.Exited(500));

    // A folder that is never ours to delete: refused, and the product is
    // not closed for it either.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", windows);
    nmb::RemoveOldInstallFolder();
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "oldid"), "<missing>");
    EXPECT_TRUE(DirExists(windows));
    EXPECT_FALSE(product.Exited(500));

    // An existing other folder without the product's program: not an old
    // install, whatever the value says. Kept, and the product runs on.
    CreateDirectoryA(old.c_str(), nullptr);
    CreateDirectoryA((old + "\\sub").c_str(), nullptr);
    WriteFileBytes(old + "\\sub\\a.txt", "a");
    WriteFileBytes(old + "\\sub\\NimBrel.exe", "only directly inside counts");
    SetFileAttributesA((old + "\\sub\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old);
    nmb::RemoveOldInstallFolder();
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "oldid"), "<missing>");
    EXPECT_TRUE(FileExists(old + "\\sub\\a.txt"));
    EXPECT_FALSE(product.Exited(500));

    // With the program (in any letter case): the product is closed, then
    // the whole tree goes, read-only files included.
    WriteFileBytes(old + "\\nIMbREL.EXE", "x");
    RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old);
    nmb::RemoveOldInstallFolder();
    EXPECT_TRUE(product.Exited(5000));
    EXPECT_FALSE(DirExists(old));
    EXPECT_TRUE(DirExists(current));
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "oldid"), "<missing>");
  }
  EXPECT_NE(ReadFileBytes(log).find("WM_CLOSE"), std::string::npos) << ReadFileBytes(log);

  // No id at all and an oldid naming a file, not a folder: nothing removed.
  RegDeleteTreeAt(HKEY_CURRENT_USER, kProduct);
  WriteFileBytes(root + "file", "x");
  RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", root + "file");
  nmb::RemoveOldInstallFolder();
  EXPECT_TRUE(FileExists(root + "file"));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, kProduct, "oldid"), "<missing>");
  RemoveTree(root);
}
