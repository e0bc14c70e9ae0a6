// Runs nobody watches: on a window station that is not visible no window
// is made (the real program on a new station of its own, and each path
// that shows a window, in this process with its station switched), and
// the system's own error boxes stay off.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Elevation.h"
#include "common/Interaction.h"
#include "localization/NMBUnicodeMisc.h"
#include "localization/TntDialogs.h"
#include "messenger/StopMessenger.h"
#include "messenger/messenger.h"
#include "registry/suRegistryCalls.h"
#include "support/MessengerSupport.h"
#include "support/TestSupport.h"

using namespace nmbtest;

namespace {

const char ProductKey[] = "Software\\Quorbel\\NimBrel";

DWORD StationFlags(HWINSTA station) {
  USEROBJECTFLAGS flags = {};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return 0xFFFFFFFF;
  return flags.dwFlags;
}

// A new window station with its default desktop, as a service's or an
// agent's session has: created without WSF_VISIBLE.
class InvisibleStation {
 public:
  InvisibleStation() {
    static int made = 0;
    name_ = "nmbtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
    station_ = CreateWindowStationA(name_.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    EXPECT_NE(station_, nullptr) << GetLastError();
    // A desktop belongs to the station of the process that makes it.
    HWINSTA own = GetProcessWindowStation();
    SetProcessWindowStation(station_);
    desktop_ = CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    EXPECT_NE(desktop_, nullptr) << GetLastError();
    SetProcessWindowStation(own);
  }
  ~InvisibleStation() {
    if (desktop_) CloseDesktop(desktop_);
    if (station_) CloseWindowStation(station_);
  }
  InvisibleStation(const InvisibleStation&) = delete;
  InvisibleStation& operator=(const InvisibleStation&) = delete;

  HWINSTA station() const { return station_; }
  HDESK desktop() const { return desktop_; }
  // As STARTUPINFO's lpDesktop names it.
  std::string DesktopPath() const { return name_ + "\\Default"; }

 private:
  std::string name_;
  HWINSTA station_ = nullptr;
  HDESK desktop_ = nullptr;
};

// Makes a station the process's while it lives. This thread keeps the
// desktop it has (the hook below ties it to one first).
class ProcessOnStation {
 public:
  explicit ProcessOnStation(HWINSTA station) : own_(GetProcessWindowStation()) {
    EXPECT_TRUE(SetProcessWindowStation(station));
  }
  ~ProcessOnStation() { SetProcessWindowStation(own_); }
  ProcessOnStation(const ProcessOnStation&) = delete;
  ProcessOnStation& operator=(const ProcessOnStation&) = delete;

 private:
  HWINSTA own_;
};

// Counts, and refuses, every window this thread tries to create while it
// lives: a path that would show one fails at once instead of waiting for
// an answer nobody gives.
class WindowCreationRefused {
 public:
  WindowCreationRefused() {
    attempts = 0;
    hook_ = SetWindowsHookExW(WH_CBT, Refuse, nullptr, GetCurrentThreadId());
    EXPECT_NE(hook_, nullptr);
  }
  ~WindowCreationRefused() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  WindowCreationRefused(const WindowCreationRefused&) = delete;
  WindowCreationRefused& operator=(const WindowCreationRefused&) = delete;

  static int attempts;

 private:
  static LRESULT CALLBACK Refuse(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
      ++attempts;
      return 1;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }
  HHOOK hook_ = nullptr;
};
int WindowCreationRefused::attempts = 0;

// A thread on the station's desktop that counts the windows a watched
// process creates there (the system's creation events, delivered to it).
class DesktopWindowWatcher {
 public:
  explicit DesktopWindowWatcher(const InvisibleStation& station) : thread_([this, &station] { Run(station); }) {
    WaitFor([&] { return threadId_ != 0; }, 5000);
  }
  ~DesktopWindowWatcher() {
    if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  DesktopWindowWatcher(const DesktopWindowWatcher&) = delete;
  DesktopWindowWatcher& operator=(const DesktopWindowWatcher&) = delete;

  bool ready() const { return joined_; }
  // Counts the windows of `pid` from now on; true once the hook is in place.
  bool Watch(DWORD pid) {
    created = 0;
    hooked_ = false;
    PostThreadMessageW(threadId_, WM_APP, pid, 0);
    return WaitFor([&] { return hooked_.load(); }, 5000);
  }

  static std::atomic<int> created;

 private:
  static void CALLBACK Created(HWINEVENTHOOK, DWORD, HWND, LONG object, LONG, DWORD, DWORD) {
    if (object == OBJID_WINDOW) ++created;
  }
  void Run(const InvisibleStation& station) {
    {
      ProcessOnStation on(station.station());
      joined_ = SetThreadDesktop(station.desktop()) != FALSE;
    }
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue, before anyone posts to it
    HWINEVENTHOOK hook = nullptr;
    threadId_ = GetCurrentThreadId();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_APP) {
        if (hook) UnhookWinEvent(hook);
        hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, Created,
                               static_cast<DWORD>(msg.wParam), 0, WINEVENT_OUTOFCONTEXT);
        hooked_ = hook != nullptr;
      }
      DispatchMessageW(&msg);
    }
    if (hook) UnhookWinEvent(hook);
  }
  std::atomic<DWORD> threadId_{0};
  std::atomic<bool> joined_{false};
  std::atomic<bool> hooked_{false};
  std::thread thread_;
};
std::atomic<int> DesktopWindowWatcher::created{0};

// Starts a command line suspended on a desktop ("station\desktop").
PROCESS_INFORMATION StartSuspendedOn(const std::string& desktop, const std::string& commandLine) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  std::string name = desktop;
  si.lpDesktop = &name[0];
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi))
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
  return pi;
}

// The install folder is a scratch folder without language files.
class UnattendedTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    nmb::ResetLocalizationState();
    dir_ = ScratchDir("unattended");
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, ProductKey, "id", dir_.substr(0, dir_.size() - 1)));
  }
  void TearDown() override {
    nmb::ResetLocalizationState();
    RemoveTree(dir_);
    RegistryTest::TearDown();
  }
  std::string dir_;
};

}  // namespace

TEST_F(UnattendedTest, StopMessengerOnAnInvisibleStationAsksNothingAndLeavesTheService) {
  InvisibleStation station;
  const DWORD visibleFlags = StationFlags(GetProcessWindowStation());
  const DWORD newFlags = StationFlags(station.station());
  std::printf("window station flags: this one 0x%lx, the new one 0x%lx (WSF_VISIBLE = 0x%lx)\n", visibleFlags,
              newFlags, static_cast<DWORD>(WSF_VISIBLE));
  ASSERT_TRUE(visibleFlags & WSF_VISIBLE) << "the tests' own station is where dialogs are seen";
  ASSERT_FALSE(newFlags & WSF_VISIBLE);

  DesktopWindowWatcher watcher(station);
  ASSERT_TRUE(watcher.ready());
  // The watcher sees a window that a program makes there.
  {
    PROCESS_INFORMATION product =
        StartSuspendedOn(station.DesktopPath(), "\"" + BinDir() + "nimbrel.exe\" --log \"" + dir_ + "nimbrel.log\"");
    ASSERT_NE(product.hProcess, nullptr);
    EXPECT_TRUE(watcher.Watch(product.dwProcessId));
    ResumeThread(product.hThread);
    EXPECT_TRUE(WaitFor([] { return DesktopWindowWatcher::created > 0; }, 10000)) << "no window of nimbrel.exe seen";
    TerminateProcess(product.hProcess, 1);
    WaitForSingleObject(product.hProcess, 5000);
    CloseHandle(product.hThread);
    CloseHandle(product.hProcess);
  }

  StandInService service("--mode stop --stop-ms 300");
  ASSERT_TRUE(service.ok());
  CopyBuilt("NMBEnded.exe", dir_);
  const std::string log = dir_ + "nmbended.log";
  SetEnvironmentVariableA("NMB_LOG", log.c_str());
  PROCESS_INFORMATION run = StartSuspendedOn(station.DesktopPath(), "\"" + dir_ + "NMBEnded.exe\" /stopmessenger");
  SetEnvironmentVariableA("NMB_LOG", nullptr);
  ASSERT_NE(run.hProcess, nullptr);
  EXPECT_TRUE(watcher.Watch(run.dwProcessId));
  const DWORD start = GetTickCount();
  ResumeThread(run.hThread);
  // A question nobody answers would keep it for ever.
  const bool finished = WaitForSingleObject(run.hProcess, 20000) == WAIT_OBJECT_0;
  const DWORD took = GetTickCount() - start;
  if (!finished) TerminateProcess(run.hProcess, 99);
  DWORD exitCode = 99;
  GetExitCodeProcess(run.hProcess, &exitCode);
  CloseHandle(run.hThread);
  CloseHandle(run.hProcess);
  Sleep(300);  // the events come after the fact
  std::printf("/stopmessenger on the new station: %lu ms, %d windows created\n", took,
              DesktopWindowWatcher::created.load());

  EXPECT_TRUE(finished);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(DesktopWindowWatcher::created, 0);
  const ServiceFacts facts = service.Facts();
  EXPECT_EQ(facts.state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(facts.startType, static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(facts.displayName, "Messenger stand-in");
  const std::string lines = ReadFileBytes(log);
  EXPECT_NE(lines.find("Messenger question (text 1202) not shown: the window station is not visible"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Messenger question counted as answered No: the service is left as it is"), std::string::npos);
  EXPECT_EQ(lines.find("dialog shown"), std::string::npos);
}

TEST_F(UnattendedTest, EveryPathThatShowsAWindowAsksFirst) {
  InvisibleStation station;
  StandInService messenger("--mode stop --stop-ms 300");
  // Another service holds the display name "Messenger", so a stop ends in
  // the box with the error number.
  StandInService holder("", "NMBTestNameHolder", false, "Messenger");
  StandInService renamed("--mode stop --stop-ms 200 --hint 100", "NMBTestMessenger");
  ASSERT_TRUE(messenger.ok() && holder.ok() && renamed.ok());

  WindowCreationRefused refused;
  ProcessOnStation on(station.station());
  ASSERT_FALSE(nmb::WindowStationVisible());
  struct Path {
    const char* what;
    std::function<void()> show;
  } paths[] = {
      {"message dialog",
       [] {
         EXPECT_EQ(nmb::ShowMessageDialog(L"Stop it?", nmb::dkInformation, nmb::Buttons({nmb::dbYes, nmb::dbNo}), 0),
                   nmb::mrCancel);
       }},
      {"plain message", [] { nmb::ShowPlainMessage(L"Failed"); }},
      {"the Messenger question", [] { nmb::StopMessenger(); }},
      {"the error number of a refused reconfiguration",
       [] { EXPECT_TRUE(nmb::StopServiceAndSetManual("", "NMBTestMessenger")); }},
      {"the registry's error box",
       [] { EXPECT_TRUE(nmb::GetRegistryValue(HKEY_CURRENT_USER, "Software\\NMBTest\\Missing", 5, "x").IsEmpty()); }},
  };
  for (const Path& path : paths) {
    WindowCreationRefused::attempts = 0;
    path.show();
    EXPECT_EQ(WindowCreationRefused::attempts, 0) << path.what;
  }
  // The count sees a window this thread makes.
  WindowCreationRefused::attempts = 0;
  EXPECT_EQ(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(WindowCreationRefused::attempts, 1);
  // The question counted as No: the service runs on, untouched.
  EXPECT_EQ(messenger.Facts().state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(messenger.Facts().startType, static_cast<DWORD>(SERVICE_AUTO_START));
  // The stop without a person to tell still happened.
  EXPECT_EQ(renamed.Facts().state, static_cast<DWORD>(SERVICE_STOPPED));
}

// Under Wine the error mode cannot be seen from outside the process: it is
// not passed on to children, and asking for another process's mode gives
// one's own. So the start's call is read in the code, and what is checked
// here is that the flags, once set, stay set and keep what else was there.
TEST_F(UnattendedTest, SystemErrorBoxesStayOff) {
  const UINT flags = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
  const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  nmb::SuppressSystemErrorBoxes();
  const UINT afterStart = GetErrorMode();
  // The language library's load, the only other place that sets the mode,
  // used to put back what it found, flags dropped.
  SetErrorMode(0);
  // A file of the library's name, so the load is tried (it fails: no
  // image), under the unelevated rule; an elevated run tries it only in its
  // own folder.
  ASSERT_TRUE(WriteFileBytes(dir_ + "language.dll", "not an image"));
  nmb::SetElevationForTest(false);
  nmb::PrepareLanguageFile();
  nmb::ClearElevationForTest();
  const UINT afterLanguage = GetErrorMode();
  SetErrorMode(before);
  EXPECT_EQ(afterStart, flags | SEM_NOGPFAULTERRORBOX);
  EXPECT_EQ(afterLanguage & flags, flags);
}
