/*
 * Wraps the service control manager. It opens a named service on a machine, reports whether the
 * service is in any state but stopped, and stops it and then switches it to demand start. Both
 * public routines open through OpenNamedService, which keeps the manager handle in a holder the
 * caller owns, so the manager outlives the service handle. The stop routine sends the stop
 * control, polls the status while the wait lasts, and then reconfigures. Each step logs its status
 * or its error. In this file a window is shown only when reconfiguration fails, and only if
 * MayShowWindow allows it.
 */
#include "messenger/messenger.h"

#include "common/Application.h"
#include "common/Interaction.h"
#include "common/Log.h"
#include "common/Text.h"
#include "common/WinHandles.h"

namespace nmb {
namespace {

// A null machine name makes OpenSCManagerA use the local computer.
const char* MachineOrNull(const std::string& machineName) {
  return machineName.empty() ? nullptr : machineName.c_str();
}

void ShowErrorNumber(DWORD error) {
  // When no window may be shown, this returns without a box or a log line.
  if (!MayShowWindow("plain box with the error number")) return;
  const std::string text = std::to_string(static_cast<unsigned long>(error));
  Log("dialog shown: plain box with the error number ", error);
  // The text is the error number in decimal, so 5 shows as "5". MB_TASKMODAL and MB_SETFOREGROUND
  // keep the box in front of this thread's windows.
  const int answer =
      MessageBoxA(ApplicationWindow(), text.c_str(), ApplicationTitleA(), MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
  Log("dialog answered: ", answer);
}

// Any other value, including states the platform may add later, gives "unknown".
const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "start pending";
    case SERVICE_STOP_PENDING: return "stop pending";
    case SERVICE_RUNNING: return "running";
    case SERVICE_CONTINUE_PENDING: return "continue pending";
    case SERVICE_PAUSE_PENDING: return "pause pending";
    case SERVICE_PAUSED: return "paused";
  }
  return "unknown";
}

void LogStatus(const char* what, const SERVICE_STATUS& status) {
  Log(what, ": state ", status.dwCurrentState, " (", StateName(status.dwCurrentState), "), check point ",
      status.dwCheckPoint, ", wait hint ", status.dwWaitHint, " ms");
}

// Waits while the service is stop-pending and its check point does not go
// down. Leaves `status` holding the last status received.
void WaitWhileStopping(SC_HANDLE service, SERVICE_STATUS& status, DWORD boundMs) {
  // GetTickCount wraps about every 49.7 days. Unsigned subtraction still gives the right elapsed
  // time across a wrap.
  const DWORD start = GetTickCount();
  unsigned pass = 0;
  // Ends when the last status says stopped, the bound has passed, a query fails, or the check
  // point drops below the one before the pause.
  while (status.dwCurrentState != SERVICE_STOPPED) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= boundMs) {
      Log("service stop wait: bound of ", boundMs, " ms reached");
      return;
    }
    const DWORD checkPoint = status.dwCheckPoint;
    // The whole hint, never less than the shortest pause and never past the
    // overall bound.
    const DWORD remaining = boundMs - elapsed;
    // A hint of 0 gives a 100 ms pause. A hint of 3000 ms with 1000 ms left gives a pause of 1000
    // ms.
    const DWORD pause = status.dwWaitHint > MinStopPauseMs ? status.dwWaitHint : MinStopPauseMs;
    ++pass;
    Log("service stop wait pass ", pass, ": check point ", checkPoint, ", wait hint ", status.dwWaitHint,
        " ms, pausing ", pause < remaining ? pause : remaining, " ms");
    WaitDispatchingMessages(pause < remaining ? pause : remaining);
    if (!QueryServiceStatus(service, &status)) {
      if (LogEnabled()) Log("service status not queried: ", LogError{GetLastError()});
      return;
    }
    LogStatus("service status", status);
    // An equal or rising check point keeps the loop waiting.
    if (status.dwCheckPoint < checkPoint) {
      Log("service stop wait: the check point went down");
      return;
    }
  }
}

// Opening the manager and the service, each failure logged with its error.
UniqueServiceHandle OpenNamedService(const std::string& machineName, const std::string& serviceName,
                                     UniqueServiceHandle& manager, DWORD access) {
  // reset closes any handle the holder already had. Connect rights are enough to open a service.
  manager.reset(OpenSCManagerA(MachineOrNull(machineName), nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    if (LogEnabled()) Log("service manager not opened: ", LogError{GetLastError()});
    return UniqueServiceHandle();
  }
  // On failure the manager stays open until the caller's holder is destroyed.
  UniqueServiceHandle service(OpenServiceA(manager.get(), serviceName.c_str(), access));
  if (!service && LogEnabled()) Log("service ", LogAnsi(serviceName), " not opened: ", LogError{GetLastError()});
  return service;
}

}  // namespace

bool IsServiceRunning(const std::string& machineName, const std::string& serviceName) {
  UniqueServiceHandle manager;
  UniqueServiceHandle service =
      OpenNamedService(machineName, serviceName, manager, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) return false;
  SERVICE_STATUS status = {};
  if (!QueryServiceStatus(service.get(), &status)) {
    if (LogEnabled()) Log("service ", LogAnsi(serviceName), " status not queried: ", LogError{GetLastError()});
    return false;
  }
  if (LogEnabled()) LogStatus(("service " + serviceName).c_str(), status);
  // Paused and every pending state count as running.
  return status.dwCurrentState != SERVICE_STOPPED;
}

bool StopServiceAndSetManual(const std::string& machineName, const std::string& serviceName, DWORD waitBoundMs) {
  SERVICE_STATUS status = {};
  {
    UniqueServiceHandle manager;
    UniqueServiceHandle service = OpenNamedService(machineName, serviceName, manager,
                                                   SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG);
    if (!service) return false;
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
      if (LogEnabled()) Log("service stop control refused: ", LogError{GetLastError()});
      // What the platform leaves in the record after a refusal is not
      // reliable everywhere, so ask for the status instead of trusting it.
      status = SERVICE_STATUS{};
      // A service that is already stopped refuses the control, yet this query reports it stopped.
      // The routine then returns true without changing the start type.
      if (QueryServiceStatus(service.get(), &status)) {
        LogStatus("service status", status);
      } else if (LogEnabled()) {
        Log("service status not queried: ", LogError{GetLastError()});
      }
    } else {
      LogStatus("service stop control sent", status);
      // If this query fails, status keeps what ControlService returned (usually stop-pending), and
      // there is no wait and no reconfiguration.
      if (!QueryServiceStatus(service.get(), &status)) {
        if (LogEnabled()) Log("service status not queried: ", LogError{GetLastError()});
      } else {
        LogStatus("service status", status);
        // The reconfiguration runs whatever state the wait ends in.
        WaitWhileStopping(service.get(), status, waitBoundMs);
        // SERVICE_NO_CHANGE keeps the service type and error control, and the nulls keep path,
        // group, tag, dependencies, account and password. Only the start type and the display name
        // change.
        if (ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, "Messenger")) {
          Log("service start type set to manual, display name \"Messenger\"");
        } else {
          const DWORD error = GetLastError();
          Log("service start type not set: ", LogError{error});
          ShowErrorNumber(error);
        }
      }
    }
  }
  Log("service stop ", status.dwCurrentState == SERVICE_STOPPED ? "ended with the service stopped"
                                                                  : "ended with the service not stopped");
  // When the control was refused and the query also failed, status is zeroed, its state is never
  // SERVICE_STOPPED, and the result is false.
  return status.dwCurrentState == SERVICE_STOPPED;
}

}  // namespace nmb
