// The program's requests end to end: pages opened through the shell (the
// recorder stands in for the browser) and the address sent to the loopback
// dispatch server.
#include <windows.h>

#include "app/DispatchUrl.h"
#include "registry/stResellerRegWriter.h"
#include "support/DispatchServerSupport.h"
#include "support/RecorderSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

// All tests here write the dispatch base to disp under the user's maker key.
const char kMaker[] = "Software\\Quorbel";
const char kProduct[] = "Software\\Quorbel\\NimBrel";
const char kSupp[] = "Software\\Quorbel\\NimBrel\\SuppInfo";
// Pages opened through the shell are only recorded, so this base is compared as text and is never
// contacted.
const char kBase[] = "http://127.0.0.1:9/php/disp0201.php";

// The worked example's registry: cd A1, machine-wide mo 2, lang en and the
// reseller code 7 as start-up decodes it.
void SetUpWorkedExample(const std::string& disp) {
  RegSetString(HKEY_CURRENT_USER, kMaker, "disp", disp);
  RegSetString(HKEY_CURRENT_USER, kProduct, "cd", "A1");
  RegSetString(HKEY_CURRENT_USER, kProduct, "dcc", "");
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "en");
  // rc is stored scrambled with ScrambleKey from the plain text "7", and that plain value is what
  // appears in the expected URL.
  RegSetString(HKEY_CURRENT_USER, kProduct, "rc", nmb::ScrambleText(nmb::ScrambleKey, "7"));
  RegSetString(HKEY_LOCAL_MACHINE, kMaker, "mo", "2");
  RegSetString(HKEY_CURRENT_USER, kMaker, "mo", "9");  // never read
}

class RequestsTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    dir_ = ScratchDir("requests");
  }
  std::string dir_;
};

}  // namespace

TEST_F(RequestsTest, UpgradePageIsTheWorkedExampleWithOperationCode2) {
  RecorderAsBrowser browser(dir_ + "urls.txt");
  SetUpWorkedExample(kBase);
  const ProcessResult run = RunNMBEnded(dir_, "/fullprodupd");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  const auto urls = browser.WaitForUrls(1);
  ASSERT_EQ(urls.size(), 1u);
  // The empty dcc value adds no parameter. mo=2 comes from HKEY_LOCAL_MACHINE even though the
  // user's key holds 9.
  EXPECT_EQ(urls[0], std::string(kBase) + "?pc=42150&rc=7&cd=A1&mo=2&ps=T&oc=2&mjv=2&mnv=5&bld=26&lang=en");
}

TEST_F(RequestsTest, ABaseThatIsNoWebAddressIsReplacedByTheDefault) {
  RecorderAsBrowser browser(dir_ + "urls.txt");
  // Left to the shell, these would start a program or open a file.
  for (const char* disp : {"C:\\windows\\system32\\notepad.exe", "file:///C:/windows/win.ini"}) {
    SetUpWorkedExample(disp);
    // With the product key gone, the URL falls back: rc=0, no cd and an empty lang.
    RegDeleteTreeAt(HKEY_CURRENT_USER, kProduct);
    ASSERT_TRUE(RunNMBEnded(dir_, "/fullprodupd").finished);
  }
  // There is one recorded URL per base, and both must equal the default base with the fallback
  // query.
  const auto urls = browser.WaitForUrls(2);
  ASSERT_EQ(urls.size(), 2u);
  for (const std::string& url : urls)
    EXPECT_EQ(url, nmb::DefaultDispatchBase() + "?pc=42150&rc=0&mo=2&ps=T&oc=2&mjv=2&mnv=5&bld=26&lang=");
}

TEST_F(RequestsTest, InstallThenSuccessfulOpensThePageWithTheMigratedResellerCode) {
  RecorderAsBrowser browser(dir_ + "urls.txt");
  RegSetString(HKEY_CURRENT_USER, kMaker, "disp", kBase);
  RegSetString(HKEY_CURRENT_USER, kProduct, "rc", nmb::ScrambleText(nmb::ScrambleKey, "5"));
  RegSetString(HKEY_CURRENT_USER, kProduct, "lang", "de");
  // The trimmed aff_ value 12 replaces the scrambled reseller code 5 in the URL. sid_ appears
  // percent-encoded as S%261, so its & cannot start a new parameter.
  RegSetString(HKEY_LOCAL_MACHINE, kSupp, "aff_", " 12 ");
  RegSetString(HKEY_LOCAL_MACHINE, kSupp, "sid_", "S&1");
  const std::string old = ScratchDir("requests-old");
  ASSERT_TRUE(WriteFileBytes(old + "NimBrel.exe", "x"));
  RegSetString(HKEY_CURRENT_USER, kProduct, "oldid", old);

  const ProcessResult run = RunNMBEnded(dir_, "/install /successful");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  const auto urls = browser.WaitForUrls(1);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0], std::string(kBase) + "?pc=42150&rc=12&sid=S%261&ps=T&oc=11&mjv=2&mnv=5&bld=26&lang=de");
  EXPECT_FALSE(DirExists(old));
}

TEST_F(RequestsTest, SendmailReachesTheServerWithTheAddressEncoded) {
  DispatchServer server("requests-server");
  SetUpWorkedExample(server.Url("/php/disp0201.php"));
  struct Case {
    const char* address;
    const char* ead;
  } cases[] = {{"a@b.example", "a@b.example"}, {"x@y.example&oc=2", "x@y.example%26oc%3D2"}};
  size_t expected = 0;
  for (const Case& c : cases) {
    const ProcessResult run = RunNMBEnded(dir_, std::string("/sendmail \"") + c.address + "\"");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    // The server's request list keeps growing, so after the n-th run it must hold exactly n
    // requests, with the latest one last.
    const auto requests = server.WaitForRequests(++expected);
    ASSERT_EQ(requests.size(), expected);
    EXPECT_EQ(requests.back(), std::string("GET /php/disp0201.php?pc=42150&rc=7&cd=A1&mo=2&ps=T&oc=21&ead=") +
                                   c.ead + "&mjv=2&mnv=5&bld=26&lang=en HTTP/1.1\tQuorbelShield");
  }
}

TEST_F(RequestsTest, SendmailReturnsWhenTheServerHangs) {
  DispatchServer server("requests-server");
  // Both paths delay for 30 seconds, longer than the upper bound allowed below.
  for (const char* path : {"/hang?ms=30000", "/silent?ms=30000"}) {
    RegSetString(HKEY_CURRENT_USER, kMaker, "disp", server.Url(path));
    const ProcessResult run = RunNMBEnded(dir_, "/sendmail a@b.example", 30000);
    ASSERT_TRUE(run.finished) << path;
    EXPECT_EQ(run.exitCode, 0u) << path;
    // It waited for the worker rather than skipping the request.
    EXPECT_GE(run.seconds, 6.5) << path;
    // Finishing well under the server's 30-second delay shows the program stopped waiting on its
    // own.
    EXPECT_LT(run.seconds, 20.0) << path;
  }
  // Each path received exactly one request.
  EXPECT_EQ(server.Requests().size(), 2u);
}
