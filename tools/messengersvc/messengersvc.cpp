// Stand-in for the Windows "Messenger" service. Tests install it with
// CreateServiceA under the name they need; its arguments choose how it
// answers a stop request:
//   --mode stop     stop-pending with a rising check point, stopped after
//                   --stop-ms (default 300)
//   --mode down     check point 5, then 2 after half the wait hint; stopped
//                   after --stop-ms (default 3000)
//   --mode equal    check point 1 that never changes; stopped after --stop-ms
//                   (default three wait hints)
//   --mode never    stop-pending with a rising check point until told to quit
//   --mode nostop   does not accept the stop control at all
//   --hint MS       the wait hint it reports while stop-pending (default 200);
//                   it reports again every half hint, at least 50 ms apart
// Whatever the mode, setting the named event "NMBMessengerStandInQuit" (or
// --life-ms running out, default 120000) stops it, so tests can always
// remove it.
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

enum class Mode { Stop, Down, Equal, Never, NoStop };

Mode mode = Mode::Stop;
DWORD waitHintMs = 200;
DWORD stopMs = 0;  // 0: the mode's default
DWORD lifeMs = 120000;
const char* serviceName = "Messenger";

SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status = {};
HANDLE stopRequested = nullptr;
HANDLE quitEvent = nullptr;
// Once stopped is reported, a late stop request must not report pending
// again: the dispatcher would then wait for ever.
CRITICAL_SECTION reportLock;
bool reportedStopped = false;

void Report(DWORD state, DWORD checkPoint, DWORD hint) {
  EnterCriticalSection(&reportLock);
  if (reportedStopped) {
    LeaveCriticalSection(&reportLock);
    return;
  }
  reportedStopped = state == SERVICE_STOPPED;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = (state == SERVICE_RUNNING && mode != Mode::NoStop) ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwCheckPoint = checkPoint;
  status.dwWaitHint = hint;
  SetServiceStatus(statusHandle, &status);
  LeaveCriticalSection(&reportLock);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP && mode != Mode::NoStop) {
    Report(SERVICE_STOP_PENDING, mode == Mode::Down ? 5 : 1, waitHintMs);
    SetEvent(stopRequested);
    return NO_ERROR;
  }
  if (control == SERVICE_CONTROL_INTERROGATE) return NO_ERROR;
  return ERROR_CALL_NOT_IMPLEMENTED;
}

// True when the quit event or the life time ends the wait first.
bool WaitOrQuit(DWORD ms, DWORD started) {
  const DWORD lived = GetTickCount() - started;
  if (lived >= lifeMs) return true;
  if (ms > lifeMs - lived) ms = lifeMs - lived;
  return WaitForSingleObject(quitEvent, ms) == WAIT_OBJECT_0 || GetTickCount() - started >= lifeMs;
}

void RunStopPending(DWORD started) {
  // A hint of 0 must not make the stand-in itself report in a busy loop.
  const DWORD minStep = 50;
  const DWORD step = waitHintMs / 2 > minStep ? waitHintMs / 2 : minStep;
  DWORD checkPoint = status.dwCheckPoint;
  DWORD pending = 0;
  const DWORD until = stopMs ? stopMs : (mode == Mode::Down ? 3000 : mode == Mode::Equal ? 3 * waitHintMs : 300);
  for (;;) {
    if (mode != Mode::Never && pending >= until) return;
    DWORD slice = step;
    if (mode != Mode::Never && until - pending < slice) slice = until - pending;
    if (WaitOrQuit(slice, started)) return;
    pending += slice;
    if (mode == Mode::Stop || mode == Mode::Never) ++checkPoint;
    if (mode == Mode::Down) checkPoint = 2;
    Report(SERVICE_STOP_PENDING, checkPoint, waitHintMs);
  }
}

void WINAPI ServiceMain(DWORD, char**) {
  const DWORD started = GetTickCount();
  statusHandle = RegisterServiceCtrlHandlerExA(serviceName, Handler, nullptr);
  if (!statusHandle) return;
  stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Report(SERVICE_RUNNING, 0, 0);
  HANDLE waits[] = {stopRequested, quitEvent};
  DWORD lived = GetTickCount() - started;
  const DWORD got = WaitForMultipleObjects(2, waits, FALSE, lived < lifeMs ? lifeMs - lived : 0);
  if (got == WAIT_OBJECT_0) RunStopPending(started);
  Report(SERVICE_STOPPED, 0, 0);
}

DWORD ParseMs(const char* text) { return static_cast<DWORD>(strtoul(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* name = argv[i];
    const char* value = argv[i + 1];
    if (!strcmp(name, "--mode")) {
      if (!strcmp(value, "down")) mode = Mode::Down;
      else if (!strcmp(value, "equal")) mode = Mode::Equal;
      else if (!strcmp(value, "never")) mode = Mode::Never;
      else if (!strcmp(value, "nostop")) mode = Mode::NoStop;
      else mode = Mode::Stop;
    } else if (!strcmp(name, "--hint")) {
      waitHintMs = ParseMs(value);
    } else if (!strcmp(name, "--stop-ms")) {
      stopMs = ParseMs(value);
    } else if (!strcmp(name, "--life-ms")) {
      lifeMs = ParseMs(value);
    } else if (!strcmp(name, "--name")) {
      serviceName = value;
    }
  }
  InitializeCriticalSection(&reportLock);
  quitEvent = CreateEventA(nullptr, TRUE, FALSE, "NMBMessengerStandInQuit");
  SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(serviceName), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 2;
}
