// Typed registry calls and the reseller writer against the real registry.
#include <atomic>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "registry/NMBRegConsts.h"
#include "registry/stResellerRegWriter.h"
#include "registry/suRegistryCalls.h"
#include "support/TestSupport.h"

using namespace nmb;
using namespace nmbtest;

namespace {

// All the typed tests work under this key, inside the tree the fixture wipes.
const char kKey[] = "Software\\NMBTest\\Typed";

class TypedRegistry : public ::testing::Test {
 protected:
  // Deleting the whole Software\NMBTest tree before and after each test keeps values from one test
  // out of the next.
  void SetUp() override { RegDeleteTreeAt(HKEY_CURRENT_USER, "Software\\NMBTest"); }
  void TearDown() override { RegDeleteTreeAt(HKEY_CURRENT_USER, "Software\\NMBTest"); }
  // Writes the exact bytes under the given type, so reads can be tested against data a typed write
  // would never produce. An ASSERT failure here leaves only this helper, not the calling test.
  void Raw(const std::string& name, DWORD type, const std::string& bytes) {
    ASSERT_TRUE(RegSetRaw(HKEY_CURRENT_USER, kKey, name, type, bytes));
  }
  RegistryValue Get(int32_t kind, const std::string& name) { return GetRegistryValue(HKEY_CURRENT_USER, kKey, kind, name); }
};

// Copies the value's in-memory bytes, 4 for a DWORD and 8 for a double, matching what the registry
// holds for these types on little-endian Windows.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Double(double d) { return std::string(reinterpret_cast<const char*>(&d), 8); }

// Closes every "Error" message box this process shows and keeps its text.
class BoxWatcher {
 public:
  // thread_ is declared last so texts_ and stop_ exist before Run starts.
  BoxWatcher() : thread_([this] { Run(); }) {}
  ~BoxWatcher() { Stop(); }
  // Ends the watching thread, then hands over the texts it kept.
  std::vector<std::string> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return std::move(texts_);
  }

 private:
  void Run() {
    while (!stop_) {
      HWND box = FindWindowA("#32770", "Error");
      DWORD pid = 0;
      if (box) GetWindowThreadProcessId(box, &pid);
      // The process and visibility checks skip "Error" boxes of other programs and a box not yet
      // shown.
      if (box && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
        std::string text;
        // The captureless lambda converts to the plain callback pointer. It overwrites text for
        // each non-empty Static child, so the last such child wins.
        EnumChildWindows(
            box,
            [](HWND child, LPARAM param) -> BOOL {
              char cls[32] = {}, buf[256] = {};
              GetClassNameA(child, cls, sizeof cls);
              GetWindowTextA(child, buf, sizeof buf);
              if (lstrcmpiA(cls, "Static") == 0 && buf[0]) *reinterpret_cast<std::string*>(param) = buf;
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&text));
        // The text is kept even when empty, so every closed box adds one entry.
        texts_.push_back(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        // Waiting for the window to go away stops the next pass from counting the same box twice.
        WaitFor([&] { return !IsWindow(box); }, 5000);
      }
      Sleep(10);
    }
  }
  std::vector<std::string> texts_;  // touched only by the thread until Stop() joins it
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST_F(TypedRegistry, ReadsAcceptOnlyTheirStoredTypeElseTheKindsDefault) {
  // 0xFFFFFFFF read as a signed 32-bit integer gives -1, the same value the test expects for a
  // wrong type or a missing value.
  Raw("dw", REG_DWORD, Dword(0xFFFFFFFFu));
  Raw("dw7", REG_DWORD, Dword(7));
  // The read stops at the first NUL, so "ab\0cd" comes back as "ab".
  Raw("sz", REG_SZ, std::string("ab\0cd\0", 6));
  // REG_EXPAND_SZ is accepted as text, and %PATH% comes back unexpanded.
  Raw("expand", REG_EXPAND_SZ, std::string("%PATH%\\x\0", 9));
  Raw("multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
  Raw("nodata", REG_SZ, "");
  // Data with no terminating NUL still reads in full.
  Raw("noterm", REG_SZ, "abc");
  Raw("bin4", REG_BINARY, "1234");
  // Neither 4 nor 12 bytes matches the 8 of a double, so both fall back to an Integer 0, like a
  // missing value.
  Raw("bin12", REG_BINARY, "123456789012");
  Raw("date", REG_BINARY, Double(45000.5));

  EXPECT_EQ(Get(KindInteger, "dw").ToInteger(), -1);
  EXPECT_EQ(Get(KindInteger, "dw7").ToInteger(), 7);
  EXPECT_EQ(Get(KindInteger, "sz").ToInteger(), -1);
  EXPECT_EQ(Get(KindInteger, "missing").ToInteger(), -1);
  EXPECT_TRUE(Get(KindBoolean, "dw7").ToBoolean());
  EXPECT_FALSE(Get(KindBoolean, "sz").ToBoolean());
  EXPECT_EQ(Get(KindString, "dw7").ToText(), "");
  EXPECT_EQ(Get(KindString, "multi").ToText(), "");
  EXPECT_EQ(Get(KindString, "sz").ToText(), "ab");
  EXPECT_EQ(Get(KindString, "expand").ToText(), "%PATH%\\x");
  EXPECT_EQ(Get(KindString, "nodata").ToText(), "");
  EXPECT_EQ(Get(KindString, "noterm").ToText(), "abc");
  EXPECT_EQ(Get(KindString, "missing").ToText(), "");
  for (const char* name : {"bin4", "bin12", "missing"}) {
    const RegistryValue v = Get(KindDate, name);
    EXPECT_EQ(v.tag(), RegistryValue::Tag::Integer) << name;
    EXPECT_EQ(v.ToInteger(), 0) << name;
  }
  EXPECT_EQ(Get(KindDate, "date").tag(), RegistryValue::Tag::Date);
  EXPECT_DOUBLE_EQ(Get(KindDate, "date").ToDate(), 45000.5);
  EXPECT_EQ(GetRegistryValue(HKEY_CURRENT_USER, "Software\\NMBTest\\Missing", KindString, "x").ToText(), "");
}

TEST_F(TypedRegistry, HugeValueReadsWhole) {
  // 1 << 20 is 1,048,576 characters; all of them must come back.
  const std::string big(1 << 20, 'x');
  Raw("big", REG_SZ, big + std::string(1, '\0'));
  EXPECT_EQ(Get(KindString, "big").ToText(), big);
}

TEST_F(TypedRegistry, WritesStoreTheKindsTypeAndCreateOnlyWhenAllowed) {
  const std::string deep = std::string(kKey) + "\\A\\B";
  // With creation not allowed, the write fails and neither A nor B appears.
  EXPECT_FALSE(SetRegistryValue(HKEY_CURRENT_USER, deep, false, KindString, "s", RegistryValue::Text("x")));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, deep));
  // Allowing creation makes both missing levels, A and B, in one call.
  EXPECT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, deep, true, KindString, "s", RegistryValue::Text("x y")));
  // -2 is stored as the DWORD 0xFFFFFFFE.
  EXPECT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, deep, false, KindInteger, "i", RegistryValue::Integer(-2)));
  EXPECT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, deep, false, KindBoolean, "b", RegistryValue::Boolean(true)));
  EXPECT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, deep, false, KindDate, "d", RegistryValue::Date(1.25)));
  // Text that is not a number fails for the integer kind, and no value is left behind, as the last
  // read shows.
  EXPECT_FALSE(SetRegistryValue(HKEY_CURRENT_USER, deep, false, KindInteger, "bad", RegistryValue::Text("abc")));

  DWORD type = 0;
  std::string bytes;
  ASSERT_TRUE(RegGetRaw(HKEY_CURRENT_USER, deep, "s", &type, &bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes, std::string("x y\0", 4));
  ASSERT_TRUE(RegGetRaw(HKEY_CURRENT_USER, deep, "i", &type, &bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(bytes, Dword(0xFFFFFFFEu));
  ASSERT_TRUE(RegGetRaw(HKEY_CURRENT_USER, deep, "b", &type, &bytes));
  EXPECT_EQ(bytes, Dword(1));
  ASSERT_TRUE(RegGetRaw(HKEY_CURRENT_USER, deep, "d", &type, &bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(bytes, Double(1.25));
  EXPECT_FALSE(RegGetRaw(HKEY_CURRENT_USER, deep, "bad", &type, &bytes));
}

TEST_F(TypedRegistry, UnknownKindShowsABoxPerCallButNotForAWriteWhoseKeyCannotOpen) {
  BoxWatcher watcher;
  // Kind 5 is not known, so even a read from a missing key shows a box; this is the first of the
  // three texts expected below.
  EXPECT_TRUE(GetRegistryValue(HKEY_CURRENT_USER, "Software\\NMBTest\\Missing", 5, "x").IsEmpty());
  Raw("s", REG_SZ, std::string("v\0", 2));
  EXPECT_TRUE(Get(5, "s").IsEmpty());
  // Missing key, may create: the key appears, empty, and the write "succeeds".
  const std::string fresh = "Software\\NMBTest\\Fresh";
  // The key is created before the kind is checked, so the write reports success though it stores
  // no value, and shows the third box.
  EXPECT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, fresh, true, 5, "x", RegistryValue::Text("v")));
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, fresh));
  EXPECT_EQ(GetRegistryValueNames(HKEY_CURRENT_USER, fresh), 0);
  // Key cannot be opened: no box.
  EXPECT_FALSE(SetRegistryValue(HKEY_CURRENT_USER, "Software\\NMBTest\\Nope", false, 5, "x", RegistryValue()));
  // The pause gives the watcher time to catch any late box before Stop ends it.
  Sleep(300);
  EXPECT_EQ(watcher.Stop(), (std::vector<std::string>{"GetRegistryValue: unexpected var type",
                                                     "GetRegistryValue: unexpected var type",
                                                     "SetRegistryValue: unexpected var type"}));
}

TEST_F(TypedRegistry, DeletionsAndCounters) {
  const std::string root = "Software\\NMBTest\\Tree";
  for (const char* sub : {"\\a\\b\\c", "\\a\\d", "\\e"}) ASSERT_TRUE(RegCreateKeyAt(HKEY_CURRENT_USER, root + sub));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, root, "v1", "x"));
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, root, "v2", "y"));

  std::vector<std::string> names = {"stale"};
  // Only direct subkeys count: a and e, not b, c or d. The vector is replaced, so "stale" is gone.
  EXPECT_EQ(GetRegistryKeyNames(HKEY_CURRENT_USER, root, &names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(GetRegistryValueNames(HKEY_CURRENT_USER, root, &names), 2);
  EXPECT_EQ(names.size(), 2u);
  // A missing key gives 0 and clears the vector.
  EXPECT_EQ(GetRegistryValueNames(HKEY_CURRENT_USER, root + "\\missing", &names), 0);
  EXPECT_TRUE(names.empty());

  EXPECT_FALSE(DeleteRegistryValue(HKEY_CURRENT_USER, root, "nope"));
  EXPECT_FALSE(DeleteRegistryValue(HKEY_CURRENT_USER, root + "\\missing", "v1"));
  EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, root, "v1"));
  EXPECT_EQ(GetRegistryValueNames(HKEY_CURRENT_USER, root), 1);

  // The root still has subkeys here, so this delete removes the whole tree; the second delete
  // finds nothing and fails.
  EXPECT_TRUE(DeleteRegistryKey(HKEY_CURRENT_USER, root));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, root));
  EXPECT_FALSE(DeleteRegistryKey(HKEY_CURRENT_USER, root));

  // The unnamed default value counts like any other.
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, root, "", "default"));
  EXPECT_EQ(GetRegistryValueNames(HKEY_CURRENT_USER, root, &names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{""}));
}

class ResellerWriter : public RegistryTest {};

TEST_F(ResellerWriter, WritesSixValuesAndMoOnlyWhenTheMakerKeyIsMissing) {
  ResellerCode = 12;
  EXPECT_TRUE(WriteResellerValues(ScrambleKey));
  std::string rc, rn, rr, rt, rdi, rd, mo;
  ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, ProductKeyPath, "rc", &rc));
  ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, ProductKeyPath, "rn", &rn));
  ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, ProductKeyPath, "rr", &rr));
  ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, ProductKeyPath, "rt", &rt));
  ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, ProductKeyPath, "rdi", &rdi));
  ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, ProductKeyPath, "rd", &rd));
  // rn holds the same scrambled code; rr is one character and rt, rdi and rd all equal it.
  EXPECT_EQ(rc, ScrambleText(ScrambleKey, "12"));
  EXPECT_EQ(rn, rc);
  EXPECT_EQ(rr.size(), 1u);
  EXPECT_EQ(rt, rr);
  EXPECT_EQ(rdi, rr);
  EXPECT_EQ(rd, rr);
  // The maker key did not exist, so "mo" is written there with the value 2.
  ASSERT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, MakerKeyPath, "mo", &mo));
  EXPECT_EQ(mo, "2");

  // The maker key exists now: "mo" is neither written nor looked at.
  RegDeleteTreeAt(HKEY_LOCAL_MACHINE, MakerKeyPath);
  ASSERT_TRUE(RegCreateKeyAt(HKEY_LOCAL_MACHINE, MakerKeyPath));
  EXPECT_TRUE(WriteResellerValues(ScrambleKey));
  EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, MakerKeyPath, "mo", &mo));
}

TEST_F(ResellerWriter, CodesRoundTripThroughStartUp) {
  // INT32_MIN and 2147483647 test that both ends of the 32-bit range survive as text.
  for (int32_t code : {0, 7, 12, -3, 2147483647, INT32_MIN}) {
    ResellerCode = code;
    ASSERT_TRUE(WriteResellerValues(ScrambleKey));
    // 999 differs from every code tried, so a decode that leaves ResellerCode untouched fails the
    // check.
    ResellerCode = 999;
    DecodeResellerCode();
    EXPECT_EQ(ResellerCode, code);
  }
  // Missing, or not a number once unscrambled: 0.
  for (const std::string& stored : std::vector<std::string>{std::string(), ScrambleText(ScrambleKey, "12x"), ScrambleText(ScrambleKey, " 5"),
                                   ScrambleText(ScrambleKey, "99999999999")}) {
    // Deleting the product key clears any rc left by an earlier pass.
    RegDeleteTreeAt(HKEY_CURRENT_USER, ProductKeyPath);
    if (!stored.empty()) {
      ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKeyPath, "rc", stored));
    }
    ResellerCode = 999;
    DecodeResellerCode();
    EXPECT_EQ(ResellerCode, 0);
  }
}
