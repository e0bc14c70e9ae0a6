// Libraries planted beside NMBEnded.exe under the names of the system
// libraries it loads late (and of those they pull in) are never loaded,
// whatever the switch. Wine is told to take a same-named file from the
// program's folder first, as Windows does for libraries that are not known
// system libraries.
#include <windows.h>

#include <functional>
#include <string>

#include "support/DispatchServerSupport.h"
#include "support/MessengerSupport.h"
#include "support/RecorderSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

const char* const kPlantedNames[] = {"wininet", "uxtheme", "msimg32", "version",
                                     "dwmapi",  "comctl32", "urlmon", "winmm"};

// Wine's overrides in their registry form: WINEDLLOVERRIDES set here would
// not reach the program, since Wine reads it from the Unix environment.
const char kProgramOverrides[] = "Software\\Wine\\AppDefaults\\NMBEnded.exe\\DllOverrides";
const char kOverrides[] = "Software\\Wine\\DllOverrides";

// For their lifetime NMBEnded.exe prefers a library file of its own folder
// to Wine's built-in one, and a crash ends a program instead of starting
// the debugger.
class NativeLibrariesFirst {
 public:
  NativeLibrariesFirst() {
    for (const char* name : kPlantedNames)
      EXPECT_TRUE(RegSetString(HKEY_CURRENT_USER, kProgramOverrides, name, "native,builtin"));
    EXPECT_TRUE(RegSetString(HKEY_CURRENT_USER, kOverrides, "winedbg.exe", ""));
  }
  ~NativeLibrariesFirst() {
    RegDeleteTreeAt(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\NMBEnded.exe");
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOverrides, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, "winedbg.exe");
      RegCloseKey(key);
    }
  }
};

class LibraryPlanting : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    folder_ = ScratchDir("planted");
    CopyBuilt("NMBEnded.exe", folder_);
    for (const char* name : kPlantedNames)
      ASSERT_TRUE(CopyFileA((BinDir() + "plantedlib.dll").c_str(), (folder_ + name + ".dll").c_str(), FALSE));
    // The folder is also the install folder, with the texts of the question.
    std::string id = folder_;
    id.pop_back();
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, "Software\\Quorbel\\NimBrel", "id", id));
    ASSERT_TRUE(WriteFileBytes(folder_ + "language.ini", "[LANG]\r\n1158=NMB planted question\r\n1197=Yes\r\n"));
  }
  void TearDown() override {
    RemoveTree(folder_);
    RegistryTest::TearDown();
  }

  // Runs the program with `arguments` while Wine prefers the planted files;
  // `during` runs meanwhile (answering a question). Returns the names of
  // the planted libraries that were loaded.
  std::string Run(const std::string& arguments, const std::function<void()>& during = nullptr) {
    DeleteFileA((folder_ + "planted.log").c_str());
    HANDLE process = StartProcess("\"" + folder_ + "NMBEnded.exe\" " + arguments);
    EXPECT_NE(process, nullptr);
    if (!process) return std::string();
    if (during) during();
    const bool finished = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    if (!finished) TerminateProcess(process, 99);
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    EXPECT_TRUE(finished) << arguments;
    EXPECT_EQ(code, 0u) << arguments;
    return ReadFileBytes(folder_ + "planted.log");
  }

  NativeLibrariesFirst overrides_;
  std::string folder_;
};

}  // namespace

TEST_F(LibraryPlanting, NoSwitchLoadsALibraryFromTheProgramsFolder) {
  DispatchServer server("planted dispatch");
  ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, "Software\\Quorbel", "disp", server.Url("/php/disp0201.php")));
  RecorderAsBrowser browser(folder_ + "urls.txt");
  ProductStandIn product("", folder_ + "product.log");
  for (const char* arguments : {"", "/sendmail someone@example.com", "/fullprodupd", "/install", "/successful",
                                "/closeapp", "/remove", "/runapp"}) {
    EXPECT_EQ(Run(arguments), "") << arguments;
  }
  // The rows really ran: the request arrived, the pages were opened.
  EXPECT_EQ(server.WaitForRequests(1).size(), 1u);
  EXPECT_EQ(browser.WaitForUrls(2).size(), 2u);
  EXPECT_TRUE(product.Exited(10000));
}

TEST_F(LibraryPlanting, TheMessengerQuestionAndWaitFormLoadNoneEither) {
  StandInService service("--mode stop --stop-ms 300");
  ASSERT_TRUE(service.ok());
  // Wine's own uxtheme loads msimg32 late through a path that ignores the
  // program's restricted search; the program has it loaded from the
  // system folder before its first window.
  const std::string loaded = Run("/stopmessenger", [] {
    const ProcessResult answer = RunProcess("\"" + BinDir() + "messengerctl.exe\" answer \"NMB planted question\" Yes");
    EXPECT_EQ(answer.exitCode, 0u) << "the question never showed";
  });
  EXPECT_EQ(loaded, "");
  EXPECT_EQ(service.Facts().state, static_cast<DWORD>(SERVICE_STOPPED));
}
