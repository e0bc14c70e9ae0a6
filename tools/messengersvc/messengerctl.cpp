// Drives the stand-in service for the demo and the bench:
//   messengerctl install [service arguments...]  installs "Messenger" (auto
//                                                start) from messengersvc.exe
//                                                beside this tool and starts it
//   messengerctl remove                          stops and deletes it
//   messengerctl query                           prints state, start type, name
//   messengerctl answer <title> <button> [ms]    waits for a form with that
//                                                title and clicks that button
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The service name used for opening, creating and the deletion check alike.
const char Name[] = "Messenger";

// Polls done every 10 ms until it returns true or ms elapse; unsigned tick subtraction stays
// correct across the GetTickCount wrap. A condition already true returns true even with ms of 0.
bool Wait(bool (*done)(void*), void* arg, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!done(arg)) {
    if (GetTickCount() - start > ms) return false;
    Sleep(10);
  }
  return true;
}

// Also false when the status query fails, for example once the service is gone.
bool IsState(SC_HANDLE service, DWORD state) {
  SERVICE_STATUS s = {};
  return QueryServiceStatus(service, &s) && s.dwCurrentState == state;
}

// A service that is not installed counts as success (0), so Install can call this unconditionally.
int Remove(SC_HANDLE scm) {
  SC_HANDLE service = OpenServiceA(scm, Name, SERVICE_ALL_ACCESS);
  if (!service) return 0;
  // Opens or creates the named event the service waits on; setting it stops the service in any
  // mode, including nostop. Only if that fails within 5 s is a normal stop control sent.
  HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, "NMBMessengerStandInQuit");
  SetEvent(quit);
  auto stopped = [](void* s) { return IsState(static_cast<SC_HANDLE>(s), SERVICE_STOPPED); };
  if (!Wait(stopped, service, 5000)) {
    SERVICE_STATUS s = {};
    ControlService(service, SERVICE_CONTROL_STOP, &s);
    Wait(stopped, service, 15000);
  }
  DeleteService(service);
  CloseServiceHandle(service);
  // DeleteService only marks the service; OpenService keeps succeeding until every handle is
  // closed, so this polls until opening fails.
  auto gone = [](void* m) {
    SC_HANDLE s = OpenServiceA(static_cast<SC_HANDLE>(m), Name, SERVICE_QUERY_STATUS);
    if (s) CloseServiceHandle(s);
    return s == nullptr;
  };
  const bool ok = Wait(gone, scm, 15000);
  // The event is manual-reset; left signalled, a reinstalled service sharing the same object would
  // quit at once.
  ResetEvent(quit);
  CloseHandle(quit);
  return ok ? 0 : 1;
}

int Install(SC_HANDLE scm, int argc, char** argv) {
  // Clears any earlier install first so CreateServiceA does not fail on an existing name.
  Remove(scm);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  // The executable path is quoted so a folder with blanks stays one path; extra arguments follow
  // unquoted, e.g. "install --mode down" gives "...\messengersvc.exe" --mode down.
  path = "\"" + path.substr(0, path.find_last_of('\\') + 1) + "messengersvc.exe\"";
  for (int i = 2; i < argc; ++i) path += std::string(" ") + argv[i];
  SC_HANDLE service = CreateServiceA(scm, Name, "Messenger stand-in", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_AUTO_START, SERVICE_ERROR_IGNORE, path.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  if (!service || !StartServiceA(service, 0, nullptr)) {
    // GetLastError reports whichever of the create or start calls failed.
    std::fprintf(stderr, "messengerctl: install failed, error %lu\n", GetLastError());
    return 1;
  }
  auto running = [](void* s) { return IsState(static_cast<SC_HANDLE>(s), SERVICE_RUNNING); };
  const bool ok = Wait(running, service, 15000);
  CloseServiceHandle(service);
  return ok ? 0 : 1;
}

int Query(SC_HANDLE scm) {
  SC_HANDLE service = OpenServiceA(scm, Name, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
  if (!service) {
    std::printf("Messenger: not installed\n");
    return 0;
  }
  SERVICE_STATUS s = {};
  QueryServiceStatus(service, &s);
  // If the configuration needs more than 8192 bytes the query fails and nothing is printed, yet 0
  // is still returned.
  static char buffer[8192];
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  DWORD needed = 0;
  const char* states[] = {"?", "stopped", "start pending", "stop pending", "running", "continue pending",
                          "pause pending", "paused"};
  const char* starts[] = {"boot", "system", "automatic", "manual", "disabled"};
  if (QueryServiceConfigA(service, config, sizeof buffer, &needed))
    std::printf("Messenger: %s, start type %s, display name \"%s\"\n", states[s.dwCurrentState < 8 ? s.dwCurrentState : 0],
                starts[config->dwStartType < 5 ? config->dwStartType : 0], config->lpDisplayName);
  CloseServiceHandle(service);
  return 0;
}

// Polls every 5 ms for a visible top-level window with exactly this title, then checks only its
// direct children for text equal to button, ampersands included, e.g. "&Yes". It posts the
// BN_CLICKED command the form would get from a real click and returns 0 without waiting for it to
// be handled.
int Answer(const char* title, const char* button, DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    HWND form = FindWindowA(nullptr, title);
    if (form && IsWindowVisible(form)) {
      for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char text[128] = {};
        GetWindowTextA(child, text, sizeof text);
        if (std::strcmp(text, button) != 0) continue;
        PostMessageA(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED), reinterpret_cast<LPARAM>(child));
        return 0;
      }
    }
    Sleep(5);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string command = argv[1];
  // answer needs no service manager, so it runs before OpenSCManagerA; it waits 30000 ms unless a
  // fourth argument gives the time.
  if (command == "answer") return argc >= 4 ? Answer(argv[2], argv[3], argc > 4 ? strtoul(argv[4], nullptr, 10) : 30000) : 2;
  // Full manager access is requested; if it is refused the tool returns 1.
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return 1;
  // Stays 2 for an unknown command.
  int rc = 2;
  if (command == "install") rc = Install(scm, argc, argv);
  else if (command == "remove") rc = Remove(scm);
  else if (command == "query") rc = Query(scm);
  CloseServiceHandle(scm);
  return rc;
}
